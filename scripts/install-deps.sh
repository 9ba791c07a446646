#!/usr/bin/env bash
# Installs, on Debian, whatever of the build and test tools is missing.
set -euo pipefail

# Each line, what needs it: the native build, its unit tests and the image
# checks (zlib); the cross build and its icon; Wine in a virtual display;
# the second compiler and the sanitizers (clang's archiver, llvm-ar, comes
# with llvm); the release (signing, the test's throwaway certificate, the
# setup program, its icon file and its side picture).
packages=(cmake ninja-build g++ libgtest-dev zlib1g-dev
          g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64 librsvg2-bin zopfli
          wine64 xvfb xauth fonts-dejavu-core
          clang llvm lld libclang-rt-dev
          osslsigncode openssl nsis icoutils netpbm perl)
# One query for all: the build, run and test commands call this every time.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  sed -n 's/ install ok installed$//p' || true)
missing=()
for package in "${packages[@]}"; do
  grep -qxF "$package" <<<"$installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

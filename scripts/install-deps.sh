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
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

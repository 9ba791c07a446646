#!/usr/bin/env bash
# Installs, on Debian, whatever of the build and test tools is missing.
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev g++-mingw-w64-x86-64-win32
          binutils-mingw-w64-x86-64 librsvg2-bin wine64 xvfb xauth
          fonts-dejavu-core clang libclang-rt-dev lld osslsigncode zopfli zlib1g-dev
          nsis icoutils perl)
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

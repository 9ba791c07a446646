#!/usr/bin/env bash
# Builds Tarsel-PC.exe a second time, from nothing, in a folder with another
# path, and checks that the bytes are the same as those of the first build:
# no time stamp, no build path and no other accident of the build may reach
# the image.
# Usage: rebuild-and-compare.sh <source folder> <first build's exe> <scratch folder> <default host>
set -euo pipefail
source_folder=$1 first=$2 scratch=$3 host=$4

second_build="$scratch/another build folder"
rm -rf "$second_build"
cmake -S "$source_folder" -B "$second_build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$source_folder/cmake/mingw-w64.cmake" \
  -DTARSEL_DEFAULT_HOST="$host" >/dev/null
# At low priority: under ctest -j no other test waits for this build.
nice -n 10 cmake --build "$second_build" --target Tarsel-PC >/dev/null

if cmp "$first" "$second_build/Tarsel-PC.exe"; then
  echo "identical: $(stat -c %s "$first") bytes, sha256 $(sha256sum "$first" | cut -d' ' -f1)"
  rm -rf "$second_build"
else
  echo "the two builds differ; the second is kept in $second_build" >&2
  exit 1
fi

#!/usr/bin/env bash
# Builds Tarsel-PC.exe with the second compiler, Debian's clang targeting
# x86_64-w64-windows-gnu (linked by lld), and holds it to the same checks as
# the first: every property of the image, and a set of end-to-end cases
# under Wine.
#   second-compiler-test.sh <build folder> <host> <image_tests> <e2e_tests> <wine prefix>
set -euo pipefail
build=$1 host=$2 image_tests=$3 e2e_tests=$4 prefix=$5
repository=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../common/say-what-failed.sh
. "$repository/tests/common/say-what-failed.sh"

cmake -S "$repository" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$repository/cmake/clang-mingw-w64.cmake" \
  -DTARSEL_DEFAULT_HOST="$host" >/dev/null
# At low priority: under ctest -j no other test waits for this build.
nice -n 10 cmake --build "$build" --target Tarsel-PC
export TARSEL_LAUNCHER=$build/Tarsel-PC.exe
"$image_tests" --gtest_filter='LauncherImage.Has*:LauncherImage.Holds*'
"$repository/tools/wine/run-under-wine.sh" "$e2e_tests" "$prefix" \
  --gtest_filter='Launch.*:GameAddress.ReachesTheBrowser*:Fallback.OpensTheDefaultBrowser*:HostileInput.FirstArgument*'

#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests of the portable code
# natively, the checks of Tarsel-PC.exe as a file, the real launcher end to
# end under Wine and Xvfb, and then, built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, the unit tests again and each fuzz target for
# TARSEL_FUZZ_SECONDS (20 by default). The tests under Wine must leave no
# Wine server folder in /tmp: any left fails the run, and is removed.
#
# The native tests run four at a time (tests that share a Wine prefix take
# turns): most Wine tests spend more of their time waiting on Wine's
# programs, its server and the boxes they show than computing, and the
# tests beyond two fill the processors that two leave idle. The sanitizer
# build is made meanwhile at the lowest priority, in the time the Wine tests
# leave the processors; the fuzz targets run last, on their own, so that
# each gets its processor for its whole time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-tests.sh

sanitize_log=build/sanitize-build.log
mkdir -p build
# In a process group of its own, to be stopped whole if this script is.
# Optimised as sanitizer and fuzzing builds usually are (-O1, and line
# tables only, enough for their reports to name the line), which compiles
# faster than -O2 -g.
export TARSEL_FUZZ_SECONDS=${TARSEL_FUZZ_SECONDS:-20}
setsid bash -c '
  cmake -S . -B build/sanitize -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTARSEL_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DTARSEL_FUZZ_SECONDS="$TARSEL_FUZZ_SECONDS" &&
    nice -n 19 cmake --build build/sanitize' >"$sanitize_log" 2>&1 </dev/null &
sanitize=$!
trap 'kill -- "-$sanitize" 2>/dev/null || true' EXIT

status=0
ctest --test-dir build/native --parallel 4 --output-on-failure || status=$?

# The Wine servers the tests started have ended, and left none of their
# folders in /tmp (Debian's Wine leaves one for each prefix a server ran
# in): each that is left is named, ended and removed, and fails the run.
left_servers() {
  local system
  while IFS= read -r -d '' system; do
    (
      # shellcheck source=../tools/wine/env.sh
      . tools/wine/env.sh "$(dirname "$system")"
      if compgen -G "$(wine_server_folder_pattern)"; then wine_stop_and_clean_up; fi
    )
  done < <(find build/native -name system.reg -not -path '*/drive_c/*' -print0)
}
left=$(left_servers)
if [ -n "$left" ]; then
  echo "test.sh: the tests left these Wine server folders, now removed:" >&2
  sed 's/^/  /' <<<"$left" >&2
  status=1
fi
sanitize_status=0
wait "$sanitize" || sanitize_status=$?
trap - EXIT
if [ "$sanitize_status" -ne 0 ]; then
  cat "$sanitize_log" >&2
  echo "test.sh: the sanitizer build failed" >&2
  exit 1
fi
ctest --test-dir build/sanitize --parallel 2 --output-on-failure || status=$?
exit "$status"

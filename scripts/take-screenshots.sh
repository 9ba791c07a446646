#!/usr/bin/env bash
# Takes the screenshots shown in the README, under Wine and Xvfb, into
# docs/images: the launcher's icon at every size and its version information,
# as the system reports them, its two notice boxes, and the first and last
# pages of its setup program.
#
# They are taken in a Wine prefix of their own, set up as a player's Windows
# would look: a desktop on which Wine draws window frames and captions (with
# no window manager, windows would have none), and a user-interface font
# with the Vietnamese letters (Wine's own Tahoma lacks most of them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-tests.sh
root=$(pwd)
prefix=$root/build/screenshots/wineprefix
mkdir -p "$prefix" docs/images

"$root/tests/e2e/run-under-wine.sh" /bin/bash "$prefix" -c '
  wine=$TARSEL_WINE
  "$wine" reg add "HKCU\Software\Wine\Explorer" /v Desktop /d Default /f
  "$wine" reg add "HKCU\Software\Wine\Explorer\Desktops" /v Default /d 1024x768 /f
  scripts/use-vietnamese-font.sh "$wine"' >/dev/null
# A picture that fails to be taken fails its test; none is left from before.
rm -f docs/images/notice-*.png docs/images/file-info.png docs/images/setup-*.png

TARSEL_SCREENSHOTS="$root/docs/images" "$root/tests/e2e/run-under-wine.sh" \
  "$root/build/native/tests/e2e/e2e_tests" "$prefix" \
  --gtest_filter='FileInfo.*:Fallback.OpensTheDefaultBrowserAndSaysSo:Fallback.ProgramSearchForRundll32'
# The setup program of an unsigned release, clicked through page by page.
scripts/release.sh --host "${TARSEL_DEFAULT_HOST:-play.tarsel-oduvan.example}" \
  --out "$root/build/screenshots/release" --build "$root/build/screenshots/release-build" >/dev/null
. tests/e2e/wine-records.sh
"$root/tests/e2e/run-under-wine.sh" /bin/sh "$prefix" -c '"$TARSEL_WINE" "$@"' sh \
  "$root/build/windows/tests/e2e/helpers/setup_pages.exe" \
  "$(windows_path "$root/build/screenshots/release/Tarsel-Oduvan-Setup.exe")" \
  "$(windows_path "$root/docs/images/setup-first-page.png")" \
  "$(windows_path "$root/docs/images/setup-last-page.png")"
ls -l docs/images

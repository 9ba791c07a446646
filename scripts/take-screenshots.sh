#!/usr/bin/env bash
# Takes the screenshots shown in the README, under Wine and Xvfb, with the
# Wine toolkit of tools/wine, into docs/images: the launcher's icon at every
# size and its version information, as the system reports them, its two
# notice boxes, and the first page of its setup program, the page that asks
# whom to install for, and the last.
#
# They are taken in a new Wine prefix, set up as a player's Windows would
# look: a desktop on which Wine draws window frames and captions (with no
# window manager, windows would have none), and a user-interface font with
# the Vietnamese letters (Wine's own Tahoma lacks most of them). A new
# prefix each time, because setup shows a first install's pages only where
# the game is not installed yet.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$root/build/screenshots
prefix=$work/wineprefix
build=$root/build/windows
tools=$build/tools/wine
images=$root/docs/images

if [ "${TARSEL_SCREENSHOT_SESSION:-}" != 1 ]; then
  cd "$root"
  scripts/install-deps.sh
  scripts/build-windows.sh
  rm -rf "$work"
  mkdir -p "$work" "$images"
  scripts/release.sh --host "${TARSEL_DEFAULT_HOST:-play.tarsel-oduvan.example}" \
    --out "$work/release" --build "$work/release-build" >/dev/null
  # The desktop and the font, in a run of their own: Wine reads them when a
  # session starts.
  tools/wine/run-under-wine.sh /bin/sh "$prefix" -c 'set -e
    "$TARSEL_WINE" reg add "HKCU\Software\Wine\Explorer" /v Desktop /d Default /f
    "$TARSEL_WINE" reg add "HKCU\Software\Wine\Explorer\Desktops" /v Default /d 1024x768 /f
    scripts/use-vietnamese-font.sh "$TARSEL_WINE"' >"$work/prefix.log" 2>&1 || {
    echo "take-screenshots.sh: Wine could not give its prefix the desktop and the font; it said:" >&2
    tr -d '\r' <"$work/prefix.log" | sed 's/^/    /' >&2
    exit 1
  }
  # A picture that fails to be taken fails this command; none is left from
  # before.
  rm -f "$images"/notice-*.png "$images"/file-info.png "$images"/setup-*.png
  TARSEL_SCREENSHOT_SESSION=1 exec tools/wine/run-under-wine.sh "$0" "$prefix"
fi

# Inside the virtual display, with the Wine environment set.
# shellcheck source=../tools/wine/records.sh
. "$root/tools/wine/records.sh"
fail() { echo "take-screenshots.sh: $*" >&2; exit 1; }
mkdir -p "$work/launcher" "$work/empty" "$work/bin"
cp "$build/Tarsel-PC.exe" "$work/launcher/"
cp "$tools/stand_in.exe" "$work/bin/rundll32.exe"

# A notice box, as the launcher shows it when no browser is installed, with
# the environment given after the picture's name.
notice() { # picture, environment entries...
  local picture=$1
  shift
  {
    field program "$(windows_path "$work/launcher/Tarsel-PC.exe")"
    field line "Tarsel-PC.exe"
    field cwd "$(windows_path "$work/launcher")"
    for variable in "ProgramFiles(x86)" ProgramFiles LOCALAPPDATA; do
      field env "$variable=$(windows_path "$work/empty")"
    done
    field env "TARSEL_TEST_RECORDS=$(windows_path "$work/starts.txt")"
    for entry in "$@"; do field env "$entry"; done
    field screenshot "$(windows_path "$images/$picture")"
  } >"$work/job.txt"
  rm -f "$work/result.txt"
  "$TARSEL_WINE" "$tools/run_launcher.exe" "$(windows_path "$work/job.txt")" \
    "$(windows_path "$work/result.txt")" || fail "the runner ended with $?"
  grep -qa "^saved$" "$work/result.txt" && [ -s "$images/$picture" ] || fail "no picture of $picture"
}
# rundll32, found on PATH, opens the game in the default browser.
notice notice-opened-in-default-browser.png "PATH=$(windows_path "$work/bin")"
# No rundll32 at all: the player is told the address.
notice notice-browser-not-opened.png

"$TARSEL_WINE" "$tools/file_info.exe" "$(windows_path "$work/launcher/Tarsel-PC.exe")" \
  "$(windows_path "$work/file-info.txt")" "$(windows_path "$work/Tarsel Oduvan.lnk")" \
  "$(windows_path "$images/file-info.png")" || fail "file_info ended with $?"

# The setup program of an unsigned release, clicked through page by page.
mkdir -p "$work/pages"
"$TARSEL_WINE" "$tools/setup_pages.exe" "$(windows_path "$work/release/Tarsel-Oduvan-Setup.exe")" \
  "$(windows_path "$work/pages")" || fail "setup_pages ended with $?"
cp "$work/pages/welcome.png" "$images/setup-first-page.png"
cp "$work/pages/scope.png" "$images/setup-scope-page.png"
cp "$work/pages/finish.png" "$images/setup-last-page.png"
ls -l "$images"

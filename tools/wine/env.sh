# Sourced: the one place that sets up Wine for this project's tools, tests,
# benchmark and run command.
#
#   . tools/wine/env.sh <wine prefix> [home folder]
#
# Wine runs 64-bit in the prefix given, made on first use by wine_make_prefix.
# It links the Windows user's desktop and documents into HOME: a folder of
# the prefix's own unless another is given, so that nothing reaches the real
# home folder; it makes no menu entries or file types for the desktop, and
# installs neither Mono nor Gecko. File and user names pass between Unix and
# Windows through the locale's character set, which must hold Vietnamese
# letters: a new machine's POSIX locale does not.
# shellcheck shell=bash

export WINEPREFIX=$1 WINEARCH=win64
export HOME=${2:-$WINEPREFIX/home}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEDEBUG=${WINEDEBUG:--all}
export LC_ALL=C.UTF-8
export TARSEL_WINE=${TARSEL_WINE:-/usr/lib/wine/wine64}
TARSEL_WINESERVER=$(dirname "$TARSEL_WINE")/wineserver

# Makes the prefix when it is not there yet; says nothing, and fails with
# Wine's own words in <log> when Wine cannot. With TARSEL_WINE_TEMPLATE
# naming a folder (the test command names one for its tests), the prefix is
# a copy of the prefix there, which the first to need it makes, under its
# lock: Wine takes several seconds of both processors to make a prefix, a
# copy a fraction of one. The template is made for the user who runs the
# first test, and copied for the tests that the same user runs. No Wine
# server may be running for the prefix.
wine_make_prefix() { # [log]
  local log=${1:-/dev/null} template=${TARSEL_WINE_TEMPLATE:-}
  mkdir -p "$WINEPREFIX" "$HOME"
  [ -f "$WINEPREFIX/system.reg" ] && return 0
  if [ -z "$template" ]; then
    WINEDEBUG=-all "$TARSEL_WINE" wineboot -i >"$log" 2>&1
    return
  fi
  (
    flock 9
    [ -f "$template/system.reg" ] && exit 0
    rm -rf "$template"
    WINEPREFIX=$template HOME=$template/home TARSEL_WINE_TEMPLATE=""
    wine_make_prefix "$log" && wine_stop_and_clean_up
  ) 9>>"$template.lock" || return
  cp -a "$template/." "$WINEPREFIX/"
  wine_relink_copy "$template"
}

# Wine links the user's folders (Desktop, Documents...) to HOME by absolute
# path: the links of a prefix copied from another are made again to lead to
# this one's HOME, and any other into the copy itself.
wine_relink_copy() { # the prefix it was copied from
  local link target
  while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    case $target in
      "$1/home" | "$1/home"/*) ln -sfn "$HOME${target#"$1/home"}" "$link" ;;
      "$1" | "$1"/*) ln -sfn "$WINEPREFIX${target#"$1"}" "$link" ;;
    esac
  done < <(find "$WINEPREFIX/drive_c/users" -type l -print0)
}

# Runs Wine's reg command (reg add, delete, export, import...) and says
# nothing when it works; when it fails, says the command and Wine's own
# words, and fails with Wine's status. The words go through a file, not a
# pipe: the Wine programs that the first command of a session starts keep
# its output open for as long as they run.
wine_reg() { # reg arguments...
  local said status=0
  said=$(mktemp)
  "$TARSEL_WINE" reg "$@" >"$said" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "wine reg $* ended with status $status, saying:" >&2
    if [ -s "$said" ]; then tr -d '\r' <"$said" | sed 's/^/    /' >&2; else echo "    (nothing)" >&2; fi
  fi
  rm -f "$said"
  return "$status"
}

# Ends the prefix's Wine server and every Windows program still running in it.
wine_stop() {
  "$TARSEL_WINESERVER" -k 2>/dev/null || true
}

# Debian's Wine keeps the server's socket and lock for a prefix in a folder
# named after the prefix's device and inode (in hex), inside a folder it
# makes under /tmp for it: /tmp/wine-XXXXXX/server-<device>-<inode>. Both
# stay when the server ends. Prints the pattern of that folder; the prefix
# is the folder a link to it leads to, as for Wine.
wine_server_folder_pattern() {
  printf '/tmp/wine-*/server-%s-%x' "$(stat -L -c '%D' "$WINEPREFIX")" "$(stat -L -c '%i' "$WINEPREFIX")"
}

# As wine_stop, and then removes the server's folders, once the server has
# ended: a prefix made anew for every test run would leave a pair each time.
# /tmp is everyone's: only folders of this account's own, not links, are
# removed, and one that cannot be does not stop what called this.
wine_stop_and_clean_up() {
  wine_stop
  "$TARSEL_WINESERVER" -w 2>/dev/null || true
  [ -d "$WINEPREFIX" ] || return 0
  local folder parent
  while IFS= read -r folder; do
    parent=$(dirname "$folder")
    [ ! -L "$parent" ] && [ -O "$parent" ] && [ ! -L "$folder" ] && [ -O "$folder" ] || continue
    rm -rf -- "$folder" 2>/dev/null || true
    rmdir -- "$parent" 2>/dev/null || true
  done < <(compgen -G "$(wine_server_folder_pattern)" || true)
}

#!/usr/bin/env bash
# Gives the Wine prefix in WINEPREFIX a user-interface font with the
# Vietnamese letters: Wine's own Tahoma lacks most of them, so a notice box
# would show them as other letters or blanks.
#   use-vietnamese-font.sh <wine loader>
# When Wine cannot set it, says for which face, with Wine's own words, and
# ends with the status Wine's reg command ended with.
set -euo pipefail
wine=$1
# Wine's words go to a file: the Wine programs that the first command of a
# session starts (its services) keep its output open for as long as they
# run, and reading them through a pipe would wait for that.
said=$(mktemp)
trap 'rm -f "$said"' EXIT
for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI"; do
  status=0
  "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "DejaVu Sans" /f \
    >"$said" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "use-vietnamese-font.sh: Wine could not put DejaVu Sans in place of $face: wine reg add ended with status $status, saying:" >&2
    if [ -s "$said" ]; then tr -d '\r' <"$said" | sed 's/^/    /' >&2; else echo "    (nothing)" >&2; fi
    exit "$status"
  fi
done

#!/usr/bin/env bash
# Gives the Wine prefix in WINEPREFIX a user-interface font with the
# Vietnamese letters: Wine's own Tahoma lacks most of them, so a notice box
# would show them as other letters or blanks.
#   use-vietnamese-font.sh <wine loader>
set -euo pipefail
wine=$1
for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI"; do
  "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "DejaVu Sans" /f >/dev/null 2>&1
done

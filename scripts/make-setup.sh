#!/usr/bin/env bash
# Makes the setup program, Tarsel-Oduvan-Setup.exe, around a launcher that
# release.sh has built: its icon and side picture are drawn from the build
# folder's renders, its plug-in is the one built there, and server.txt goes
# in when a server file is given. release.sh calls it on its build folder
# under that folder's lock; the tests call it to make setups of one build
# that differ only in their server.txt. It writes launcher.ico, the side
# picture and makensis's files into the build folder: call it on a build
# folder no run of release.sh is using.
#
#   scripts/make-setup.sh [--sign] [--plugin <folder>] <build folder> <Tarsel-PC.exe>
#                         <setup.exe to write> [server file]
#
# --sign signs the setup program and the uninstaller inside it with
# scripts/sign.sh, which reads the key from the environment release.sh sets.
# --plugin takes TarselSetup.dll from another folder than the build folder:
# the tests' build of it that can stop a run dead (stop-test/).
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd -P)
fail() { echo "make-setup.sh: $*" >&2; exit 2; }

sign="" plugin=""
while [ $# -gt 0 ]; do
  case $1 in
    --sign) sign=1; shift ;;
    --plugin) [ $# -ge 2 ] || fail "--plugin needs a folder"; plugin=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 3 ] || [ $# -eq 4 ] ||
  fail "usage: make-setup.sh [--sign] <build folder> <Tarsel-PC.exe> <setup.exe> [server file]"
build=$1 launcher=$2 setup=$3 server_file=${4:-}
# makensis reads its files relative to the script, so every path is made
# absolute here.
absolute() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
build=$(absolute "$build") launcher=$(absolute "$launcher") setup=$(absolute "$setup")
plugin=$(absolute "${plugin:-$build}")
[ -z "$server_file" ] || server_file=$(absolute "$server_file")
# makensis reads these paths inside double quotes, expands what follows a $
# (${NAME} and $%NAME% at once), and takes * and ? in the files it packs as
# wildcards. Signing hands the signing command's path and the files it signs
# (the setup program, and the uninstaller makensis writes in its temporary
# folder, the build folder) to a shell, inside '"..."' with %1 replaced:
# \, `, ' and % would change the command.
for path in "$build" "$launcher" "$setup" "$plugin" ${server_file:+"$server_file"} ${sign:+"$repository"}; do
  [[ $path != *[\$\"*?]* ]] || fail "cannot make setup with a path holding \$, \", * or ? ($path)"
  [ -z "$sign" ] || [[ $path != *[\\\`\'%]* ]] || fail "cannot sign with a path holding \\, \`, ' or % ($path)"
done
icons=()
for size in 16 24 32 48 64 128 256; do icons+=("$build/icon/icon-$size.png"); done
for file in "$launcher" "$build/generated/product.nsh" "$plugin/TarselSetup.dll" "${icons[@]}"; do
  [ -f "$file" ] || fail "$file is missing: build Tarsel-PC and TarselSetup in $build first"
done
cd "$repository"

icotool -c -o "$build/launcher.ico" "${icons[@]/#/-r}"
# The picture beside setup's welcome and finish pages, drawn around the
# game's icon, as the 24-bit bitmap those pages take.
rsvg-convert --width=164 --height=314 --format=png --output="$build/setup-side.png" \
  resources/setup-side.svg
pngtopnm "$build/setup-side.png" | ppmtobmp -bpp=24 >"$build/setup-side.bmp" 2>/dev/null ||
  fail "could not make setup's side picture"
# Setup writes the exe's SHA-256 into the uninstall entry, so that an admin
# can tell which build each seat carries.
launcher_sha256=$(sha256sum "$launcher" | cut -d' ' -f1)
# makensis runs in an environment of its own: the caller's PATH, and no
# configuration of theirs (HOME's .nsisconf.nsh, NSISDIR, NSISCONFDIR, nor
# the system's nsisconf.nsh: -NOCONFIG). Its temporary files, the
# uninstaller among them, go to the build folder: its path is checked above,
# and it is not a /tmp that others share. Signing takes the key's files
# from the variables release.sh set, and only those.
environment=(env -i PATH="$PATH" HOME="$build" TMPDIR="$build" LC_ALL=C.UTF-8)
if [ -n "$sign" ]; then
  for variable in TARSEL_SIGN_PKCS12 TARSEL_SIGN_CERT TARSEL_SIGN_KEY TARSEL_SIGN_PASSWORD_FILE \
    TARSEL_SIGN_TIMESTAMP; do
    environment+=("$variable=${!variable:-}")
  done
fi
nsis=("${environment[@]}" makensis -NOCONFIG -V2 -WX -INPUTCHARSET UTF8 -DLAUNCHER="$launcher"
      -DLAUNCHER_SHA256="$launcher_sha256" -DICON="$build/launcher.ico"
      -DSIDE_PICTURE="$build/setup-side.bmp" -DPRODUCT_FACTS="$build/generated/product.nsh"
      -DSETUP_PLUGINS="$plugin" -DOUTFILE="$setup")
[ -z "$server_file" ] || nsis+=(-DSERVER_FILE="$server_file")
[ -z "$sign" ] || nsis+=(-DSIGN="$repository/scripts/sign.sh")
# A failed run may leave a setup program written but not signed: remove it.
"${nsis[@]}" installer/setup.nsi >"$build/makensis.log" 2>&1 ||
  { grep -v -i 'pass' "$build/makensis.log" >&2; rm -f -- "$setup"; fail "makensis failed"; }

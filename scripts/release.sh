#!/usr/bin/env bash
# Builds Tarsel-PC.exe for release with a publisher's default host and writes
# a release folder: the exe, its setup program (Tarsel-Oduvan-Setup.exe),
# server.txt (with --server-file) or server.txt.example, the player's guide
# (HUONG-DAN.txt), SIGNATURE.txt and SHA256SUMS.
#
#   scripts/release.sh --host <host> [--server-file <file>] [--out <folder>]
#       [--build <folder>] [--pkcs12 <file.p12> | --cert <cert.pem> --key <key.pem>]
#       [--password-file <file>] [--timestamp <url>]
#   scripts/release.sh --help
#
# Paths are taken relative to the folder the command is started from. The
# release goes to release/<host> in this repository unless --out names
# another folder, and the exe is built afresh in build/release unless --build
# names another.
#
# --out and --build name the folders they lead to: a trailing slash changes
# nothing, and symbolic links are followed. So --out may be a link to a web
# server's download folder: the release replaces what that folder holds,
# under the rules below, and the link is left as it is, leading to the new
# release. The command says where a path leads when a link is on the way.
#
# One run at a time per build folder: a run locks its build folder (flock)
# from its checks to its end. A second run that names the same build folder
# says that it waits, waits until the first has ended, and then checks both
# folders again. Runs with different build folders that write the same
# release folder take turns the same way to replace what it holds, once
# each has built its release; a run that waits 10 minutes for that fails.
#
# It deletes nothing it did not make. The build folder must be new, empty, or
# one this command made earlier (it marks it with a file, .tarsel-release-build);
# only then is it emptied. The release folder must be new, empty, or an
# earlier release left exactly as written (the release's own files and no
# other, each listed in its SHA256SUMS and unchanged); only then are its
# files replaced, and only once the new release is whole, written beside it:
# the folder itself stays, with its owner, its rights and anything mounted
# on it. The files are replaced one by one, the checksums last: a run
# stopped while it moves them leaves a folder that holds part of each
# release and whose checksums fail, which the next run refuses; empty it,
# or name another folder. The new release is written in a hidden folder
# beside the release folder, .<its name>.XXXXXX, which the run marks and
# locks: a run killed part way leaves it, and the next run to that release
# folder removes it and says so (one holding files the command does not
# write there is named and left). Any other folder is refused before anything is built, and so are:
# --out and --build inside one another; a key or password inside the build
# folder (it is emptied) or the repository, and a certificate or server
# file inside the build folder; an empty value;
# a line break in a value; a server file that is not a regular file (a pipe
# could be read only once); a repository, --out, --build or server file path
# holding $, ", * or ?, which makensis would expand, cut or take as a
# wildcard; and, for a signed release, one holding \, `, ' or %, which
# would change the command makensis hands to a shell.
# Error messages name a secret's option, never its value.
#
# The build and makensis run in an environment of their own: the caller's
# PATH, which chooses the tools, and nothing else of the caller's. So no
# CXXFLAGS, CMAKE_BUILD_TYPE, compiler launcher or cache, compiler search
# path (CPLUS_INCLUDE_PATH and the like) or makensis configuration (HOME's
# .nsisconf.nsh, NSISDIR) reaches the release; ccache's compiler links on
# PATH compile for themselves.
#
# --server-file gives the address players start at, as a server.txt beside
# the exe in the release and in the install folder; it is checked as the
# launcher reads it (its text, trimmed of white space, begins with "http").
#
# With a certificate and key (as a PKCS#12 file, or PEM files), the exe, the
# setup program and the uninstaller it carries are signed with Authenticode,
# SHA-256, by osslsigncode; the password, if any, is read from a file, never
# from the command line. Without them the release is unsigned, and
# SIGNATURE.txt says so. The key stays where it is: it is never copied,
# printed, or written into the release folder, and a key kept inside this
# repository is refused.
#
# --timestamp has each signature time-stamped by that RFC 3161 service. Its
# URL may hold a user name and password or a key (as paid services give
# them): SIGNATURE.txt names the service by scheme, host and port alone,
# and nothing the command writes or prints holds the rest. The URL does go
# to osslsigncode on its command line, which other accounts of this machine
# can read while it signs: sign on a machine of your own.
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd -P)

fail() { echo "release.sh: $*" >&2; exit 2; }
# The help is the comment at the top of this file.
usage() { sed -n '2,/^set /{/^#/{s/^# \{0,1\}//;p}}' "$0"; }
host="" server_file="" out="" build="" pkcs12="" cert="" key="" password_file="" timestamp=""
while [ $# -gt 0 ]; do
  case $1 in -h | --help) usage; exit 0 ;; esac
  [ $# -ge 2 ] || fail "$1 needs a value"
  # An empty value is a mistake (a CI job's unset variable), not the option
  # left out; a line break in a path would be lost on the way to the tools.
  [ -n "$2" ] || fail "$1 was given an empty value"
  [[ $2 != *$'\n'* ]] || fail "the value of $1 holds a line break"
  case $1 in
    --host) host=$2 ;;
    --server-file) server_file=$2 ;;
    --out) out=$2 ;;
    --build) build=$2 ;;
    --pkcs12) pkcs12=$2 ;;
    --cert) cert=$2 ;;
    --key) key=$2 ;;
    --password-file) password_file=$2 ;;
    --timestamp) timestamp=$2 ;;
    *) fail "unknown option $1" ;;
  esac
  shift 2
done
# The time-stamp service is named in SIGNATURE.txt by its scheme, host and
# port alone: its URL may hold a password or a key, and is shown nowhere.
# shellcheck source=timestamp-service.sh
. "$repository/scripts/timestamp-service.sh"
timestamp_named=none
if [ -n "$timestamp" ]; then
  timestamp_named=$(timestamp_service "$timestamp") ||
    fail "--timestamp must be the http:// or https:// URL of a time-stamp service, with a host (a /, ? or # in its user name or password written as %2F, %3F or %23); its value is not shown, since it may hold a password"
fi
# Paths are the caller's, relative to where the command was started; from
# here on every path is absolute, since makensis reads its files from the
# installer's folder.
absolute() { [ -z "$1" ] || case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
given_out=$out given_build=$build
out=$(absolute "$out") build=$(absolute "$build") pkcs12=$(absolute "$pkcs12")
server_file=$(absolute "$server_file")
cert=$(absolute "$cert") key=$(absolute "$key") password_file=$(absolute "$password_file")
cd "$repository"

# The host becomes part of the program's text; only a host name, with an
# optional port, may go there.
[[ $host =~ ^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]{1,5})?$ ]] ||
  fail "--host must be a host name such as play.example.com (got '$host')"
[ -n "$pkcs12" ] && [ -n "$cert$key" ] && fail "give --pkcs12 or --cert and --key, not both"
if { [ -n "$cert" ] && [ -z "$key" ]; } || { [ -z "$cert" ] && [ -n "$key" ]; }; then
  fail "--cert and --key go together"
fi
# A secret's path is named by its option, never printed: a careless job may
# pass the key or the password itself where its file belongs.
secret_options=(--pkcs12 "$pkcs12" --key "$key" --password-file "$password_file")
for ((i = 0; i < ${#secret_options[@]}; i += 2)); do
  option=${secret_options[i]} secret=${secret_options[i + 1]}
  [ -z "$secret" ] && continue
  [ -f "$secret" ] && [ -r "$secret" ] || fail "cannot read the file given to $option"
  case $(realpath "$secret") in
    "$repository"/*) fail "the file given to $option lies inside the repository; keep keys and passwords outside it" ;;
  esac
done
out=${out:-$repository/release/$host}
build=${build:-$repository/build/release}
# The folder a path leads to, with no trailing slash, "." or "..", and no
# symbolic link on the way; said when a link was followed.
real_folder() { # option, path, path as given
  local real plain existing
  real=$(realpath -m -- "$2") || fail "$1 ${3:-$2} cannot be followed to a folder"
  # A link that leads nowhere (a loop) is left as it is by realpath.
  [ ! -L "$real" ] || fail "$1 ${3:-$2} is a symbolic link that leads to no folder"
  existing=$real
  while [ ! -e "$existing" ]; do existing=$(dirname "$existing"); done
  [ -d "$existing" ] || fail "$1 ${3:-$2} lies under $existing, which is not a folder"
  plain=$(realpath -m -s -- "$2")
  [ "$real" = "$plain" ] || echo "release.sh: $1 ${3:-$2} leads through a symbolic link to $real" >&2
  echo "$real"
}
out=$(real_folder --out "$out" "$given_out")
build=$(real_folder --build "$build" "$given_build")
# The build folder is emptied on every run and the release folder replaced:
# neither may hold the other, nor the files the release is made from.
inside() { case $1 in "$2" | "$2"/*) return 0 ;; esac; return 1; } # path, folder
if inside "$out" "$build" || inside "$build" "$out"; then
  fail "--out and --build must be two folders, neither inside the other"
fi
given_files=("${secret_options[@]}" --cert "$cert")
for ((i = 0; i < ${#given_files[@]}; i += 2)); do
  [ -n "${given_files[i + 1]}" ] && inside "$(realpath "${given_files[i + 1]}")" "$build" &&
    fail "the file given to ${given_files[i]} lies inside the build folder, which is emptied on every run"
done
[ -n "$server_file" ] && [ -e "$server_file" ] && inside "$(realpath "$server_file")" "$build" &&
  fail "$server_file lies inside the build folder, which is emptied on every run"
# makensis reads these paths inside double quotes, expands what follows a $
# (${NAME} and $%NAME% at once), and takes * and ? in the files it packs as
# wildcards. When signing, it also hands them to a shell, inside '"..."'
# with %1 replaced: \, `, ' and % would change the command.
for path in "$repository" "$out" "$build" ${server_file:+"$server_file"}; do
  [[ $path != *[\$\"*?]* ]] || fail "a release cannot be made with a path holding \$, \", * or ? ($path)"
  [ -z "$pkcs12$key" ] || [[ $path != *[\\\`\'%]* ]] ||
    fail "a signed release cannot be made with a path holding \\, \`, ' or % ($path)"
done
# The address a player's launcher would read from it: the text, less white
# space at both ends (ASCII and the Unicode spaces, as UTF-8), beginning with
# "http". A byte-order mark is not white space, so it fails the test.
if [ -n "$server_file" ]; then
  # Read three times (checked, built into setup, copied): a pipe would give
  # its text to the first only.
  [ -f "$server_file" ] && [ -r "$server_file" ] || fail "$server_file is not a file that can be read"
  LC_ALL=C perl -0777 -ne '
    my $space = qr/[ \t\n\x0B\f\r]|\xC2[\x85\xA0]|\xE1\x9A\x80|\xE2\x80[\x80-\x8A\xA8\xA9\xAF]|\xE2\x81\x9F|\xE3\x80\x80/;
    s/\A(?:$space)+//; s/(?:$space)+\z//;
    exit(/\Ahttp/ ? 0 : 1)' "$server_file" ||
    fail "$server_file holds no game address: after trimming white space its text must begin with http (save it as UTF-8 without a byte-order mark)"
  # Setup keeps a copy of the file it installs, to know it again on update.
  [ "$(stat -c %s "$server_file")" -le 65536 ] ||
    fail "$server_file is larger than 64 KiB; it holds one game address"
fi

# What this command may delete: its own build folder, known by this mark,
# and its own earlier release, known by its checksums.
BUILD_MARK=.tarsel-release-build
is_empty_folder() { [ -d "$1" ] && [ -z "$(ls -A "$1")" ]; }
# An earlier release holds the files this command writes and nothing else,
# each as its SHA256SUMS lists it: other files with checksums of their own
# (a folder of downloads, another project's release) are not one.
RELEASE_FILES="HUONG-DAN.txt SHA256SUMS SIGNATURE.txt Tarsel-Oduvan-Setup.exe Tarsel-PC.exe"
is_earlier_release() { # folder
  local listed present
  [ -d "$1" ] && [ -f "$1/SHA256SUMS" ] || return 1
  listed=$({ sed 's/^[0-9a-f]\{64\}  //' "$1/SHA256SUMS"; echo SHA256SUMS; } | LC_ALL=C sort)
  present=$(cd "$1" && LC_ALL=C ls -A | LC_ALL=C sort)
  [ "$listed" = "$present" ] || return 1
  case " $(paste -sd' ' <<<"$present") " in
    " $RELEASE_FILES server.txt " | " $RELEASE_FILES server.txt.example ") ;;
    *) return 1 ;;
  esac
  (cd "$1" && sha256sum --quiet --strict -c SHA256SUMS) >/dev/null 2>&1
}
check_build_folder() {
  [ -e "$build" ] || return 0
  [ -d "$build" ] || fail "the build folder $build is not a folder"
  [ -f "$build/$BUILD_MARK" ] || is_empty_folder "$build" ||
    fail "the build folder $build holds files that this command did not make; name a new or empty folder with --build"
}
check_release_folder() { # folder
  [ -e "$1" ] || return 0
  [ -d "$1" ] || fail "the release folder $1 is not a folder"
  is_empty_folder "$1" || is_earlier_release "$1" ||
    fail "the release folder $1 holds files that are not an earlier release of this command, or were changed since; name a new or empty folder with --out"
}
# The lock is the build folder's own, so it holds for every path that leads
# to the folder. A folder that is there is locked before it is judged, since
# another run may be emptying it; a new one is judged, then made, empty, to
# hold the lock.
lock_build_folder() {
  exec {build_lock}<"$build"
  if ! flock -n "$build_lock"; then
    echo "release.sh: another run of release.sh is using the build folder $build; waiting until it ends" >&2
    flock "$build_lock"
    echo "release.sh: the other run has ended; going on" >&2
  fi
}
check_folders() { check_build_folder && check_release_folder "$out"; }
# A staging folder of this command is named after the release folder,
# .<its name>.XXXXXX, beside it; it holds this mark, and only the files
# the command writes there; and the run writing it holds its lock.
STAGING_MARK=.tarsel-release-staging
STAGING_FILES=" $RELEASE_FILES server.txt server.txt.example $STAGING_MARK Tarsel-PC.exe.signed Tarsel-Oduvan-Setup.exe.signed "
is_staging_folder_name() { # folder, release folder
  local name=${1##*/} prefix=".${2##*/}."
  [ "${name:0:${#prefix}}" = "$prefix" ] && [[ ${name:${#prefix}} =~ ^[A-Za-z0-9]{6}$ ]]
}
# Removes the staging folders that runs stopped dead left beside the release
# folder: only marked ones whose lock no run holds, and each holding only
# what the command writes there; a marked one that holds anything else is
# named and left.
remove_stopped_runs_staging() { # release folder
  local folder entry lock foreign
  for folder in "$(dirname "$1")"/.*; do
    is_staging_folder_name "$folder" "$1" || continue
    [ -d "$folder" ] && [ ! -L "$folder" ] && [ -O "$folder" ] && [ -f "$folder/$STAGING_MARK" ] ||
      continue
    exec {lock}<"$folder"
    if flock -n "$lock"; then
      foreign=""
      for entry in "$folder"/* "$folder"/.[!.]* "$folder"/..?*; do
        [ -e "$entry" ] || [ -L "$entry" ] || continue # a pattern that matched nothing
        [ -f "$entry" ] && [ ! -L "$entry" ] && [[ $STAGING_FILES == *" ${entry##*/} "* ]] ||
          foreign="$foreign ${entry##*/}"
      done
      if [ -z "$foreign" ]; then
        rm -rf -- "$folder"
        echo "release.sh: removed $folder, which a run of release.sh that was stopped left" >&2
      else
        echo "release.sh: $folder, which a run of release.sh that was stopped left, holds files it did not write ($foreign ); it is left as it is: remove it yourself" >&2
      fi
    fi
    exec {lock}<&-
  done
}
if [ -d "$build" ]; then
  lock_build_folder
  check_folders
else
  check_folders
  mkdir -p "$build"
  lock_build_folder
  # Another run may have made the folder, and used it, meanwhile.
  check_folders
fi

remove_stopped_runs_staging "$out"
# The release is written into a new folder beside its place, and moved there
# only when whole, so a failure leaves no half-written release. The run
# locks that staging folder and marks it as it makes it, before it builds;
# a run that was stopped dead (killed, or its machine lost power) leaves
# it, and the next run removes it.
mkdir -p "$(dirname "$out")"
staging=$(mktemp -d "$(dirname "$out")/.$(basename "$out").XXXXXX")
trap 'rm -rf "$staging"' EXIT
exec {staging_lock}<"$staging"
flock -n "$staging_lock"
echo "A release being written by scripts/release.sh, which removes it if the run is stopped." \
  >"$staging/$STAGING_MARK"
chmod "$(printf '%o' $((0777 & ~$(umask))))" "$staging"

scripts/install-deps.sh
# The mark goes last, if ever: a run stopped while emptying leaves a folder
# the next run still knows as its own.
if [ -f "$build/$BUILD_MARK" ]; then
  find "$build/" -mindepth 1 -maxdepth 1 ! -name "$BUILD_MARK" -exec rm -rf -- {} +
fi
mkdir -p "$build"
printf '%s\n' "Made by scripts/release.sh, which empties this folder on every release." \
  "Keep nothing of your own here." >"$build/$BUILD_MARK"
# The build's environment: the caller's PATH, and nothing else of theirs.
# HOME is the build folder, so that no tool reads the caller's settings.
build_environment=(env -i PATH="$PATH" HOME="$build" TMPDIR="$build" LC_ALL=C.UTF-8 CCACHE_DISABLE=1)
"${build_environment[@]}" cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTARSEL_DEFAULT_HOST="$host" >/dev/null
"${build_environment[@]}" cmake --build "$build" --target Tarsel-PC TarselSetup >/dev/null

# Signing reads its key from these, in scripts/sign.sh, for the exe here and
# for the setup program and its uninstaller inside makensis.
signed=""
if [ -n "$pkcs12$key" ]; then
  signed=1
  export TARSEL_SIGN_PKCS12=$pkcs12 TARSEL_SIGN_CERT=$cert TARSEL_SIGN_KEY=$key
  export TARSEL_SIGN_PASSWORD_FILE=$password_file TARSEL_SIGN_TIMESTAMP=$timestamp
fi

# From here on the release is written in the staging folder.
final=$out out=$staging
cp "$build/Tarsel-PC.exe" "$out/Tarsel-PC.exe"
[ -z "$signed" ] || scripts/sign.sh "$out/Tarsel-PC.exe" || fail "signing failed"

setup=Tarsel-Oduvan-Setup.exe
setup_options=()
[ -z "$signed" ] || setup_options+=(--sign)
scripts/make-setup.sh "${setup_options[@]}" "$build" "$out/Tarsel-PC.exe" "$out/$setup" \
  ${server_file:+"$server_file"} || fail "could not make $setup"

if [ -n "$signed" ]; then
  # Without the publisher's CA at hand the chain does not verify here, but
  # the signer's name is read all the same.
  subject=$({ osslsigncode verify -in "$out/Tarsel-PC.exe" 2>/dev/null || true; } |
    sed -n 's/^[[:space:]]*Subject: //p' | head -1)
  printf '%s\n' "Tarsel-PC.exe, $setup and the uninstaller it installs are signed" \
    "with Authenticode (SHA-256)." "Signer: $subject" "Timestamp: $timestamp_named" \
    >"$out/SIGNATURE.txt"
else
  printf '%s\n' "Tarsel-PC.exe, $setup and the uninstaller it installs are NOT signed." \
    "Windows SmartScreen may warn before they run." >"$out/SIGNATURE.txt"
  echo "release.sh: no certificate given: the release is unsigned" >&2
fi
if [ -n "$server_file" ]; then
  # Written afresh, so that it has the release's rights, not the source's.
  cat "$server_file" >"$out/server.txt"
else
  printf 'https://%s/play\n' "$host" >"$out/server.txt.example"
fi
sed "s/@HOST@/$host/g" docs/HUONG-DAN.txt >"$out/HUONG-DAN.txt"
(cd "$out" && LC_ALL=C sha256sum -- * >"$build/SHA256SUMS" && mv "$build/SHA256SUMS" .)

# Two runs with different build folders may write the same release folder.
# Each replaces what the folder holds under the folder's own lock, held to
# its end, so that the folder holds one whole release: the last one's. The
# wait is bounded, since that folder could also be another run's build
# folder, which it locks for the whole of its run.
lock_release_folder() {
  exec {release_lock}<"$final"
  if ! flock -n "$release_lock"; then
    echo "release.sh: another run of release.sh is writing to $final; waiting until it ends" >&2
    flock -w 600 "$release_lock" ||
      fail "another run of release.sh held $final for 10 minutes; nothing was written there"
  fi
}
# Whatever is at the release's place is checked again before it goes: it
# may have changed while the release was built.
[ ! -d "$final" ] || lock_release_folder
check_release_folder "$final"
if [ -e "$final" ]; then
  # The folder stays, with its owner, its rights and whatever is mounted on
  # it: what it holds is replaced, file by file, the checksums last, and
  # then the earlier release's files that this one does not have go.
  move_in() { # file
    mv -f -- "$1" "$final/" ||
      fail "could not move $(basename "$1") into $final; it now holds part of each release"
  }
  for file in "$out"/*; do
    [ "$(basename "$file")" = SHA256SUMS ] || move_in "$file"
  done
  move_in "$out/SHA256SUMS"
  for file in "$final"/*; do
    grep -q "  $(basename "$file")\$" "$final/SHA256SUMS" || [ "$(basename "$file")" = SHA256SUMS ] ||
      rm -f -- "$file"
  done
  rm -f -- "$out/$STAGING_MARK"
  rmdir -- "$out"
else
  rm -f -- "$out/$STAGING_MARK"
  mv -T -- "$out" "$final"
fi
trap - EXIT
echo "Release written to $final:"
ls -l "$final"

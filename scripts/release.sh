#!/usr/bin/env bash
# Builds Tarsel-PC.exe for release with a publisher's default host and writes
# a release folder: the exe, its setup program (Tarsel-Oduvan-Setup.exe),
# server.txt (with --server-file) or server.txt.example, the player's guide
# (HUONG-DAN.txt), SIGNATURE.txt and SHA256SUMS.
#
#   scripts/release.sh --host <host> [--server-file <file>] [--out <folder>]
#       [--build <folder>] [--pkcs12 <file.p12> | --cert <cert.pem> --key <key.pem>]
#       [--password-file <file>] [--timestamp <url>]
#
# --server-file gives the address players start at, as a server.txt beside
# the exe in the release and in the install folder; it is checked as the
# launcher reads it (its text, trimmed of white space, begins with "http").
# The exe is built afresh in the build folder (build/release unless --build
# names another), which is emptied first.
#
# With a certificate and key (as a PKCS#12 file, or PEM files), the exe, the
# setup program and the uninstaller it carries are signed with Authenticode,
# SHA-256, by osslsigncode; the password, if any, is read from a file, never
# from the command line. Without them the release is unsigned, and
# SIGNATURE.txt says so. The key stays where it is: it is never copied,
# printed, or written into the release folder, and a key kept inside this
# repository is refused.
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)

host="" server_file="" out="" build="" pkcs12="" cert="" key="" password_file="" timestamp=""
while [ $# -gt 0 ]; do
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
    *) echo "release.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
# Paths are the caller's, relative to where the command was started.
absolute() { [ -z "$1" ] || case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
out=$(absolute "$out") build=$(absolute "$build") pkcs12=$(absolute "$pkcs12")
server_file=$(absolute "$server_file")
cert=$(absolute "$cert") key=$(absolute "$key") password_file=$(absolute "$password_file")
cd "$repository"

fail() { echo "release.sh: $*" >&2; exit 2; }
# The host becomes part of the program's text; only a host name, with an
# optional port, may go there.
[[ $host =~ ^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]{1,5})?$ ]] ||
  fail "--host must be a host name such as play.example.com (got '$host')"
[ -n "$pkcs12" ] && [ -n "$cert$key" ] && fail "give --pkcs12 or --cert and --key, not both"
if { [ -n "$cert" ] && [ -z "$key" ]; } || { [ -z "$cert" ] && [ -n "$key" ]; }; then
  fail "--cert and --key go together"
fi
for secret in "$pkcs12" "$key" "$password_file"; do
  [ -z "$secret" ] && continue
  [ -r "$secret" ] || fail "cannot read $secret"
  case $(realpath "$secret") in
    "$repository"/*) fail "$secret lies inside the repository; keep keys and passwords outside it" ;;
  esac
done
out=${out:-release/$host}
# The address a player's launcher would read from it: the text, less white
# space at both ends (ASCII and the Unicode spaces, as UTF-8), beginning with
# "http". A byte-order mark is not white space, so it fails the test.
if [ -n "$server_file" ]; then
  [ -r "$server_file" ] || fail "cannot read $server_file"
  LC_ALL=C perl -0777 -ne '
    my $space = qr/[ \t\n\x0B\f\r]|\xC2[\x85\xA0]|\xE1\x9A\x80|\xE2\x80[\x80-\x8A\xA8\xA9\xAF]|\xE2\x81\x9F|\xE3\x80\x80/;
    s/\A(?:$space)+//; s/(?:$space)+\z//;
    exit(/\Ahttp/ ? 0 : 1)' "$server_file" ||
    fail "$server_file holds no game address: after trimming white space its text must begin with http (save it as UTF-8 without a byte-order mark)"
fi

scripts/install-deps.sh
build=${build:-build/release}
rm -rf "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DTARSEL_DEFAULT_HOST="$host" >/dev/null
cmake --build "$build" --target Tarsel-PC >/dev/null

# Signing reads its key from these, in scripts/sign.sh, for the exe here and
# for the setup program and its uninstaller inside makensis.
signed=""
if [ -n "$pkcs12$key" ]; then
  signed=1
  export TARSEL_SIGN_PKCS12=$pkcs12 TARSEL_SIGN_CERT=$cert TARSEL_SIGN_KEY=$key
  export TARSEL_SIGN_PASSWORD_FILE=$password_file TARSEL_SIGN_TIMESTAMP=$timestamp
fi

# The folder is written beside its place and moved there only when whole,
# so a failure leaves no half-written release.
final=$out out=$out.partial
rm -rf "$out"
trap 'rm -rf "$out"' EXIT
mkdir -p "$out"
cp "$build/Tarsel-PC.exe" "$out/Tarsel-PC.exe"
[ -z "$signed" ] || scripts/sign.sh "$out/Tarsel-PC.exe" || fail "signing failed"

setup=Tarsel-Oduvan-Setup.exe
icotool -c -o "$build/launcher.ico" $(for size in 16 24 32 48 64 128 256; do
  printf -- '-r %s ' "$build/icon/icon-$size.png"; done)
nsis=(makensis -V2 -WX -INPUTCHARSET UTF8 -DLAUNCHER="$out/Tarsel-PC.exe"
      -DICON="$build/launcher.ico" -DOUTFILE="$out/$setup")
[ -z "$server_file" ] || nsis+=(-DSERVER_FILE="$server_file")
[ -z "$signed" ] || nsis+=(-DSIGN="$repository/scripts/sign.sh")
"${nsis[@]}" installer/setup.nsi >"$build/makensis.log" 2>&1 ||
  { grep -v -i 'pass' "$build/makensis.log" >&2; fail "makensis failed"; }

if [ -n "$signed" ]; then
  # Without the publisher's CA at hand the chain does not verify here, but
  # the signer's name is read all the same.
  subject=$({ osslsigncode verify -in "$out/Tarsel-PC.exe" 2>/dev/null || true; } |
    sed -n 's/^[[:space:]]*Subject: //p' | head -1)
  printf '%s\n' "Tarsel-PC.exe, $setup and the uninstaller it installs are signed" \
    "with Authenticode (SHA-256)." "Signer: $subject" "Timestamp: ${timestamp:-none}" \
    >"$out/SIGNATURE.txt"
else
  printf '%s\n' "Tarsel-PC.exe, $setup and the uninstaller it installs are NOT signed." \
    "Windows SmartScreen may warn before they run." >"$out/SIGNATURE.txt"
  echo "release.sh: no certificate given: the release is unsigned" >&2
fi
if [ -n "$server_file" ]; then
  cp "$server_file" "$out/server.txt"
else
  printf 'https://%s/play\n' "$host" >"$out/server.txt.example"
fi
sed "s/@HOST@/$host/g" docs/HUONG-DAN.txt >"$out/HUONG-DAN.txt"
(cd "$out" && LC_ALL=C sha256sum -- * >"$build/SHA256SUMS" && mv "$build/SHA256SUMS" .)
rm -rf "$final"
mv "$out" "$final"
trap - EXIT
echo "Release written to $final:"
ls -l "$final"

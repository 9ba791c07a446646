#!/usr/bin/env bash
# Builds Tarsel-PC.exe for release with a publisher's default host and writes
# a release folder: the exe, server.txt.example, the player's guide
# (HUONG-DAN.txt), SIGNATURE.txt and SHA256SUMS.
#
#   scripts/release.sh --host <host> [--out <folder>] [--build <folder>]
#       [--pkcs12 <file.p12> | --cert <cert.pem> --key <key.pem>]
#       [--password-file <file>] [--timestamp <url>]
#
# The exe is built afresh in the build folder (build/release unless --build
# names another), which is emptied first.
#
# With a certificate and key (as a PKCS#12 file, or PEM files), the exe is
# signed with Authenticode, SHA-256, by osslsigncode; the password, if any,
# is read from a file, never from the command line. Without them the release
# is unsigned, and SIGNATURE.txt says so. The key stays where it is: it is
# never copied, printed, or written into the release folder, and a key kept
# inside this repository is refused.
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)

host="" out="" build="" pkcs12="" cert="" key="" password_file="" timestamp=""
while [ $# -gt 0 ]; do
  case $1 in
    --host) host=$2 ;;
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

scripts/install-deps.sh
build=${build:-build/release}
rm -rf "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DTARSEL_DEFAULT_HOST="$host" >/dev/null
cmake --build "$build" --target Tarsel-PC >/dev/null

rm -rf "$out"
mkdir -p "$out"
if [ -n "$pkcs12$key" ]; then
  sign=(osslsigncode sign -h sha256 -n "Tarsel Oduvan" -in "$build/Tarsel-PC.exe"
        -out "$out/Tarsel-PC.exe")
  if [ -n "$pkcs12" ]; then sign+=(-pkcs12 "$pkcs12"); else sign+=(-certs "$cert" -key "$key"); fi
  [ -n "$password_file" ] && sign+=(-readpass "$password_file")
  [ -n "$timestamp" ] && sign+=(-ts "$timestamp")
  # osslsigncode's own output names files, never their contents; keep only
  # its verdict.
  "${sign[@]}" >"$build/sign.log" 2>&1 || { grep -v -i 'pass' "$build/sign.log" >&2; fail "signing failed"; }
  # Without the publisher's CA at hand the chain does not verify here, but
  # the signer's name is read all the same.
  subject=$({ osslsigncode verify -in "$out/Tarsel-PC.exe" 2>/dev/null || true; } |
    sed -n 's/^[[:space:]]*Subject: //p' | head -1)
  printf 'Tarsel-PC.exe is signed with Authenticode (SHA-256).\nSigner: %s\nTimestamp: %s\n' \
    "$subject" "${timestamp:-none}" >"$out/SIGNATURE.txt"
else
  cp "$build/Tarsel-PC.exe" "$out/Tarsel-PC.exe"
  printf 'Tarsel-PC.exe is NOT signed. Windows SmartScreen may warn before it runs.\n' \
    >"$out/SIGNATURE.txt"
  echo "release.sh: no certificate given: the release is unsigned" >&2
fi
printf 'https://%s/play\n' "$host" >"$out/server.txt.example"
sed "s/@HOST@/$host/g" docs/HUONG-DAN.txt >"$out/HUONG-DAN.txt"
(cd "$out" && sha256sum Tarsel-PC.exe server.txt.example HUONG-DAN.txt SIGNATURE.txt >SHA256SUMS)
echo "Release written to $out:"
ls -l "$out"

#!/usr/bin/env bash
# The release command end to end:
#  - run as the README shows it, from another folder, with no --build and a
#    relative --out, in a copy of the sources whose path holds a space: the
#    paths it hands to its tools are its own to make absolute; and in an
#    environment that would change a build, which does not reach this one;
#  - two unsigned releases, this one and the setup tests' own (made with
#    other sources' and build folders' paths), give the same exe and the
#    same setup program, byte for byte, and each folder holds exactly its
#    six files, with checksums that match;
#  - it refuses, before building, a build or release folder holding files
#    it did not write, and deletes none of them;
#  - signed with a throwaway certificate made here, with a server file, over
#    an earlier release, and time-stamped by a service on the loopback whose
#    URL holds a user name, a password and a key, the exe, the setup program
#    and the uninstaller it installs verify, each with its time stamp, the
#    release says who signed it and names the service by scheme, host and
#    port alone, its server.txt takes the place of the earlier
#    server.txt.example, and no secret (the key, its password, the URL's
#    user information and key) reaches the release folder, the build folder
#    or the command's output, nor the words of a signing that failed
#    because the service did not answer;
#  - the signed exe still has every property of the image, and still
#    launches under Wine as the unsigned one does.
#   release-test.sh <scratch folder> <host> <image_tests> <e2e_tests> <wine prefix>
#                   <the setup tests' releases>
set -euo pipefail
scratch=$1 host=$2 image_tests=$3 e2e_tests=$4 prefix=$5 setup_releases=$6
repository=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../common/say-what-failed.sh
. "$repository/tests/common/say-what-failed.sh"
rm -rf "$scratch"
mkdir -p "$scratch"
# Everything the command builds and writes stays in the scratch folder, so
# a read-only checkout, or two runs at once, do not get in the way. The
# README's way writes into the repository it is run from: a copy here.
sources="$scratch/source copy"
mkdir -p "$sources"
tar -C "$repository" --exclude=./build --exclude=./release --exclude=./.git -cf - . |
  tar -C "$sources" -xf -
build="$scratch/build folder"
# Its builds run at low priority: under ctest -j the setup tests run beside
# it, and no test waits for it.
release() { nice -n 10 "$repository/scripts/release.sh" --build "$build" "$@"; }

fail() { echo "FAILED: $*" >&2; exit 1; }
expect_listing() { # folder, [server.txt when the release has one]
  local listing
  listing=$(cd "$1" && ls -A | paste -sd' ' -)
  [ "$listing" = "HUONG-DAN.txt SHA256SUMS SIGNATURE.txt Tarsel-Oduvan-Setup.exe Tarsel-PC.exe ${2:-server.txt.example}" ] ||
    fail "$1 holds: $listing"
  (cd "$1" && sha256sum --quiet -c SHA256SUMS) || fail "checksums of $1 do not match"
}

echo "== the README's command, started from another folder"
mkdir -p "$scratch/elsewhere"
# In an environment that would change the build if the command let it: a
# build type, flags, a compiler launcher that fails, a header that fails
# found first, and a makensis configuration that turns off setup's own
# check of its bytes. Its bytes are compared with another release's below.
mkdir -p "$scratch/home" "$scratch/headers"
echo 'CRCCheck off' >"$scratch/home/.nsisconf.nsh"
echo '#error a header from the environment' >"$scratch/headers/windows.h"
(cd "$scratch/elsewhere" && HOME="$scratch/home" CPLUS_INCLUDE_PATH="$scratch/headers" \
  CMAKE_BUILD_TYPE=Debug CXXFLAGS=-fno-inline LDFLAGS=-Wl,--build-id CMAKE_CXX_COMPILER_LAUNCHER=false \
  nice -n 10 "$sources/scripts/release.sh" --host "$host" --out "release here/first") \
  >"$scratch/first.log" 2>&1 || { cat "$scratch/first.log"; fail "the README's release command"; }
first="$scratch/elsewhere/release here/first"
expect_listing "$first"
[ "$(cd "$scratch/elsewhere" && ls -A)" = "release here" ] ||
  fail "the command wrote beside its release: $(ls -A "$scratch/elsewhere")"
[ -f "$sources/build/release/Tarsel-PC.exe" ] || fail "the default build folder was not used"

echo "== a second unsigned release, the same bytes"
# The setup tests' release: made by the same command with the same host,
# from the repository itself, in a build folder of another path.
second=$setup_releases/plain
expect_listing "$second"
cmp "$first/Tarsel-PC.exe" "$second/Tarsel-PC.exe" ||
  fail "two releases of the same sources differ"
cmp "$first/Tarsel-Oduvan-Setup.exe" "$second/Tarsel-Oduvan-Setup.exe" ||
  fail "two setup programs of the same sources differ"
cmp "$first/SHA256SUMS" "$second/SHA256SUMS" || fail "the checksums differ"
grep -q "NOT signed" "$first/SIGNATURE.txt" || fail "an unsigned release does not say so"
grep -q "unsigned" "$scratch/first.log" || fail "the command does not say the release is unsigned"
grep -qa "https://$host/play" "$first/Tarsel-PC.exe" || fail "the exe lacks its default address"
grep -q "^https://$host/play$" "$first/server.txt.example" || fail "server.txt.example"
grep -q "https://$host/play" "$first/HUONG-DAN.txt" || fail "the guide lacks the address"

echo "== folders holding what the command did not write are refused"
# Each case: the option, a folder with a file of someone else's in it.
mkdir -p "$scratch/users build" "$scratch/users release" "$scratch/changed release" \
  "$scratch/checksummed"
echo "mine" >"$scratch/users build/notes.txt"
echo "mine" >"$scratch/users release/notes.txt"
cp -p "$first/"* "$scratch/changed release/"
echo "mine" >"$scratch/changed release/notes.txt"
# A folder of someone's files with their checksums, as downloads come.
echo "mine" >"$scratch/checksummed/notes.txt"
(cd "$scratch/checksummed" && sha256sum notes.txt >SHA256SUMS)
refuse() { # name, release options...
  local name=$1
  shift
  if "$repository/scripts/release.sh" --host "$host" "$@" >"$scratch/$name.log" 2>&1; then
    fail "$name: the command did not refuse"
  fi
  grep -q "holds files" "$scratch/$name.log" || { cat "$scratch/$name.log"; fail "$name: no reason given"; }
}
refuse users-build --build "$scratch/users build" --out "$scratch/refused"
refuse users-release --build "$build" --out "$scratch/users release"
refuse changed-release --build "$build" --out "$scratch/changed release"
refuse checksummed --build "$build" --out "$scratch/checksummed"
for folder in "users build" "users release" "changed release" checksummed; do
  grep -qx "mine" "$scratch/$folder/notes.txt" || fail "a refused run deleted $folder/notes.txt"
done
[ "$(ls -A "$scratch/users build")" = "notes.txt" ] || fail "a refused run wrote into the build folder"
cmp -s "$first/Tarsel-PC.exe" "$scratch/changed release/Tarsel-PC.exe" ||
  fail "a refused run changed the release it was given"
[ ! -e "$scratch/refused" ] || fail "a refused run wrote its release"

echo "== a release signed with a throwaway certificate, over the earlier one"
# Keys live outside the repository, as the release command demands, and
# their path holds a space too.
keys=$(mktemp -d "/tmp/tarsel keys.XXXXXX")
service=""
trap '[ -z "$service" ] || kill "$service" 2>/dev/null || true; rm -rf "$keys"' EXIT
password="throwaway-$RANDOM-$RANDOM"
printf '%s' "$password" >"$keys/password"
openssl req -x509 -newkey rsa:2048 -sha256 -days 1 -nodes -subj "/CN=Tarsel Test Publisher" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$keys/key.pem" -out "$keys/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -out "$keys/publisher.p12" \
  -passout "file:$keys/password"
# The earlier release is the first one, copied as a web folder keeps it,
# with a file of the publisher's beside it.
signed=$scratch/signed
mkdir "$signed"
cp -p "$first/"* "$signed/"
echo "the publisher's" >"$scratch/signed.partial"
printf 'https://server.example/\r\n' >"$scratch/server file.txt"
# The time-stamp service, its URL as a paid service gives one.
mkdir "$keys/tsa"
openssl req -x509 -newkey rsa:2048 -sha256 -days 1 -nodes -subj "/CN=Tarsel Test Time Stamps" \
  -addext "extendedKeyUsage=critical,timeStamping" -keyout "$keys/tsa/tsa.key" \
  -out "$keys/tsa/tsa.pem" 2>/dev/null
"$repository/tests/release/timestamp-server.pl" "$keys/tsa" 2>"$keys/tsa/server.log" &
service=$!
for _ in $(seq 100); do [ -s "$keys/tsa/port" ] && break; sleep 0.1; done
[ -s "$keys/tsa/port" ] || fail "the time-stamp service did not start: $(cat "$keys/tsa/server.log")"
port=$(cat "$keys/tsa/port")
ts_user="publisher-$RANDOM$RANDOM" ts_password="ts-secret-$RANDOM$RANDOM" ts_key="ts-key-$RANDOM$RANDOM"
timestamp="http://$ts_user:$ts_password@127.0.0.1:$port/stamp?key=$ts_key#part-$ts_key"
nice -n 10 "$sources/scripts/release.sh" --host "$host" --out "$signed" \
  --server-file "$scratch/server file.txt" --pkcs12 "$keys/publisher.p12" \
  --password-file "$keys/password" --timestamp "$timestamp" >"$scratch/signed.log" 2>&1 ||
  { cat "$scratch/signed.log"; fail "the signed release"; }
expect_listing "$signed" server.txt
cmp "$scratch/server file.txt" "$signed/server.txt" || fail "the release's server.txt is not the server file"
grep -q "the publisher's" "$scratch/signed.partial" || fail "a file beside the release was changed"
verify() { # file
  osslsigncode verify -CAfile "$keys/cert.pem" -TSA-CAfile "$keys/tsa/tsa.pem" -in "$1" \
    >"$scratch/verify.log" 2>&1 || { cat "$scratch/verify.log"; fail "the signature of $1 does not verify"; }
  grep -q "Timestamp Server Signature verification: ok" "$scratch/verify.log" ||
    { cat "$scratch/verify.log"; fail "the signature of $1 has no time stamp of the service's"; }
}
verify "$signed/Tarsel-PC.exe"
verify "$signed/Tarsel-Oduvan-Setup.exe"
grep -q "Signer: .*CN *= *Tarsel Test Publisher" "$signed/SIGNATURE.txt" ||
  fail "the release does not name its signer: $(cat "$signed/SIGNATURE.txt")"
grep -qxF "Timestamp: http://127.0.0.1:$port" "$signed/SIGNATURE.txt" ||
  fail "the release does not name the time-stamp service by scheme, host and port: $(cat "$signed/SIGNATURE.txt")"
# The service was asked as the URL says, each time: its path and query, and
# its user name and password where osslsigncode sends them (Debian 12's
# does; later ones, which use OpenSSL's HTTP client, leave them out).
[ "$(grep -c "^POST /stamp?key=$ts_key HTTP" "$keys/tsa/requests.log")" -ge 3 ] ||
  { cat "$keys/tsa/requests.log"; fail "the time-stamp service was not asked for the exe, the setup and its uninstaller"; }
credentials=$(printf '%s' "$ts_user:$ts_password" | base64)
if grep -i '^Authorization:' "$keys/tsa/requests.log" | grep -vqF "Basic $credentials"; then
  fail "the time-stamp service was sent other credentials than the URL's"
fi
# No secret in what the command wrote or printed: the release folder, the
# build folder with its logs, and its output.
key_body=$(sed -n 2p "$keys/key.pem")
secrets=(-e "$password" -e "PRIVATE KEY" -e "$key_body" -e "$ts_user" -e "$ts_password" -e "$ts_key")
for place in "$signed" "$scratch/signed.log" "$sources/build/release"; do
  if grep -rqaF "${secrets[@]}" "$place"; then
    fail "a secret reached $place: $(grep -rlaF "${secrets[@]}" "$place")"
  fi
done
[ -z "$(find "$scratch" -maxdepth 1 -name '.signed.*')" ] || fail "the release left its staging folder"

echo "== a time-stamp service that does not answer"
# Signing fails, and its words name the service by scheme, host and port,
# and hold no secret of its URL.
kill "$service"
wait "$service" 2>/dev/null || true
service=""
cp "$signed/Tarsel-PC.exe" "$scratch/unstamped.exe"
status=0
TARSEL_SIGN_PKCS12=$keys/publisher.p12 TARSEL_SIGN_PASSWORD_FILE=$keys/password \
  TARSEL_SIGN_TIMESTAMP=$timestamp "$repository/scripts/sign.sh" "$scratch/unstamped.exe" \
  >"$scratch/unstamped.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "signing succeeded with a time-stamp service that does not answer"
grep -qF "http://127.0.0.1:$port" "$scratch/unstamped.log" ||
  { cat "$scratch/unstamped.log"; fail "the failed signing does not name the service"; }
if grep -qaF "${secrets[@]}" "$scratch/unstamped.log"; then fail "the failed signing printed a secret"; fi
p12_sum=$(sha256sum <"$keys/publisher.p12" | cut -d' ' -f1)
(cd "$signed" && sha256sum ./* | grep -q "$p12_sum") && fail "the PKCS#12 file reached the release"
echo "== a key inside the repository is refused"
# Any file of the repository stands for a password kept there; the command
# must refuse it before reading it.
if release --host "$host" --out "$scratch/refused" --pkcs12 "$keys/publisher.p12" \
  --password-file "$repository/README.md" >"$scratch/refused.log" 2>&1; then
  fail "a password file inside the repository was accepted"
fi
grep -q "inside the repository" "$scratch/refused.log" || fail "the refusal does not say why"
[ ! -e "$scratch/refused" ] || fail "a refused release still wrote its folder"

echo "== the signed setup's uninstaller"
# The uninstaller exists only as setup writes it: install silently, into a
# folder of the prefix without spaces (the setup takes /D= unquoted). What
# setup and the runner say, and setup's exit status, are kept, so that a
# failure tells which of them failed and why.
rm -rf "$prefix/drive_c/signed-install" "$scratch/setup."*
status=0
"$repository/tools/wine/run-under-wine.sh" /bin/sh "$prefix" -c \
  'status=0; "$TARSEL_WINE" "$1" /S "/D=C:\signed-install" >"$2.out" 2>"$2.err" || status=$?; echo $status >"$2.status"' \
  sh "$signed/Tarsel-Oduvan-Setup.exe" "$scratch/setup" >"$scratch/setup.runner" 2>&1 || status=$?
if [ "$status" -ne 0 ] || [ "$(cat "$scratch/setup.status" 2>/dev/null)" != 0 ] ||
  [ ! -f "$prefix/drive_c/signed-install/Uninstall.exe" ]; then
  for said in status err out runner; do
    echo "-- setup.$said:"
    cat "$scratch/setup.$said" 2>/dev/null || echo "(none)"
  done >&2
  echo "-- C:\signed-install holds: $(ls -A "$prefix/drive_c/signed-install" 2>&1)" >&2
  fail "the signed setup's silent install, under a runner that ended with $status, did not write Uninstall.exe"
fi
verify "$prefix/drive_c/signed-install/Uninstall.exe"
cmp "$scratch/server file.txt" "$prefix/drive_c/signed-install/server.txt" ||
  fail "the signed setup did not install the release's server.txt"

echo "== the signed exe as a file, and under Wine"
TARSEL_LAUNCHER=$signed/Tarsel-PC.exe "$image_tests" --gtest_filter='LauncherImage.Has*:LauncherImage.Holds*'
TARSEL_LAUNCHER=$signed/Tarsel-PC.exe "$repository/tools/wine/run-under-wine.sh" "$e2e_tests" \
  "$prefix" --gtest_filter='Launch.StartsEdge*:Launch.TriesCandidates*:GameAddress.ReachesTheBrowser*:Fallback.OpensTheDefaultBrowser*'
echo "release: all checks passed"

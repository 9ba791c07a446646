#!/usr/bin/env bash
# The release command end to end:
#  - two unsigned releases give the same exe and the same setup program,
#    byte for byte, and each folder holds exactly its six files, with
#    checksums that match;
#  - signed with a throwaway certificate made here, the exe, the setup
#    program and the uninstaller it installs verify, the release says who
#    signed it, and no secret reaches the folder or the log;
#  - the signed exe still has every property of the image, and still
#    launches under Wine as the unsigned one does.
#   release-test.sh <scratch folder> <host> <image_tests> <e2e_tests> <wine prefix>
set -euo pipefail
scratch=$1 host=$2 image_tests=$3 e2e_tests=$4 prefix=$5
repository=$(cd "$(dirname "$0")/../.." && pwd)
release=$repository/scripts/release.sh
rm -rf "$scratch"
mkdir -p "$scratch"
# Everything the command builds and writes stays in the scratch folder, so
# a read-only checkout, or two runs at once, do not get in the way.
release() { "$release" --build "$scratch/build" "$@"; }

fail() { echo "FAILED: $*" >&2; exit 1; }
expect_listing() { # folder
  local listing
  listing=$(cd "$1" && ls | paste -sd' ' -)
  [ "$listing" = "HUONG-DAN.txt SHA256SUMS SIGNATURE.txt Tarsel-Oduvan-Setup.exe Tarsel-PC.exe server.txt.example" ] ||
    fail "$1 holds: $listing"
  (cd "$1" && sha256sum --quiet -c SHA256SUMS) || fail "checksums of $1 do not match"
}

echo "== two unsigned releases"
release --host "$host" --out "$scratch/first" >"$scratch/first.log" 2>&1
release --host "$host" --out "$scratch/second" >"$scratch/second.log" 2>&1
expect_listing "$scratch/first"
cmp "$scratch/first/Tarsel-PC.exe" "$scratch/second/Tarsel-PC.exe" ||
  fail "two releases of the same sources differ"
cmp "$scratch/first/Tarsel-Oduvan-Setup.exe" "$scratch/second/Tarsel-Oduvan-Setup.exe" ||
  fail "two setup programs of the same sources differ"
cmp "$scratch/first/SHA256SUMS" "$scratch/second/SHA256SUMS" || fail "the checksums differ"
grep -q "NOT signed" "$scratch/first/SIGNATURE.txt" || fail "an unsigned release does not say so"
grep -q "unsigned" "$scratch/first.log" || fail "the command does not say the release is unsigned"
grep -qa "https://$host/play" "$scratch/first/Tarsel-PC.exe" || fail "the exe lacks its default address"
grep -q "^https://$host/play$" "$scratch/first/server.txt.example" || fail "server.txt.example"
grep -q "https://$host/play" "$scratch/first/HUONG-DAN.txt" || fail "the guide lacks the address"

echo "== a release signed with a throwaway certificate"
# Keys live outside the repository, as the release command demands.
keys=$(mktemp -d /tmp/tarsel-keys.XXXXXX)
trap 'rm -rf "$keys"' EXIT
password="throwaway-$RANDOM-$RANDOM"
printf '%s' "$password" >"$keys/password"
openssl req -x509 -newkey rsa:2048 -sha256 -days 1 -nodes -subj "/CN=Tarsel Test Publisher" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$keys/key.pem" -out "$keys/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -out "$keys/publisher.p12" \
  -passout "file:$keys/password"
release --host "$host" --out "$scratch/signed" --pkcs12 "$keys/publisher.p12" \
  --password-file "$keys/password" >"$scratch/signed.log" 2>&1
expect_listing "$scratch/signed"
verify() { # file
  osslsigncode verify -CAfile "$keys/cert.pem" -in "$1" >"$scratch/verify.log" 2>&1 ||
    { cat "$scratch/verify.log"; fail "the signature of $1 does not verify"; }
}
verify "$scratch/signed/Tarsel-PC.exe"
verify "$scratch/signed/Tarsel-Oduvan-Setup.exe"
grep -q "Signer: .*CN *= *Tarsel Test Publisher" "$scratch/signed/SIGNATURE.txt" ||
  fail "the release does not name its signer: $(cat "$scratch/signed/SIGNATURE.txt")"
# No secret in the release folder or in what the command printed.
key_body=$(sed -n 2p "$keys/key.pem")
for place in "$scratch/signed" "$scratch/signed.log" "$scratch/build"; do
  if grep -rqaF -e "$password" -e "PRIVATE KEY" -e "$key_body" "$place"; then
    fail "a secret reached $place"
  fi
done
p12_sum=$(sha256sum <"$keys/publisher.p12" | cut -d' ' -f1)
(cd "$scratch/signed" && sha256sum ./* | grep -q "$p12_sum") && fail "the PKCS#12 file reached the release"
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
# folder of the prefix without spaces (the setup takes /D= unquoted).
rm -rf "$prefix/drive_c/signed-install"
"$repository/tests/e2e/run-under-wine.sh" /bin/sh "$prefix" -c '"$TARSEL_WINE" "$1" /S "/D=C:\signed-install"' \
  sh "$scratch/signed/Tarsel-Oduvan-Setup.exe"
verify "$prefix/drive_c/signed-install/Uninstall.exe"

echo "== the signed exe as a file, and under Wine"
TARSEL_LAUNCHER=$scratch/signed/Tarsel-PC.exe "$image_tests" --gtest_filter='LauncherImage.Has*:LauncherImage.Holds*'
TARSEL_LAUNCHER=$scratch/signed/Tarsel-PC.exe "$repository/tests/e2e/run-under-wine.sh" "$e2e_tests" \
  "$prefix" --gtest_filter='Launch.StartsEdge*:Launch.TriesCandidates*:GameAddress.ReachesTheBrowser*:Fallback.OpensTheDefaultBrowser*'
echo "release: all checks passed"

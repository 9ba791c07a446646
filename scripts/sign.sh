#!/usr/bin/env bash
# Signs one Windows executable in place with Authenticode, SHA-256, by
# osslsigncode. The certificate and key come from the environment that
# release.sh sets, so that no secret is written on a command line:
#   TARSEL_SIGN_PKCS12, or TARSEL_SIGN_CERT and TARSEL_SIGN_KEY;
#   TARSEL_SIGN_PASSWORD_FILE and TARSEL_SIGN_TIMESTAMP, when given.
#   sign.sh <file.exe>
set -euo pipefail
# shellcheck source=timestamp-service.sh
. "$(dirname "$0")/timestamp-service.sh"
file=$1
sign=(osslsigncode sign -h sha256 -n "Tarsel Oduvan" -in "$file" -out "$file.signed")
if [ -n "${TARSEL_SIGN_PKCS12:-}" ]; then
  sign+=(-pkcs12 "$TARSEL_SIGN_PKCS12")
else
  sign+=(-certs "$TARSEL_SIGN_CERT" -key "$TARSEL_SIGN_KEY")
fi
[ -z "${TARSEL_SIGN_PASSWORD_FILE:-}" ] || sign+=(-readpass "$TARSEL_SIGN_PASSWORD_FILE")
[ -z "${TARSEL_SIGN_TIMESTAMP:-}" ] || sign+=(-ts "$TARSEL_SIGN_TIMESTAMP")
rm -f "$file.signed"
# osslsigncode's own output names files, never their contents; keep only
# its verdict, and nothing that mentions a password. It writes the
# time-stamp URL whole ("Connecting to ..."), which is shown by its service
# alone.
if ! log=$("${sign[@]}" 2>&1); then
  { grep -v -i 'pass' <<<"$log" || true; } | hide_timestamp_secrets "${TARSEL_SIGN_TIMESTAMP:-}" >&2
  if [ -n "${TARSEL_SIGN_TIMESTAMP:-}" ]; then
    echo "sign.sh: signing $file, time-stamped by $(timestamp_service "$TARSEL_SIGN_TIMESTAMP" ||
      echo "the service given"), failed" >&2
  else
    echo "sign.sh: signing $file failed" >&2
  fi
  exit 1
fi
mv "$file.signed" "$file"

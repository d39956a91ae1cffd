# A built updater signed with Authenticode, as a publisher signs it on
# Linux (osslsigncode, a throw-away certificate made here by openssl): the
# signature verifies, and the signed program still runs its whole update.
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj '/CN=Test Publisher' \
  -keyout "$WORK/key.pem" -out "$WORK/cert.pem" 2>/dev/null
osslsigncode sign -certs "$WORK/cert.pem" -key "$WORK/key.pem" -h sha256 \
  -n 'Test updater' -in "$E2E_BIN/full.exe" -out "$WORK/signed.exe" >/dev/null
if osslsigncode verify -CAfile "$WORK/cert.pem" -in "$WORK/signed.exe" >"$WORK/verify.txt" 2>&1 &&
  grep -q '^Signature verification: ok' "$WORK/verify.txt"; then
  say "osslsigncode verify: ok"
else
  say "osslsigncode verify: FAILED (see $WORK/verify.txt)"
fi
FULL_UPDATER=$(winpath "$WORK/signed.exe")
source "$E2E_SOURCE/scenarios/full.sh"

#!/bin/sh
# The signing command end to end with openssl: signs a folder, verifies it,
# and finds a changed file and a file signed by another key.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tool=$here/sign-updates.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072 -out "$work/key.pem" 2>/dev/null
openssl pkey -in "$work/key.pem" -pubout -out "$work/key.pub.pem"
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072 -out "$work/other.pem" 2>/dev/null
mkdir "$work/updates"
printf 'one' > "$work/updates/a.db1"
printf 'two' > "$work/updates/b.db4"
printf 'not an update' > "$work/updates/notes.txt"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$tool" "$work/key.pem" "$work/updates" >/dev/null || fail "signing failed"
[ -f "$work/updates/a.db1.sig" ] && [ -f "$work/updates/b.db4.sig" ] || fail "a signature is missing"
[ ! -f "$work/updates/notes.txt.sig" ] || fail "a file that is no update was signed"
[ "$(wc -c < "$work/updates/a.db1.sig")" -eq 384 ] || fail "not a 3072-bit signature"
"$tool" --verify "$work/key.pub.pem" "$work/updates" >/dev/null || fail "its own signatures do not verify"

printf 'One' > "$work/updates/a.db1"
if "$tool" --verify "$work/key.pub.pem" "$work/updates" >/dev/null 2>&1; then fail "a changed file verified"; fi
"$tool" "$work/other.pem" "$work/updates" >/dev/null
if "$tool" --verify "$work/key.pub.pem" "$work/updates" >/dev/null 2>&1; then fail "another key's signature verified"; fi
set +e
"$tool" only-one-argument >/dev/null 2>&1
[ $? -eq 2 ] || fail "bad arguments do not exit 2"
echo "sign-updates: ok"

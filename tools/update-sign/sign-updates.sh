#!/bin/sh
# Signs a folder of update files for the update server, or checks their signatures.
#
#   tools/update-sign/sign-updates.sh KEY.pem DIR            write DIR/NAME.sig for every NAME.db1 ... NAME.db5
#   tools/update-sign/sign-updates.sh --verify PUB.pem DIR   check every NAME.db1 ... NAME.db5 against its NAME.sig
#
# A signature is the raw RSA PKCS#1 v1.5 signature over the file's SHA-256,
# exactly as `openssl dgst -sha256 -sign KEY.pem -out NAME.sig NAME` writes it;
# the program takes only update files signed by a key compiled into it
# (keys/update-release.pem for the shipping build). Needs openssl only.
# Exit status: 0 when every file was signed (or verified), 1 when one was not,
# 2 for bad arguments.
set -u
verify=
if [ "${1:-}" = "--verify" ]; then
  verify=1
  shift
fi
if [ $# -ne 2 ] || [ ! -f "$1" ] || [ ! -d "$2" ]; then
  echo "usage: $0 [--verify] KEY.pem DIR" >&2
  exit 2
fi
key=$1
dir=$2
status=0
count=0
for file in "$dir"/*.db[1-5]; do
  [ -f "$file" ] || continue
  count=$((count + 1))
  if [ -n "$verify" ]; then
    if openssl dgst -sha256 -verify "$key" -signature "$file.sig" "$file" >/dev/null 2>&1; then
      echo "verified: $file"
    else
      echo "NOT VERIFIED: $file" >&2
      status=1
    fi
  elif openssl dgst -sha256 -sign "$key" -out "$file.sig.part" "$file" && mv -f "$file.sig.part" "$file.sig"; then
    echo "signed: $file"
  else
    rm -f "$file.sig.part"
    echo "could not sign: $file" >&2
    status=1
  fi
done
[ "$count" -gt 0 ] || echo "no update files (*.db1 ... *.db5) in $dir" >&2
exit $status

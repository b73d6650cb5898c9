#!/usr/bin/env bash
# The signing step with a throwaway self-signed certificate: every shipped exe and DLL in both zips
# verifies against it, the checksums cover the signed files, the signed exe still runs under Wine, and
# one changed byte breaks the signature. Without a certificate the zips are built unsigned and say so.
# check_signing.sh BUILD_DIR CUSTOMER_ZIP_NAME VENDOR_ZIP_NAME WINDOW_PROBE_EXE
set -euo pipefail
build=$(cd "$1" && pwd)
name=$2
vendor=$3
probe=$4
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An encrypted key, so that the password path is the one exercised.
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Morvane Test Signing" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" \
  -passout pass:drill-secret 2>/dev/null

unpack() {
  local zip=${1:-$name}
  rm -rf "$work/unpacked"
  mkdir "$work/unpacked"
  (cd "$work/unpacked" && cmake -E tar xf "$build/package/$zip.zip")
  cd "$work/unpacked/$zip"
}

echo "== signed"
out=$(MVHWID_SIGN_CERT=$work/cert.pem MVHWID_SIGN_KEY=$work/key.pem MVHWID_SIGN_PASSWORD=drill-secret \
  cmake --build "$build" --target sign)
echo "$out"
grep -q '^signed: MorvaneHwidTool.exe$' <<<"$out"
grep -q '^signed: mvhwid-licence.exe$' <<<"$out"
for zip in "$vendor" "$name"; do
  unpack "$zip"
  sha256sum -c SHA256SUMS
  for exe in *.exe *.dll; do
    [ -f "$exe" ] || continue
    osslsigncode verify -CAfile "$work/cert.pem" -in "$exe" | grep -q '^Signature verification: ok'
    echo "verified: $zip/$exe"
  done
done
# The signed exe runs: it shows its window with a 64-character HWID, and closes.
shown=$("$source_dir/cmake/wine-run.sh" "$probe" show "$(winepath -w "$PWD/MorvaneHwidTool.exe" 2>/dev/null)" \
  "$(winepath -w "$work/shot.bmp" 2>/dev/null)")
echo "$shown"
grep -q -E '[0-9a-f]{64}' <<<"$shown"

# One byte of the code changed: the signature no longer matches.
cp MorvaneHwidTool.exe "$work/tampered.exe"
text_at=$(x86_64-w64-mingw32-objdump -h MorvaneHwidTool.exe | awk '$2 == ".text" { print $7 }')
offset=$(( 16#$text_at + 64 ))
byte=$(od -An -tu1 -j "$offset" -N1 "$work/tampered.exe" | tr -d ' ')
printf "$(printf '\\%03o' $(( (byte + 1) % 256 )))" | dd of="$work/tampered.exe" bs=1 seek="$offset" conv=notrunc 2>/dev/null
if osslsigncode verify -CAfile "$work/cert.pem" -in "$work/tampered.exe" >/dev/null 2>&1; then
  echo "a changed byte still verified"; exit 1
fi
echo "tampered: verification fails"

echo "== unsigned"
cd "$work"
out=$(env -u MVHWID_SIGN_CERT -u MVHWID_SIGN_KEY cmake --build "$build" --target sign)
echo "$out"
grep -q '^not signed: ' <<<"$out"
unpack
sha256sum -c SHA256SUMS
cmp MorvaneHwidTool.exe "$build/app/MorvaneHwidTool.exe"
unpack "$vendor"
sha256sum -c SHA256SUMS
cmp mvhwid-licence.exe "$build/licence_tool/mvhwid-licence.exe"
echo "ok"

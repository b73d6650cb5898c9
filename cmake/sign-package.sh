#!/usr/bin/env bash
# The release zip, from signed files where a certificate is given:
#   sign-package.sh STAGED_DIR OUT_DIR ZIP_NAME
# STAGED_DIR holds what ships (from the package_files target). Every .exe and .dll in it is signed with
# osslsigncode when MVHWID_SIGN_CERT and MVHWID_SIGN_KEY name PEM files (MVHWID_SIGN_PASSWORD for an
# encrypted key; a timestamp only when MVHWID_SIGN_TIMESTAMP_URL is set); SHA256SUMS is then made over
# the files as shipped, and OUT_DIR/ZIP_NAME.zip holds them under one folder ZIP_NAME.
set -euo pipefail
staged=$1
out=$2
name=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/$name"
find "$staged" -maxdepth 1 -type f ! -name SHA256SUMS -exec cp {} "$work/$name/" \;

cert=${MVHWID_SIGN_CERT:-}
key=${MVHWID_SIGN_KEY:-}
if [ -n "$cert" ] && [ -n "$key" ]; then
  args=(-certs "$cert" -key "$key" -h sha256 -n "Morvane J2534 HWID Tool")
  [ -z "${MVHWID_SIGN_PASSWORD:-}" ] || args+=(-pass "$MVHWID_SIGN_PASSWORD")
  [ -z "${MVHWID_SIGN_TIMESTAMP_URL:-}" ] || args+=(-ts "$MVHWID_SIGN_TIMESTAMP_URL")
  for file in "$work/$name"/*.exe "$work/$name"/*.dll; do
    [ -f "$file" ] || continue
    osslsigncode sign "${args[@]}" -in "$file" -out "$file.signed" >/dev/null
    mv "$file.signed" "$file"
    echo "signed: $(basename "$file")"
  done
elif [ -n "$cert$key" ]; then
  echo "sign: MVHWID_SIGN_CERT and MVHWID_SIGN_KEY go together; only one is set" >&2
  exit 1
else
  echo "not signed: MVHWID_SIGN_CERT and MVHWID_SIGN_KEY are not set; the package is unsigned"
fi

(cd "$work/$name" && sha256sum -- $(ls | sort) > SHA256SUMS)
mkdir -p "$out"
rm -f "$out/$name.zip"
(cd "$work" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")
echo "package: $out/$name.zip"

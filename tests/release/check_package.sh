#!/usr/bin/env bash
# The two zips the package target makes. The customers' holds only what customers and IT staff run (the
# window program, the console program) and their README; the vendor's holds the support desk's and the
# licence signer's commands, the library for the vendor's software and the desk's README. Each holds one
# folder named as the zip, checksums that match all of it, and binaries of the zip's width only.
# check_package.sh BUILD_DIR CUSTOMER_ZIP_NAME VENDOR_ZIP_NAME OBJDUMP ARCH   (ARCH: x86-64 or i386)
set -euo pipefail
build=$(cd "$1" && pwd)
customer=$2
vendor=$3
objdump=$4
arch=$5
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
cmake --build "$build" --target package >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# check NAME "FILES..." README: the zip's folder, its files, checksums and README; then each binary's format.
check() {
  local name=$1 expected=$2 readme=$3
  mkdir "$work/$name"
  (cd "$work/$name" && cmake -E tar xf "$build/package/$name.zip")
  [ "$(ls "$work/$name")" = "$name" ] || { echo "$name.zip: expected one folder $name"; ls "$work/$name"; exit 1; }
  cd "$work/$name/$name"
  [ "$(LC_ALL=C ls | LC_ALL=C sort | tr '\n' ' ')" = "$expected" ] || { echo "$name.zip:"; ls; exit 1; }
  [ "$(wc -l < SHA256SUMS)" -eq "$(( $(ls | wc -l) - 1 ))" ] || { cat SHA256SUMS; exit 1; }
  sha256sum -c SHA256SUMS
  cmp README.txt "$source_dir/docs/$readme"
  # Images are pei-ARCH; the objects inside both libraries are pe-ARCH.
  for file in *.exe *.dll *.a; do
    [ -f "$file" ] || continue
    case $file in *.a) want=pe-$arch ;; *) want=pei-$arch ;; esac
    formats=$("$objdump" -f "$file" | sed -n 's/.*file format //p' | sort -u | tr '\n' ' ')
    echo "$name: $file: $formats"
    [ "$formats" = "$want " ] || { echo "$file: expected only $want"; exit 1; }
  done
}

check "$customer" "MorvaneHwidTool.exe README.txt SHA256SUMS mvhwid.exe " customer-readme.txt
cmp MorvaneHwidTool.exe "$build/app/MorvaneHwidTool.exe"
cmp mvhwid.exe "$build/console/mvhwid.exe"

check "$vendor" "README.txt SHA256SUMS libmvhwid.a libmvhwid.dll.a mvhwid-check.exe mvhwid-licence.exe mvhwid.dll \
mvhwid.h " vendor-readme.txt
cmp mvhwid-check.exe "$build/checker/mvhwid-check.exe"
cmp mvhwid-licence.exe "$build/licence_tool/mvhwid-licence.exe"
cmp mvhwid.dll "$build/library/mvhwid.dll"
cmp libmvhwid.a "$build/library/libmvhwid.a"
cmp mvhwid.h "$source_dir/library/mvhwid.h"
echo "ok"

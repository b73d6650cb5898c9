#!/usr/bin/env bash
# The two zips the package target makes. The customers' holds only what customers and IT staff run (the
# window program, the console program, the fleet recipe) and their pages; the vendor's holds the support
# desk's and the licence signer's commands, the library for the vendor's software, the desk's README, page
# and sample export, and the developers' page. Each holds one folder named as the zip, checksums that match
# all of it, and binaries of the zip's width only.
# check_package.sh BUILD_DIR CUSTOMER_ZIP_NAME VENDOR_ZIP_NAME OBJDUMP ARCH   (ARCH: x86-64 or i386)
set -euo pipefail
build=$(cd "$1" && pwd)
customer=$2
vendor=$3
objdump=$4
arch=$5
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Ninja writes a failed step's messages to stdout: shown only then.
cmake --build "$build" --target package >"$work/build.log" || { cat "$work/build.log"; exit 1; }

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
  cmp README.txt "$readme"
  # Images are pei-ARCH; the objects inside both libraries are pe-ARCH.
  for file in *.exe *.dll *.a; do
    [ -f "$file" ] || continue
    case $file in *.a) want=pe-$arch ;; *) want=pei-$arch ;; esac
    formats=$("$objdump" -f "$file" | sed -n 's/.*file format //p' | sort -u | tr '\n' ' ')
    echo "$name: $file: $formats"
    [ "$formats" = "$want " ] || { echo "$file: expected only $want"; exit 1; }
  done
}

check "$customer" "MorvaneHwidTool.exe README.txt SHA256SUMS collect-hwid.cmd collect-hwid.ps1 details.txt \
it-staff.txt mvhwid.exe " "$build/customer-readme.txt"
# Without a support address set, the README names it in general words, and no placeholder is left.
grep -q "your vendor's support address" README.txt
if grep -n "@" README.txt; then echo "README.txt: a placeholder left"; exit 1; fi
cmp MorvaneHwidTool.exe "$build/app/MorvaneHwidTool.exe"
cmp mvhwid.exe "$build/console/mvhwid.exe"
# Byte for byte: the recipe's CR LF is what Notepad and cmd expect.
for file in collect-hwid.cmd collect-hwid.ps1 details.txt; do cmp "$file" "$source_dir/docs/fleet/$file"; done
cmp it-staff.txt "$source_dir/docs/it-staff.txt"
# The IT staff's pages are kept by hand: they must show the recipe and the details this zip holds.
tr -d '\r' < collect-hwid.cmd | grep -F 'mvhwid.exe"' | while IFS= read -r line; do
  grep -qxF "$line" "$source_dir/docs/it-staff.md" || { echo "it-staff.md does not show: $line"; exit 1; }
done
tr -d '\r' < details.txt | grep -v '^#' | while IFS= read -r line; do
  for page in it-staff.md it-staff.txt; do
    grep -qF "$line" "$source_dir/docs/$page" || { echo "$page does not show: $line"; exit 1; }
  done
done

check "$vendor" "README.txt SHA256SUMS libmvhwid.a libmvhwid.dll.a mvhwid-check.exe mvhwid-licence.exe mvhwid.dll \
mvhwid.h sample.mvhwid support-desk.md vendor-developers.md " "$source_dir/docs/vendor-readme.txt"
cmp mvhwid-check.exe "$build/checker/mvhwid-check.exe"
cmp mvhwid-licence.exe "$build/licence_tool/mvhwid-licence.exe"
cmp mvhwid.dll "$build/library/mvhwid.dll"
cmp libmvhwid.a "$build/library/libmvhwid.a"
cmp mvhwid.h "$source_dir/library/mvhwid.h"
cmp sample.mvhwid "$source_dir/docs/sample.mvhwid"
# The pages are the sources' text: only a link may have lost its target. Every link left leads to a file
# of the zip.
linkless() { sed 's/\[\([^]]*\)\]([^)]*)/\1/g' "$1"; }
for page in support-desk.md vendor-developers.md; do
  cmp <(linkless "$page") <(linkless "$source_dir/docs/$page") || { echo "$page: not the text of docs/$page"; exit 1; }
  { grep -o '\]([^)]*)' "$page" || true; } | sed 's/^](\(.*\))$/\1/' | while IFS= read -r target; do
    case $target in http:* | https:* | mailto:* | '#'*) continue ;; esac
    [ -f "$target" ] || { echo "$page: a link to $target, which the zip does not hold"; exit 1; }
  done
done
echo "ok"

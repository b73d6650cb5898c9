#!/usr/bin/env bash
# The zip a vendor hands out: the window program, the console program, the library for the vendor's
# software, the customer's README and checksums that match them all, every binary of the zip's width.
# check_package.sh BUILD_DIR PACKAGE_NAME OBJDUMP ARCH   (ARCH: x86-64 or i386, as objdump names it)
set -euo pipefail
build=$(cd "$1" && pwd)
name=$2
objdump=$3
arch=$4
cmake --build "$build" --target package >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$build/package/$name.zip")
cd "$work/$name"
expected="MorvaneHwidTool.exe README.txt SHA256SUMS libmvhwid.a libmvhwid.dll.a mvhwid.dll mvhwid.exe mvhwid.h "
[ "$(LC_ALL=C ls | LC_ALL=C sort | tr '\n' ' ')" = "$expected" ] || { ls; exit 1; }
[ "$(wc -l < SHA256SUMS)" -eq 7 ] || { cat SHA256SUMS; exit 1; }
sha256sum -c SHA256SUMS
cmp MorvaneHwidTool.exe "$build/app/MorvaneHwidTool.exe"
cmp mvhwid.dll "$build/headless/mvhwid.dll"
cmp mvhwid.exe "$build/headless/mvhwid.exe"
cmp libmvhwid.a "$build/headless/libmvhwid.a"

# Images are pei-ARCH; the objects inside both libraries are pe-ARCH.
for file in MorvaneHwidTool.exe mvhwid.exe mvhwid.dll libmvhwid.dll.a libmvhwid.a; do
  case $file in *.a) want=pe-$arch ;; *) want=pei-$arch ;; esac
  formats=$("$objdump" -f "$file" | sed -n 's/.*file format //p' | sort -u | tr '\n' ' ')
  echo "$file: $formats"
  [ "$formats" = "$want " ] || { echo "$file: expected only $want"; exit 1; }
done

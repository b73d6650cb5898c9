#!/usr/bin/env bash
# The zip a vendor hands out: the window program, the console program, the library for the vendor's
# software, the customer's README and checksums that match them all.
# check_package.sh BUILD_DIR
set -euo pipefail
build=$1
cmake --build "$build" --target package >/dev/null
zips=("$build"/package/MorvaneHwidTool-*-win64.zip)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "${zips[0]}")
cd "$work"/MorvaneHwidTool-*-win64
expected="MorvaneHwidTool.exe README.txt SHA256SUMS libmvhwid.a libmvhwid.dll.a mvhwid.dll mvhwid.exe mvhwid.h "
[ "$(LC_ALL=C ls | LC_ALL=C sort | tr '\n' ' ')" = "$expected" ] || { ls; exit 1; }
[ "$(wc -l < SHA256SUMS)" -eq 7 ] || { cat SHA256SUMS; exit 1; }
sha256sum -c SHA256SUMS
cmp MorvaneHwidTool.exe "$build/app/MorvaneHwidTool.exe"
cmp mvhwid.dll "$build/headless/mvhwid.dll"
cmp mvhwid.exe "$build/headless/mvhwid.exe"

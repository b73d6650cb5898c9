#!/usr/bin/env bash
# The zip a vendor hands out: the exe, the customer's README and checksums that match them.
# check_package.sh BUILD_DIR
set -euo pipefail
build=$1
cmake --build "$build" --target package >/dev/null
zips=("$build"/package/MorvaneHwidTool-*-win64.zip)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "${zips[0]}")
cd "$work"/MorvaneHwidTool-*-win64
[ "$(ls | sort | tr '\n' ' ')" = "MorvaneHwidTool.exe README.txt SHA256SUMS " ] || { ls; exit 1; }
sha256sum -c SHA256SUMS
cmp MorvaneHwidTool.exe "$build/app/MorvaneHwidTool.exe"

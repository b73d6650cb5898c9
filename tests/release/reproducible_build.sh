#!/usr/bin/env bash
# Two clean builds of the same sources, in two different folders, must give byte-identical exes:
# no link timestamp and no build path may reach the binary.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for n in 1 2; do
  cmake -S "$source_dir" -B "$work/build-$n-$RANDOM" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchain-mingw-x86_64.cmake" >/dev/null
done
builds=("$work"/build-*)
for b in "${builds[@]}"; do cmake --build "$b" --target MorvaneHwidTool >/dev/null; done

sums=$(sha256sum "${builds[0]}/app/MorvaneHwidTool.exe" "${builds[1]}/app/MorvaneHwidTool.exe")
echo "$sums"
[ "$(echo "$sums" | awk '{print $1}' | sort -u | wc -l)" -eq 1 ] || { echo "the two builds differ"; exit 1; }
if grep -a -q -e "$work" -e "$source_dir" "${builds[0]}/app/MorvaneHwidTool.exe"; then
  echo "a build path is in the binary"; exit 1
fi
echo "identical"

#!/usr/bin/env bash
# Two clean builds of the same sources, in two different folders, must ship the same files byte for byte:
# every file of both release zips. No link timestamp and no build path may reach any of them.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Build folders of different lengths: a path that reached a binary would also move what follows it.
for build in "$work/one" "$work/build-two"; do
  cmake -S "$source_dir" -B "$build" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchain-mingw-x86_64.cmake" >/dev/null
  # Without the tests, the package target builds what ships and nothing else, then zips it.
  cmake --build "$build" --target package >/dev/null
  shipped=$work/shipped-$(basename "$build")
  mkdir "$shipped"
  for zip in "$build"/package/*.zip; do (cd "$shipped" && cmake -E tar xf "$zip"); done
done

cd "$work"
[ -n "$(find shipped-one -name '*.exe')" ] || { echo "no program in the zips"; exit 1; }
(cd shipped-one && find . -type f | LC_ALL=C sort | xargs sha256sum)
diff -r shipped-one shipped-build-two || { echo "the two builds differ"; exit 1; }
if grep -r -a -l -F -e "$work" -e "$source_dir" shipped-one; then
  echo "a build path is in the files above"; exit 1
fi
echo "identical"

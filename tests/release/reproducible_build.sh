#!/usr/bin/env bash
# Two builds of the same sources, in two different folders, must ship the same files byte for byte: every
# file of both release zips. No link timestamp and no build path may reach any of them. The one build is
# the test's own build tree, which the run has just built; the other a clean build in a folder of its own.
# reproducible_build.sh SOURCE_DIR BUILD_DIR TOOLCHAIN_FILE
set -euo pipefail
source_dir=$(cd "$1" && pwd)
main=$(cd "$2" && pwd)
toolchain=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# unpack BUILD NAME: the build's two zips, unpacked into $work/NAME.
unpack() {
  mkdir "$work/$2"
  for zip in "$1"/package/*.zip; do (cd "$work/$2" && cmake -E tar xf "$zip"); done
}

cmake --build "$main" --target package >/dev/null
unpack "$main" shipped-main

# A folder whose path differs in length from the build tree's: a path that reached a binary would also
# move what follows it. Beside the build tree, at its depth, so that the build tree's compiler cache, which
# hashes paths relative to the build folder, serves its compiles: what a path of either folder reaches is
# compiled again, and linking, resources and zipping are done anew.
clean=$main-reproducible-$$
trap 'rm -rf "$work" "$clean"' EXIT
cache() { sed -n "s/^$1:[A-Z]*=//p" "$main/CMakeCache.txt"; }
cmake -S "$source_dir" -B "$clean" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=MinSizeRel -DHWID_WARNINGS_AS_ERRORS=ON \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DHWID_COMPILER_CACHE="$(cache HWID_COMPILER_CACHE)" \
  -DHWID_COMPILER_CACHE_DIR="$(cache HWID_COMPILER_CACHE_DIR)" >/dev/null
# Without the tests, the package target builds what ships and nothing else, then zips it.
cmake --build "$clean" --target package >/dev/null
unpack "$clean" shipped-clean

cd "$work"
[ -n "$(find shipped-main -name '*.exe')" ] || { echo "no program in the zips"; exit 1; }
(cd shipped-main && find . -type f | LC_ALL=C sort | xargs sha256sum)
diff -r shipped-main shipped-clean || { echo "the two builds differ"; exit 1; }
if grep -r -a -l -F -e "$work" -e "$main" -e "$clean" -e "$source_dir" shipped-main shipped-clean; then
  echo "a build path is in the files above"; exit 1
fi
echo "identical"

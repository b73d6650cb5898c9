#!/usr/bin/env bash
# Gives the lean runtime inside a static library names of its own, in its definitions and in every
# member's calls: private-runtime.sh ARCHIVE RUNTIME_OBJECT NM OBJCOPY
# A C program then finds operator new and the throw helpers in the library without libstdc++, and a
# C++ program linking the library keeps libstdc++'s own (a second definition would replace them for the
# whole program, or clash with a static libstdc++).
set -euo pipefail
archive=$1
runtime=$2
nm=$3
objcopy=$4

map=$(mktemp)
trap 'rm -f "$map"' EXIT
"$nm" --defined-only --extern-only "$runtime" | awk 'NF == 3 { print $3, "mvhwid.runtime." $3 }' > "$map"
[ -s "$map" ] || { echo "private-runtime: $runtime defines nothing" >&2; exit 1; }
"$objcopy" -D --redefine-syms="$map" "$archive"

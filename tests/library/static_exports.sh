#!/usr/bin/env bash
# The static library as shipped: no global name but its mvhwid_* functions, so that a caller's own names
# never clash with it; no COMDAT, which a caller's link could trade for its own copy of a template; and
# no call to a C++ name, since the runtime pieces it needs are inside.
# static_exports.sh ARCHIVE NM OBJDUMP
set -euo pipefail
archive=$1
nm=$2
objdump=$3

fail=0
report() {
  echo "$1 ($(wc -l <<<"$2")):"
  head -n 20 <<<"$2"
  fail=1
}
defined=$("$nm" --defined-only --extern-only "$archive" | awk 'NF == 3 { print $3 }')
grep -q -x -E '_?mvhwid_compute' <<<"$defined" || { echo "mvhwid_compute is not defined"; fail=1; }
if others=$(grep -v -E '^_?mvhwid_' <<<"$defined"); then report "defined globally beside the C API" "$others"; fi
if comdats=$("$objdump" -h "$archive" | awk '/^ *[0-9]+ / { name = $2; next } /LINK_ONCE/ { print name }' | grep .); then
  report "COMDAT sections" "$comdats"
fi
if cxx=$("$nm" --undefined-only "$archive" | awk '{ print $NF }' | grep -E '^_?_Z' | sort -u); then
  report "C++ names left for the caller's link" "$cxx"
fi
exit $fail

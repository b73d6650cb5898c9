#!/usr/bin/env bash
# The static recipe of docs/vendor-developers.md, typed as a vendor's developer types it: the C caller compiled and linked by
# each mingw-w64 C driver with the library and -ladvapi32, nothing else. The program may import only
# Windows system DLLs, and with "run" it is started alone in an empty folder, in a new Wine prefix,
# where a DLL it needed from the toolchain would be missing. The library must not define libstdc++'s
# own names, which would replace a C++ caller's operator new and exceptions.
# static_recipe.sh ARCHIVE INCLUDE_DIR NM OBJDUMP VERSION run|link CC...
set -euo pipefail
archive=$1
include=$2
nm=$3
objdump=$4
version=$5
mode=$6
shift 6
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../cmake/wine-run.sh

work=$(mktemp -d)
cleanup() {
  if [ -d "$work/prefix" ]; then WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail=0
if "$nm" --defined-only --extern-only "$archive" | grep -E ' _?(_Zn[wa]|_Zd[la]|_ZSt[0-9]+__throw_)'; then
  echo "the library defines the C++ runtime's own names (above)"
  fail=1
fi
for cc in "$@"; do
  folder=$work/$(basename "$cc")
  mkdir "$folder"
  exe=$folder/library_probe.exe
  echo "== $cc -DMVHWID_STATIC library_probe.c libmvhwid.a -ladvapi32"
  "$cc" -DMVHWID_STATIC -I"$include" "$here/library_probe.c" "$archive" -ladvapi32 -o "$exe"
  imports=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  echo "imports:" $imports
  while read -r dll; do
    [[ $dll =~ ^(kernel32|msvcrt|advapi32)\.dll$ ]] || { echo "imports $dll"; fail=1; }
  done <<<"$imports"
  if [ "$mode" = run ]; then
    HWID_WINEPREFIX=$work/prefix "$here/check_probe.sh" "$version" "$wine_run" "$exe" || fail=1
  fi
  # The report and the licence check need nothing more: no libstdc++, no crypt32, no bcrypt at link time.
  licence_exe=$folder/licence_probe.exe
  "$cc" -municode -DMVHWID_STATIC -I"$include" "$here/licence_probe.c" "$archive" -ladvapi32 -o "$licence_exe"
  while read -r dll; do
    [[ $dll =~ ^(kernel32|msvcrt|advapi32)\.dll$ ]] || { echo "licence_probe imports $dll"; fail=1; }
  done < <("$objdump" -p "$licence_exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  if [ "$mode" = run ]; then
    report=$(HWID_WINEPREFIX=$work/prefix "$wine_run" "$licence_exe" report) || { echo "licence_probe report failed"; fail=1; }
    [[ $report == '{'* ]] || { echo "licence_probe report: $report"; fail=1; }
  fi
done
exit $fail

#!/usr/bin/env bash
# Leaves a mingw-w64 static library exporting its mvhwid_* functions alone:
# private-symbols.sh ARCHIVE LD NM OBJCOPY OBJDUMP AR
# What those functions reach is linked into one object in which every other name is local, so that a
# caller's own functions, templates, operator new or libstdc++ never meet ours, and the C runtime's
# and the system's names stay for the caller's link to give.
set -euo pipefail
archive=$1
ld=$2
nm=$3
objcopy=$4
objdump=$5
ar=$6

work=$(mktemp -d "$archive.XXXXXX")
trap 'rm -rf "$work"' EXIT

# mvhwid_compute, or _mvhwid_compute where C names carry an underscore (32-bit Windows).
mapfile -t api < <("$nm" --defined-only --extern-only "$archive" |
                   awk 'NF == 3 && $3 ~ /^_?mvhwid_/ { print $3 }' | LC_ALL=C sort -u)
[ ${#api[@]} -gt 0 ] || { echo "private-symbols: $archive defines no mvhwid_ function" >&2; exit 1; }
roots=()
keep=()
for name in "${api[@]}"; do
  roots+=(-u "$name")
  keep+=(--keep-global-symbol="$name")
done

# Only the members the functions reach, as a caller's link would take them, with one copy of each template.
"$ld" -r "${roots[@]}" "$archive" -o "$work/reached.o"
# PE's relocatable link leaves each member's calls to a dropped template copy on an undefined symbol of
# their own; a second pass binds them to the copy kept, before they become local and could not.
"$ld" -r "$work/reached.o" -o "$work/bound.o"

# A PE COMDAT stays one even when its symbol is local: the caller's link would keep our copy of a
# template and drop libstdc++'s, whose global name then has no definition, or the other way round.
# Each keeps its flags but the COMDAT ones.
flags=()
while IFS=$'\t' read -r section section_flags; do
  flags+=(--set-section-flags "$section=$section_flags")
done < <("$objdump" -h "$work/bound.o" | awk '
  /^ *[0-9]+ / { name = $2; next }
  name != "" && /LINK_ONCE/ {
    sub(/ *\(COMDAT.*$/, ""); gsub(/ /, "")
    n = split(tolower($0), f, ","); kept = ""
    for (i = 1; i <= n; i++) if (f[i] != "reloc" && f[i] !~ /^link_once/) kept = kept (kept == "" ? "" : ",") f[i]
    print name "\t" kept
  }
  { name = "" }')

"$objcopy" "${keep[@]}" "${flags[@]}" "$work/bound.o" "$work/mvhwid.o"
"$ar" rcsD "$work/new.a" "$work/mvhwid.o"
mv -f "$work/new.a" "$archive"

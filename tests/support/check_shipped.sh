#!/usr/bin/env bash
# A shipped Windows binary: the right kind, stripped, with ASLR and DEP, importing only the DLLs named.
# check_shipped.sh gui|console|dll FILE OBJDUMP DLLS   (DLLS: a regex of the names it may import)
set -euo pipefail
kind=$1
file=$2
objdump=$3
dlls=$4
headers=$("$objdump" -p "$file")
sections=$("$objdump" -h "$file")
fail=0

case $kind in
  gui) grep -q '^Subsystem[[:space:]]*00000002' <<<"$headers" || { echo "not a GUI-subsystem program"; fail=1; } ;;
  console) grep -q '^Subsystem[[:space:]]*00000003' <<<"$headers" || { echo "not a console program"; fail=1; } ;;
  dll) grep -q '^[[:space:]]*DLL$' <<<"$headers" || { echo "not a DLL"; fail=1; } ;;
  *) echo "unknown kind $kind"; exit 2 ;;
esac
if grep -q '^\[ *[0-9]' <<<"$("$objdump" -t "$file")"; then echo "has a symbol table: not stripped"; fail=1; fi
if grep -q '\.debug' <<<"$sections"; then echo "has debug sections"; fail=1; fi
# High-entropy ASLR exists for 64-bit images only.
flags="DYNAMIC_BASE NX_COMPAT"
grep -q '^Magic[[:space:]]*020b' <<<"$headers" && flags="HIGH_ENTROPY_VA $flags"
for flag in $flags; do
  grep -q "^[[:space:]]*$flag\$" <<<"$headers" || { echo "$flag is not set"; fail=1; }
done
# Without relocations Windows cannot move the image, whatever DYNAMIC_BASE says.
grep -q '^ *[0-9]* \.reloc ' <<<"$sections" || { echo "no .reloc section: ASLR cannot move it"; fail=1; }
while read -r dll; do
  [[ $dll =~ ^($dlls)\.dll$ ]] || { echo "imports $dll"; fail=1; }
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)

[ $fail -eq 0 ] && echo "ok: $kind, stripped, ASLR and DEP, imports only $dlls ($(stat -c %s "$file") bytes)"
exit $fail

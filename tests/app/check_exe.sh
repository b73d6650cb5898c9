#!/usr/bin/env bash
# The shipped exe: a GUI program, stripped, with ASLR and DEP, that imports only the system DLLs every
# process has mapped before its first instruction; anything else is loaded from System32 at run time.
# check_exe.sh EXE [OBJDUMP]
set -euo pipefail
exe=$1
objdump=${2:-x86_64-w64-mingw32-objdump}
headers=$("$objdump" -p "$exe")
fail=0

grep -q '^Subsystem[[:space:]]*00000002' <<<"$headers" || { echo "not a GUI-subsystem program"; fail=1; }
symbols=$("$objdump" -t "$exe")
sections=$("$objdump" -h "$exe")
if grep -q '^\[ *[0-9]' <<<"$symbols"; then echo "has a symbol table: not stripped"; fail=1; fi
if grep -q '\.debug' <<<"$sections"; then echo "has debug sections"; fail=1; fi

for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
  grep -q "^[[:space:]]*$flag\$" <<<"$headers" || { echo "$flag is not set"; fail=1; }
done

allowed='^(kernel32|user32|gdi32|advapi32|msvcrt)\.dll$'
while read -r dll; do
  [[ $dll =~ $allowed ]] || { echo "imports $dll"; fail=1; }
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)

[ $fail -eq 0 ] && echo "ok: GUI subsystem, stripped, ASLR and DEP, system DLLs only ($(stat -c %s "$exe") bytes)"
exit $fail

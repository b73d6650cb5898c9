#!/usr/bin/env bash
# A console program (mvhwid-check.exe, mvhwid.exe), stripped, that imports Windows system DLLs only.
# check_exe.sh EXE [OBJDUMP [DLLS]]   (DLLS: the names it may import, a regex; kernel32 and msvcrt by default)
set -euo pipefail
exe=$1
objdump=${2:-x86_64-w64-mingw32-objdump}
dlls=${3:-kernel32|msvcrt}
headers=$("$objdump" -p "$exe")
fail=0
grep -q '^Subsystem[[:space:]]*00000003' <<<"$headers" || { echo "not a console program"; fail=1; }
if grep -q '^\[ *[0-9]' <<<"$("$objdump" -t "$exe")"; then echo "has a symbol table: not stripped"; fail=1; fi
while read -r dll; do
  [[ $dll =~ ^($dlls)\.dll$ ]] || { echo "imports $dll"; fail=1; }
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)
[ $fail -eq 0 ] && echo "ok: console, stripped, system DLLs only ($(stat -c %s "$exe") bytes)"
exit $fail

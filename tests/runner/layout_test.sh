#!/usr/bin/env bash
# A Windows program the runner starts always comes up. Debian's Wine has no preloader, and the kernel put
# its program break anywhere in a gigabyte above Wine's loader: about one start in 8,000 found the page
# that Windows' shared user data needs (0x7ffe0000) under the heap, and ended with exit 1 before any of
# its code ran, saying nothing. The runner starts Wine without address randomisation, so that the break begins
# right after the loader, far below that page. This looks at a running program's own process, the one a
# test meets. layout_test.sh RUNNER PROGRAM (a window program, which runs until it is ended)
set -uo pipefail
runner=$1
program=$2
if ! setarch -R true 2>/dev/null; then
  echo "this machine refuses a process without address randomisation: Wine runs as it is"
  exit 77
fi
"$runner" "$program" </dev/null >/dev/null 2>&1 &
runner_pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$runner_pid" 2>/dev/null' EXIT

# program_process: the Wine process of PROGRAM in this test's world, once it is Wine's loader: on its way
# there it is briefly setarch and Debian's wine script, whose layout says nothing.
program_process() {
  local environ candidate
  for environ in $(grep -l -s -z "^WINEPREFIX=$HWID_WINE_WORLD/prefix\$" /proc/[0-9]*/environ); do
    candidate=${environ#/proc/}
    candidate=${candidate%/environ}
    [[ "$(readlink "/proc/$candidate/exe" 2>/dev/null)" == */wine64 ]] || continue
    # A process may end between the looks.
    if { tr '\0' ' ' <"/proc/$candidate/cmdline"; } 2>/dev/null | grep -q -F "${program##*/}"; then
      echo "$candidate"
      return
    fi
  done
}
pid=
for _ in $(seq 150); do
  pid=$(program_process)
  [ -z "$pid" ] || break
  sleep 0.2
done
if [ -z "$pid" ]; then
  echo "FAIL: ${program##*/} did not start within 30 s"
  exit 1
fi

failed=0
personality=$(cat "/proc/$pid/personality")
if (( (16#$personality & 16#0040000) == 0 )); then
  echo "FAIL: ${program##*/} runs with address randomisation (personality $personality)"
  failed=1
fi
# The loader's last mapping ends where the break begins.
layout=$(awk '/\/wine64$/ { split($1, r, "-"); loader_end = r[2] }
              /\[heap\]/ { split($1, r, "-"); print loader_end, r[1]; exit }' "/proc/$pid/maps")
read -r loader_end heap_start <<<"$layout"
if [ -z "$heap_start" ] || [ "$heap_start" != "$loader_end" ]; then
  echo "FAIL: the program break begins at ${heap_start:-no address}, not right after Wine's loader (${loader_end:-not found})"
  failed=1
fi
[ "$failed" -ne 0 ] || echo "${program##*/}: personality $personality, break at $heap_start, right after Wine's loader"
exit $failed

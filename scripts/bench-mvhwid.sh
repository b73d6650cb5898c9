#!/usr/bin/env bash
# mvhwid end to end, as a script runs it: under Wine against a bare console program built the same way
# that prints one line, and natively against `cat /etc/machine-id`. Medians of RUNS runs, each program
# started anew with its output to /dev/null; the runs of the two alternate.
#   scripts/bench-mvhwid.sh [RUNS]      (default 15; builds build/windows and build/native when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}

[ -f build/windows/CMakeCache.txt ] || cmake --preset windows
cmake --build build/windows --target mvhwid bare_console
[ -f build/native/CMakeCache.txt ] || cmake --preset native
cmake --build build/native --target mvhwid

# Milliseconds, three decimals, of one run of the command given.
elapsed() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo "$(((end - start) / 1000)) / 1000" | bc -l | xargs printf '%.3f\n'
}

median() { sort -n | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); printf "%.1f", v[m] }'; }

compare() {  # name-a name-b command-a... -- command-b...
  local a=$1 b=$2 i
  shift 2
  local -a first=() second=()
  while [ "$1" != -- ]; do first+=("$1"); shift; done
  shift
  second=("$@")
  "${first[@]}" >/dev/null
  "${second[@]}" >/dev/null  # one warm-up run each
  sleep 3                     # Wine's services start with the first program: let them settle
  local ta=() tb=()
  for ((i = 0; i < runs; i++)); do
    ta+=("$(elapsed "${first[@]}")")
    tb+=("$(elapsed "${second[@]}")")
  done
  local ma mb
  ma=$(printf '%s\n' "${ta[@]}" | median)
  mb=$(printf '%s\n' "${tb[@]}" | median)
  printf '  %-8s %8s ms\n  %-8s %8s ms\n  ratio    %8s\n' "$a" "$ma" "$b" "$mb" "$(echo "$ma / $mb" | bc -l | xargs printf '%.2f')"
}

export WINEPREFIX=$PWD/build/windows/wineprefix WINEDEBUG=-all
cmake/wine-run.sh build/windows/tests/headless/bare_console.exe >/dev/null
# One server for every run, as on Windows where nothing like it starts with each program.
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p
echo "under Wine, start to exit, median of $runs runs:"
compare mvhwid bare wine build/windows/headless/mvhwid.exe -- wine build/windows/tests/headless/bare_console.exe
wineserver -k 2>/dev/null || true
echo "natively, start to exit, median of $runs runs:"
compare mvhwid cat build/native/headless/mvhwid -- cat /etc/machine-id
printf 'exe size:\n  mvhwid.exe   %8d bytes\n  bare         %8d bytes\n' \
  "$(stat -c %s build/windows/headless/mvhwid.exe)" "$(stat -c %s build/windows/tests/headless/bare_console.exe)"

#!/usr/bin/env bash
# mvhwid end to end, as a script runs it: under Wine against a bare console program built the same way
# that prints one line (and the same importing user32, which mvhwid does not), natively against
# `cat /etc/machine-id`. Medians of RUNS runs; each program started anew with its output to /dev/null,
# the programs taking turns. Prints the results and writes them to docs/mvhwid-benchmark.md.
#   scripts/bench-mvhwid.sh [RUNS]      (default 15)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}

[ -f build/windows/CMakeCache.txt ] || cmake --preset windows >/dev/null
cmake --build build/windows --target mvhwid bare_console bare_console_user32 >/dev/null
[ -f build/native/CMakeCache.txt ] || cmake --preset native >/dev/null
cmake --build build/native --target mvhwid >/dev/null

# Runs each command (given as one string each) RUNS times in turn; prints "label median-ms" per command.
medians() {
  local -a labels=() commands=()
  while [ $# -gt 0 ]; do labels+=("$1"); commands+=("$2"); shift 2; done
  local i k start end
  for k in "${!commands[@]}"; do eval "${commands[$k]}" >/dev/null; done  # warm-up
  sleep 3  # under Wine, the prefix's services start with the first program: let them settle
  local -A times=()
  for ((i = 0; i < runs; i++)); do
    for k in "${!commands[@]}"; do
      start=$(date +%s%N)
      eval "${commands[$k]}" >/dev/null
      end=$(date +%s%N)
      times[$k]+="$((end - start)) "
    done
  done
  for k in "${!commands[@]}"; do
    printf '%s %s\n' "${labels[$k]}" \
      "$(tr ' ' '\n' <<<"${times[$k]}" | grep . | sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] / 1e6 }')"
  done
}

table() {  # the first row is the one measured, the others its yardsticks
  awk 'NR == 1 { first = $2 } { printf "  %-22s %8.1f ms   %5.2f x\n", $1, $2, first / $2 }'
}

export WINEPREFIX=$PWD/build/windows/wineprefix WINEDEBUG=-all
cmake/wine-run.sh build/windows/tests/console/bare_console.exe >/dev/null
# One server for every run, as on Windows where nothing like it starts with each program.
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p
wine_rows=$(medians mvhwid.exe "wine build/windows/console/mvhwid.exe" \
  bare "wine build/windows/tests/console/bare_console.exe" \
  bare+user32 "wine build/windows/tests/console/bare_console_user32.exe" | table)
wineserver -k 2>/dev/null || true
native_rows=$(medians mvhwid "build/native/console/mvhwid" cat "cat /etc/machine-id" | table)

out=$(cat <<REPORT
# mvhwid end to end

$(date -u +%Y-%m-%d), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(wine --version 2>/dev/null), load average $(cut -d' ' -f1 /proc/loadavg) at the end, commit $(git rev-parse --short HEAD). \`scripts/bench-mvhwid.sh\`. The last column is mvhwid's time over each row's.

\`\`\`
under Wine, start to exit, median of $runs runs:
$wine_rows
natively, start to exit, median of $runs runs:
$native_rows
size: mvhwid.exe $(stat -c %s build/windows/console/mvhwid.exe) bytes, bare $(stat -c %s build/windows/tests/console/bare_console.exe) bytes
\`\`\`
REPORT
)
echo "$out"
echo "$out" > docs/mvhwid-benchmark.md

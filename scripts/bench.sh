#!/usr/bin/env bash
# One benchmark run: the fingerprint natively (Google Benchmark), the exe's start-to-visible-window time
# under Wine beside a bare Win32 window program, and the two sizes. Prints the results and writes them,
# with the date and the machine, to docs/benchmarks.md.   scripts/bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
scripts/deps.sh

cmake --preset native >/dev/null
cmake --build --preset native --target fingerprint_bench >/dev/null
cmake --preset windows >/dev/null
native=$(build/native/bench/fingerprint_bench --benchmark_min_time=0.2 2>/dev/null | sed -n '/^Benchmark/,$p')
window=$(scripts/bench-window.sh "$runs" 2>/dev/null | grep -v -E '^(\[|ninja:)')

tool=$(stat -c %s build/windows/app/MorvaneHwidTool.exe)
bare=$(stat -c %s build/windows/tests/app/bare_window.exe)
ratio=$(awk -v a="$tool" -v b="$bare" 'BEGIN { printf "%.2f", a / b }')

report=$(cat <<REPORT
# Benchmarks

$(date -u +%Y-%m-%d), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(wine --version 2>/dev/null), commit $(git rev-parse --short HEAD).

## The fingerprint, natively (Google Benchmark)
\`\`\`
$native
\`\`\`

## Start-up under Wine on a virtual screen, median of $runs runs
\`\`\`
$window
\`\`\`

## Size
MorvaneHwidTool.exe: $tool bytes; the bare window program built the same way: $bare bytes; ratio $ratio.
REPORT
)
echo "$report"
echo "$report" > docs/benchmarks.md

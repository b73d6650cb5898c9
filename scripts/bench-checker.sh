#!/usr/bin/env bash
# mvhwid-check against the floor of reading the same files: 10,000 generated .mvhwid files in one
# folder, `cat` of them to /dev/null and `mvhwid-check` of the folder, alternating in one run, warm
# cache, median of RUNS each. Prints files per second and the ratio, and writes them to
# docs/checker-benchmark.md.      scripts/bench-checker.sh [RUNS] [FILES]   (defaults: 7, 10000)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
count=${2:-10000}
scripts/deps.sh

cmake --preset native >/dev/null
cmake --build --preset native --target mvhwid-check >/dev/null
checker=$PWD/build/native/checker/mvhwid-check
dir=$PWD/build/native/bench-checker/files
rm -rf "$dir"
mkdir -p "$dir"

# Customers' files as the tool writes them, with a sprinkling of the usual damage.
python3 - "$dir" "$count" <<'PY'
import hashlib, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    hwid = hashlib.sha256(str(i).encode()).hexdigest()
    lines = ["Format=MVX-HWID-1", "Product=Nexolink J2534 PassThru", "Name=Customer %d J\u00fcrgen" % i,
             "Email=c%d@example.com" % i, "Phone=+49 30 %07d" % i, "HWID=" + hwid, "Windows=Windows 10.0 build 19045",
             "Created=2026-12-07T12:08:40Z"]
    data = "".join(l + "\r\n" for l in lines).encode()
    if i % 10 == 1: data = data.replace(b"\r\n", b"\n")
    if i % 10 == 2: data = data[:200]
    with open("%s/%05d.mvhwid" % (folder, i), "wb") as f:
        f.write(data)
PY

now() { date +%s%N; }
cat_times=()
check_times=()
cat "$dir"/* >/dev/null
"$checker" "$dir" >/dev/null || true
for _ in $(seq "$runs"); do
  t0=$(now); cat "$dir"/* >/dev/null; t1=$(now)
  "$checker" "$dir" >/dev/null || true; t2=$(now)
  cat_times+=($((t1 - t0)))
  check_times+=($((t2 - t1)))
done
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
cat_ns=$(median "${cat_times[@]}")
check_ns=$(median "${check_times[@]}")

report=$(awk -v n="$count" -v c="$cat_ns" -v k="$check_ns" -v runs="$runs" 'BEGIN {
  printf "%d files, median of %d runs each, alternating, warm cache:\n", n, runs
  printf "  cat to /dev/null   %8.1f ms  %9.0f files/s\n", c / 1e6, n / (c / 1e9)
  printf "  mvhwid-check       %8.1f ms  %9.0f files/s\n", k / 1e6, n / (k / 1e9)
  printf "  ratio (check / cat) %.2f\n", k / c
}')
out=$(cat <<REPORT
# mvhwid-check against reading the files

$(date -u +%Y-%m-%d), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), native build (RelWithDebInfo), commit $(git rev-parse --short HEAD). \`scripts/bench-checker.sh\`.

\`\`\`
$report
\`\`\`
REPORT
)
echo "$out"
echo "$out" > docs/checker-benchmark.md

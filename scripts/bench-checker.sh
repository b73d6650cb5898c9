#!/usr/bin/env bash
# mvhwid-check against the floor of reading the same files: 10,000 generated files in each of three
# folders (exports; half exports, half mvhwid reports; reports), `cat` of them to /dev/null and
# `mvhwid-check` of the folder, alternating in one run, warm cache, median of RUNS each. Prints the
# times, files per second and ratios, and writes them to docs/checker-benchmark.md.
#     scripts/bench-checker.sh [RUNS] [FILES]   (defaults: 7, 10000)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
count=${2:-10000}
scripts/deps.sh

cmake --preset native >/dev/null
cmake --build --preset native --target mvhwid-check >/dev/null
checker=$PWD/build/native/checker/mvhwid-check
root=$PWD/build/native/bench-checker
rm -rf "$root"

# Three folders of COUNT files each: exports as the tool writes them, with a sprinkling of the usual
# damage; half exports and half mvhwid reports; reports only.
python3 - "$root" "$count" <<'PY'
import hashlib, json, os, sys
root, count = sys.argv[1], int(sys.argv[2])
def export(i):
    hwid = hashlib.sha256(str(i).encode()).hexdigest()
    lines = ["Format=MVX-HWID-1", "Product=Nexolink J2534 PassThru", "Name=Customer %d J\u00fcrgen" % i,
             "Email=c%d@example.com" % i, "Phone=+49 30 %07d" % i, "HWID=" + hwid, "Windows=Windows 10.0 build 19045",
             "Created=2026-12-07T12:08:40Z"]
    data = "".join(l + "\r\n" for l in lines).encode()
    if i % 10 == 1: data = data.replace(b"\r\n", b"\n")
    if i % 10 == 2: data = data[:200]
    return data
def report(i):
    digest = lambda part: hashlib.sha256(("%d%s" % (i, part)).encode()).hexdigest()
    return (json.dumps({"hwid": digest("h"), "components": {k: {"state": "read", "digest": digest(k)}
                        for k in ("GUID", "SYSUUID", "CPU")}, "windows": "Windows 10.0 build 19045",
                        "hypervisor": {"present": False, "vendor": None},
                        "system": {"manufacturer": "LENOVO", "product": "20XW0055GE"}, "computer": "PC-%d" % i},
                       indent=2) + "\n").encode()
for name, make in (("exports", lambda i: (".mvhwid", export(i))),
                   ("mixed", lambda i: (".mvhwid", export(i)) if i % 2 else (".report.json", report(i))),
                   ("reports", lambda i: (".report.json", report(i)))):
    os.makedirs(os.path.join(root, name))
    for i in range(count):
        extension, data = make(i)
        with open(os.path.join(root, name, "%05d%s" % (i, extension)), "wb") as f:
            f.write(data)
PY

now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
report=""
for set in exports mixed reports; do
  dir=$root/$set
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
  cat_ns=$(median "${cat_times[@]}")
  check_ns=$(median "${check_times[@]}")
  eval "${set}_ns=$check_ns"
  report+=$(awk -v set="$set" -v n="$count" -v c="$cat_ns" -v k="$check_ns" 'BEGIN {
    printf "%-8s cat %7.1f ms   mvhwid-check %7.1f ms %9.0f files/s   ratio %.2f\n", set, c / 1e6, k / 1e6, n / (k / 1e9), k / c
  }')$'\n'
done
report+=$(awk -v e="$exports_ns" -v r="$reports_ns" 'BEGIN { printf "a report costs %.2f of an export", r / e }')

out=$(cat <<REPORT
# mvhwid-check against reading the files

$(date -u +%Y-%m-%d), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), native build (RelWithDebInfo), commit $(git rev-parse --short HEAD). \`scripts/bench-checker.sh\`: $count files per folder (exports; half exports and half reports; reports), \`cat\` of them to /dev/null and \`mvhwid-check\` of the folder, alternating, warm cache, median of $runs runs each; ratio = mvhwid-check / cat.

\`\`\`
$report
\`\`\`
REPORT
)
echo "$out"
echo "$out" > docs/checker-benchmark.md

#!/usr/bin/env bash
# What licences cost: mvhwid_check_licence against mvhwid_compute through the static library, natively
# and under Wine (the C program linked as a vendor's developer links it), with a licence issued by
# mvhwid-licence for each machine's own report; natively also against one ECDSA P-256 verification as
# `openssl speed` measures it in the same run; and `mvhwid-licence issue` over 10,000 exports against
# mvhwid-check over the same folder. Writes docs/licence-benchmark.md.
#     scripts/bench-licence.sh [ROUNDS] [RUNS]   (defaults: 200 calls, median of 5 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-200}
runs=${2:-5}
count=10000
scripts/deps.sh

cmake --preset native >/dev/null
cmake --build --preset native --target mvhwid mvhwid-check mvhwid-licence licence_bench >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows --target mvhwid mvhwid_static >/dev/null
work=$PWD/build/native/bench-licence
rm -rf "$work"
mkdir -p "$work"
native=$PWD/build/native
licence_tool=$native/licence_tool/mvhwid-licence
"$licence_tool" keygen --out "$work/bench" >/dev/null

# One licence per machine, issued from that machine's report: tolerant where it reads its board's UUID.
issue() {  # REPORT OUT
  local match=exact
  grep -q '"SYSUUID": {[^}]*"read"' <(tr -d '\n' < "$1") && match=tolerant
  "$licence_tool" issue --key "$work/bench.key" --from "$1" --match "$match" --out "$2" \
    --product "Nexolink J2534 PassThru" --customer Bench --email bench@example.com >/dev/null
}
"$native/console/mvhwid" report --out "$work/native.report.json"
issue "$work/native.report.json" "$work/native.mvlicence"
native_line=$("$native/bench/licence_bench" "$work/native.mvlicence" "$work/bench.pub" "$rounds")
# One verification as OpenSSL itself does it, on this machine in this run.
verify_per_second=$(openssl speed -seconds 2 ecdsap256 2>/dev/null | awk '/ecdsa \(nistp256\)/ { print $NF }')
native_ratios=$(awk -v line="$native_line" -v per="$verify_per_second" 'BEGIN {
  split(line, f, " +"); compute = f[2]; check = f[5]; verify = 1e6 / per
  printf "openssl speed: one verification %.1f us\ncheck / compute %.2f; check / (compute + one verification) %.2f (goal <= 1.5)",
         verify, check / compute, check / (compute + verify)
}')

windows=$PWD/build/windows
export HWID_WINEPREFIX=$work/wineprefix
x86_64-w64-mingw32-gcc -O2 -DMVHWID_STATIC -Ilibrary bench/licence_bench.c "$windows/library/libmvhwid.a" \
  -ladvapi32 -o "$work/licence_bench.exe"
cmake/wine-run.sh "$windows/console/mvhwid.exe" report --out "Z:${work//\//\\}\\wine.report.json" >/dev/null 2>&1
issue "$work/wine.report.json" "$work/wine.mvlicence"
wine_line=$(cmake/wine-run.sh "$work/licence_bench.exe" "Z:${work//\//\\}\\wine.mvlicence" \
  "Z:${work//\//\\}\\bench.pub" "$rounds" 2>/dev/null | tr -d '\r')
WINEPREFIX=$HWID_WINEPREFIX wineserver -k 2>/dev/null || true

# 10,000 exports, as in the checker's benchmark.
python3 - "$work/exports" "$count" <<'PY'
import hashlib, os, sys
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder)
for i in range(count):
    lines = ["Format=MVX-HWID-1", "Product=Nexolink J2534 PassThru", "Name=Customer %d" % i,
             "Email=c%d@example.com" % i, "Phone=+49 30 %07d" % i, "HWID=" + hashlib.sha256(str(i).encode()).hexdigest(),
             "Windows=Windows 10.0 build 19045", "Created=2026-12-07T12:08:40Z"]
    with open("%s/%05d.mvhwid" % (folder, i), "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode())
PY
now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
check_times=()
issue_times=()
for _ in $(seq "$runs"); do
  rm -rf "$work/licences" "$work/folder.ledger"
  mkdir "$work/licences"
  # A fresh ledger each run: with the last run's, every file would be handled already.
  "$licence_tool" ledger new --key "$work/bench.key" --ledger "$work/folder.ledger" >/dev/null
  t0=$(now); "$native/checker/mvhwid-check" "$work/exports" >/dev/null || true; t1=$(now)
  "$licence_tool" issue --key "$work/bench.key" --ledger "$work/folder.ledger" --from "$work/exports" \
    --out-dir "$work/licences" >/dev/null; t2=$(now)
  check_times+=($((t1 - t0)))
  issue_times+=($((t2 - t1)))
done
folder_line=$(awk -v c="$(median "${check_times[@]}")" -v i="$(median "${issue_times[@]}")" -v n="$count" 'BEGIN {
  printf "mvhwid-check %8.1f ms   mvhwid-licence issue %8.1f ms (%.0f licences/s)   ratio %.1f", c / 1e6, i / 1e6, n / (i / 1e9), i / c
}')

out=$(cat <<REPORT
# What licences cost

$(date -u +%Y-%m-%d), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), commit $(git rev-parse --short HEAD). \`scripts/bench-licence.sh\`: $rounds calls each through the static library (\`bench/licence_bench.c\`, linked as a vendor's developer links it), with a licence issued for the machine's own report (tolerant where the machine reads its board's UUID, else exact); natively, one ECDSA P-256 verification as \`openssl speed ecdsap256\` measures it in the same run; then $count exports, median of $runs runs.

\`\`\`
natively    $native_line
            $native_ratios
under Wine  $wine_line (goal <= 2)
$count exports: $folder_line
\`\`\`
REPORT
)
echo "$out"
echo "$out" > docs/licence-benchmark.md

#!/usr/bin/env bash
# The desk's ledger at a busy desk's year: 100,000 records (licences of 2,000 customers and the files
# they came from). Times, natively and under Wine, `list` with a filter, `issue` of one new file and
# `renew --dry-run` of one customer, against Python's json module reading the same lines in the same run.
# Medians of RUNS runs. Prints the results and writes them to docs/ledger-benchmark.md.
#   scripts/bench-ledger.sh [RUNS]      (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
records=100000

[ -f build/native/CMakeCache.txt ] || cmake --preset native >/dev/null
cmake --build build/native --target mvhwid-licence >/dev/null
[ -f build/windows/CMakeCache.txt ] || cmake --preset windows >/dev/null
cmake --build build/windows --target mvhwid-licence >/dev/null
native=$PWD/build/native/licence_tool/mvhwid-licence
windows=$PWD/build/windows/licence_tool/mvhwid-licence.exe

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$native" keygen --out vendor >/dev/null
# Half licences, half received files, chained as the tool chains them; licence files are not made (list
# asks only for those it shows).
python3 - "$records" <<'PY'
import hashlib, json, sys
records = int(sys.argv[1])
with open("vendor.ledger", "rb") as f:
    previous = hashlib.sha256(f.read().rstrip(b"\n")).hexdigest()
out = open("vendor.ledger", "a", encoding="utf-8", newline="\n")
for i in range(records // 2):
    customer = "Werkstatt %04d M\u00fcller" % (i % 2000)
    hwid = hashlib.sha256(b"pc %d" % i).hexdigest()
    source = hashlib.sha256(b"file %d" % i).hexdigest()
    identity = hashlib.sha256(b"licence %d" % i).hexdigest()
    for record in (
        {"record": "licence", "identity": identity, "file": "/desk/licences/pc-%d.mvlicence" % i,
         "product": "Nexolink J2534 PassThru", "customer": customer, "email": "it%04d@example.com" % (i % 2000),
         "computer": "PC-%d" % i, "hwid": hwid, "match": "exact", "guid": "", "sysuuid": "", "cpu": "",
         "features": ["flash"], "issued": "2026-12-07T12:08:40Z", "expires": "2027-%02d-28" % (i % 12 + 1),
         "test": False, "from": [{"name": "mailbox/pc-%d.mvhwid" % i, "sha256": source}]},
        {"record": "received", "name": "mailbox/pc-%d.mvhwid" % i, "sha256": source, "licence": identity,
         "refusal": ""}):
        record["prev"] = previous
        line = json.dumps(record, ensure_ascii=False, separators=(",", ":"))
        out.write(line + "\n")
        previous = hashlib.sha256(line.encode()).hexdigest()
PY
printf 'Format=MVX-HWID-1\r\nProduct=Nexolink J2534 PassThru\r\nName=New Customer\r\nEmail=new@example.com\r\nPhone=\r\nHWID=%s\r\nWindows=Windows 10.0 build 19045\r\nCreated=2026-12-07T12:08:40Z\r\n' \
  "$(printf 'new' | sha256sum | cut -d' ' -f1)" >new.mvhwid
cat >read.py <<'PY'
import json
with open("vendor.ledger", encoding="utf-8") as f:
    for line in f:
        json.loads(line)
PY

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
wine "$windows" --version >/dev/null 2>&1
now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
# time_ms COMMAND...: the median of RUNS runs, in ms; a run that writes gets a fresh copy of the ledger.
time_ms() {
  local times=() start
  for _ in $(seq "$runs"); do
    cp vendor.ledger.orig vendor.ledger
    rm -f new_*.mvlicence
    start=$(now)
    "$@" >/dev/null 2>&1 || true
    times+=($(($(now) - start)))
  done
  echo $(($(median "${times[@]}") / 1000000))
}
cp vendor.ledger vendor.ledger.orig
size=$(stat -c %s vendor.ledger)
python_ms=$(time_ms python3 read.py)
rows=""
for side in native wine; do
  if [ $side = native ]; then tool=("$native"); else tool=(wine "$windows"); fi
  list_ms=$(time_ms "${tool[@]}" list --key vendor.key --customer "werkstatt 0042")
  issue_ms=$(time_ms "${tool[@]}" issue --key vendor.key --from new.mvhwid)
  renew_ms=$(time_ms "${tool[@]}" renew --key vendor.key --customer it0042@example.com --expires never --dry-run)
  rows+="| $side | $list_ms | $issue_ms | $renew_ms | $(awk -v l="$list_ms" -v p="$python_ms" 'BEGIN { printf "%.2f", l / p }') |"$'\n'
done
wineserver -k 2>/dev/null || true
cd - >/dev/null

report="# The desk's ledger: benchmark

$(date -u +%Y-%m-%d), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(wine --version 2>/dev/null), commit $(git rev-parse --short HEAD). \`scripts/bench-ledger.sh\`: a ledger of $records records ($((size / 1000000)) MB: licences of 2,000 customers and the received files they came from), medians of $runs runs, each program started anew. Python's \`json\` reading every line of the same ledger: **$python_ms ms**. Every command reads and checks the whole ledger (each line's JSON and the SHA-256 chain) before it does anything; the last column is \`list\` over Python's reading (goal: at most 1).

| | list --customer (ms) | issue of one new file (ms) | renew --dry-run of one customer (ms) | list / Python json |
|---|---|---|---|---|
$rows"
echo "$report"
echo "$report" >docs/ledger-benchmark.md

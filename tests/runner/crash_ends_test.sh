#!/usr/bin/env bash
# A program that crashes under the Wine runner ends at once with a failure, with or without a window,
# so that its test fails by name instead of holding up the run. crash_ends_test.sh RUNNER PROBE
set -uo pipefail
runner=$1
probe=$2
# A crash ends in well under a second once the prefix exists; a debugger or its question never does.
limit=20
log=$(mktemp)
trap 'rm -f "$log"' EXIT

if ! "$runner" "$probe"; then
  echo "the probe does not run"
  exit 1
fi
failed=0
for mode in crash crash-with-window; do
  start=$(date +%s%N)
  # Into a file: a debugger that the crash starts would hold a pipe open after the probe has gone.
  timeout --kill-after=5 "$limit" "$runner" "$probe" "$mode" >"$log" 2>&1
  status=$?
  elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
  cat "$log"
  echo "$mode: exit $status after $elapsed_ms ms"
  case $status in
    5) ;;  # 0xC0000005, the access violation, of which the shell sees the low byte
    124 | 137)
      echo "FAIL: $mode: still running after $limit s: a debugger or its question is waiting"
      failed=1 ;;
    *)
      echo "FAIL: $mode: exit $status, not the access violation's 5"
      failed=1 ;;
  esac
done
exit $failed

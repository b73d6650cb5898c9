#!/usr/bin/env bash
# A Windows program that never ends fails its test by name at that test's time limit, and its world (the
# program, the Wine server and the virtual screen) is stopped right after: a hung test holds up neither
# the run nor the machine. Runs a ctest of its own over one such test. hang_ends_test.sh RUNNER PROGRAM
set -uo pipefail
runner=$1
program=$2
limit=10
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/CMakeLists.txt" <<END
cmake_minimum_required(VERSION 3.25)
project(hang NONE)
enable_testing()
add_test(NAME never_ends COMMAND "$runner" "$program")
set_tests_properties(never_ends PROPERTIES TIMEOUT $limit
  ENVIRONMENT "HWID_WINE_WORLD=$work/world;HWID_WINE_TEMPLATE=${HWID_WINE_TEMPLATE:-}")
END
cmake -S "$work" -B "$work/build" >/dev/null || exit 1
start=$SECONDS
ctest --test-dir "$work/build" >"$work/ctest.log" 2>&1
status=$?
elapsed=$((SECONDS - start))
cat "$work/ctest.log"
failed=0
if [ "$status" -eq 0 ] || ! grep -q 'never_ends .*Timeout' "$work/ctest.log"; then
  echo "FAIL: the test of a program that never ends did not fail at its time limit"
  failed=1
fi
if [ "$elapsed" -gt $((limit + 10)) ]; then
  echo "FAIL: ctest took $elapsed s over a limit of $limit s"
  failed=1
fi

# world_processes: what still runs with the world's prefix, the screen included.
world_processes() {
  grep -l -s -z "^WINEPREFIX=$work/world/prefix\$" /proc/[0-9]*/environ | cut -d/ -f3
  local screen
  screen=$(cat "$work/world/screen.pid" 2>/dev/null) && [ -e "/proc/$screen" ] && echo "$screen"
}
for _ in $(seq 50); do
  [ -z "$(world_processes)" ] && break
  sleep 0.2
done
left=$(world_processes)
if [ -n "$left" ]; then
  echo "FAIL: 10 s after the time limit the world still runs:"
  for pid in $left; do echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"; done
  failed=1
fi
[ "$failed" -ne 0 ] || echo "failed by its name after $elapsed s, and its world stopped"
exit $failed

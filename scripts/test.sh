#!/usr/bin/env bash
# Runs every test: the portable core natively under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, the Windows build under Wine, each test in a world of its own (a prefix copied from one
# booted per run, and its own virtual screen), and of the 32-bit Windows build only the checks of its
# shipped files. The Windows tests mostly wait on Wine, so they run side by side with each other and,
# once the Windows build is done, beside the rest, which yields the processor to them.
# Ends with one line per stage and its time.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -a stage_lines=()
run_start=$SECONDS
# stage NAME COMMAND...: runs COMMAND as one stage of the run and notes its time.
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  stage_lines+=("$(printf '%-34s %5d s' "$name" $((SECONDS - start)))")
}
# Below the Windows tests: a build or a check that takes a core from Wine slows the run more than it gains.
below() { nice -n 10 "$@"; }

stage "dependencies" scripts/deps.sh
mkdir -p build
# Each configure step keeps one core busy at most: side by side they take both.
configure() {
  local preset pids=() status=0
  for preset in native-asan windows windows-x86; do
    cmake --preset "$preset" >"build/configure-$preset.log" 2>&1 &
    pids+=($!)
  done
  for preset in native-asan windows windows-x86; do
    if ! wait "${pids[0]}"; then
      cat "build/configure-$preset.log"
      status=1
    fi
    pids=("${pids[@]:1}")
  done
  return $status
}
stage "configure (3 builds)" configure
stage "windows build" cmake --build --preset windows

# The Windows tests in the background, their output kept until the end, so that it reads in one piece.
wine_log=build/windows/windows-tests.log
wine_status=build/windows/windows-tests.status
rm -f "$wine_status"
# A process group of its own (set -m), so that a failed stage ends the Windows tests with it.
set -m
(
  set +e
  start=$SECONDS
  ctest --preset windows >"$wine_log" 2>&1 </dev/null
  echo "$? $((SECONDS - start))" >"$wine_status"
) &
wine_job=$!
set +m
trap 'kill -- -$wine_job 2>/dev/null || true' EXIT
stage "native-asan build" below cmake --build --preset native-asan
stage "native-asan tests" below ctest --preset native-asan
# The 32-bit programs and library: built with the same warnings as errors, never run here; its
# shipped files and zip get the host-side checks (imports, hardening, stripped, i386 throughout).
stage "windows-x86 build" below cmake --build --preset windows-x86
stage "windows-x86 shipped-file checks" below ctest --preset windows-x86
stage "lint" below scripts/lint.sh build/native-asan build/windows

wait_start=$SECONDS
wait "$wine_job" || true
trap - EXIT
cat "$wine_log"
read -r wine_exit wine_seconds <"$wine_status"
# A failed run shows what the worlds' Wine servers said, should one have ended a client.
if [ "$wine_exit" -ne 0 ]; then
  for log in build/windows/wine/*/server.log; do
    if [ -s "$log" ]; then
      echo "== $log:"
      tail -n 20 "$log"
    fi
  done
fi
stage_lines+=("$(printf '%-34s %5d s  (beside the stages from native-asan build on; waited %d s for it)' \
  "windows tests under Wine" "$wine_seconds" $((SECONDS - wait_start)))")
stage_lines+=("$(printf '%-34s %5d s' "total" $((SECONDS - run_start)))")
echo
echo "stage times:"
printf '  %s\n' "${stage_lines[@]}"
exit "$wine_exit"

#!/usr/bin/env bash
# Start-up time of MorvaneHwidTool.exe against a bare Win32 window program built the same way: the
# median time from process start to a visible window under Wine on a virtual screen, and both sizes.
#   scripts/bench-window.sh [RUNS] [BUILD_DIR]      (defaults: 15, build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
build=$(realpath -m "${2:-build/windows}")

[ -f "$build/CMakeCache.txt" ] || cmake --preset windows -B "$build"
cmake --build "$build" --target MorvaneHwidTool bare_window app_window_probe
tool=$build/app/MorvaneHwidTool.exe
bare=$build/tests/app/bare_window.exe

export WINEPREFIX=$build/wineprefix
# A wineserver left from another X session would put the windows on a screen that is gone.
wineserver -k 2>/dev/null || true
xvfb-run -a -s "-screen 0 1024x768x24" bash -c \
  'cmake/wine-run.sh "$1" bench "$2" "$3" "$4"; status=$?; wineserver -k 2>/dev/null; exit $status' \
  _ "$build/tests/app/app_window_probe.exe" "$tool" "$bare" "$runs"
printf 'exe size:\n  tool  %8d bytes\n  bare  %8d bytes\n' "$(stat -c %s "$tool")" "$(stat -c %s "$bare")"

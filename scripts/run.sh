#!/usr/bin/env bash
# Builds MorvaneHwidTool.exe and starts it under Wine, in a prefix inside the build tree (never ~/.wine).
# With a display the window opens there. Without one it runs on a virtual screen: the HWID the window
# shows is printed, a screenshot saved, and the window closed.
# HWID_BUILD_DIR picks another build folder than the preset's build/windows.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=$(realpath -m "${HWID_BUILD_DIR:-build/windows}")
if [ "$build" = "$PWD/build/windows" ]; then
  cmake --preset windows
  cmake --build --preset windows --target MorvaneHwidTool
else
  cmake --preset windows -B "$build"
  cmake --build "$build" --target MorvaneHwidTool
fi
exe=$build/app/MorvaneHwidTool.exe

if [ -n "${DISPLAY:-}" ]; then
  exec cmake/wine-run.sh "$exe"
fi

cmake --build "$build" --target app_window_probe
export WINEPREFIX=$build/wineprefix
# A wineserver left from another X session would put the window on a screen that is gone.
wineserver -k 2>/dev/null || true
shot=$build/main-window.png
xvfb-run -a -s "-screen 0 1024x768x24" bash -c \
  'cmake/wine-run.sh "$1" show "$2" "$3"; status=$?; wineserver -k 2>/dev/null; exit $status' \
  _ "$build/tests/app/app_window_probe.exe" "$exe" "${shot%.png}.bmp"
convert "${shot%.png}.bmp" "$shot" && rm -f "${shot%.png}.bmp"
echo "Screenshot: $shot"

#!/usr/bin/env bash
# Runs every test: the portable core natively under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, then the Windows build under Wine, in a new throwaway prefix, on a virtual screen; of
# the 32-bit Windows build only the checks of its shipped files run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

cmake --preset native-asan
cmake --build --preset native-asan
ctest --preset native-asan

cmake --preset windows
cmake --build --preset windows
# The 32-bit program and its tests: built with the same warnings as errors, never run here; its
# shipped files and zip get the host-side checks (imports, hardening, stripped, i386 throughout).
cmake --preset windows-x86
cmake --build --preset windows-x86
ctest --preset windows-x86
scripts/lint.sh build/native-asan build/windows
prefix=$PWD/build/windows/wineprefix
if [ -d "$prefix" ]; then WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; fi
rm -rf "$prefix" "$prefix.lock"
xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset windows

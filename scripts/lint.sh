#!/usr/bin/env bash
# Checks the code against .clang-format and .clang-tidy. Needs configured builds for clang-tidy's
# compile commands: scripts/lint.sh [NATIVE_BUILD_DIR [WINDOWS_BUILD_DIR]]
# (default build/native-asan; the Windows layer is checked when a Windows build dir is given)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native-asan}

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

# clang-tidy reads the native compile commands: the portable code and its Linux providers.
mapfile -t units < <(git ls-files 'text/*.cpp' 'fingerprint/*.cpp' 'mvhwid_file/*.cpp' 'received/*.cpp' 'export/*.cpp' 'files/*.cpp' 'checker/*.cpp' 'machine_report/*.cpp' 'collect_record/*.cpp' 'console/*.cpp' 'library/*.cpp' 'licence/*.cpp' 'licence_home/*.cpp' 'ledger/*.cpp' 'licence_tool/*.cpp' | grep -v '_win\.cpp$')
# clang-tidy 22 matches its checks against our own code only, not the system headers' (the standard
# library, nlohmann, Win32), which takes less than half the time of Debian's default clang-tidy 14.
# tidy FILE...: clang-tidy over the files, one per core at a time; fails if any file fails.
tidy() {
  printf '%s\0' "$@" | xargs -0 -n 1 -P "$(nproc)" clang-tidy-22 --quiet "${tidy_args[@]}" 2>&1 |
    { grep -v -E '^([0-9]+ warnings? generated\.|\[[0-9]+/[0-9]+\] .*Processing file .*)$' || true; }
  test "${PIPESTATUS[1]}" -eq 0
}
# Clang 22 sees libstdc++ 12's std::stable_sort call a function that C++17 deprecated; the builds
# themselves report deprecated calls in our code (-Wall -Werror in each of them).
common_args=(--extra-arg=-Wno-deprecated-declarations)
tidy_args=(-p "$build" "${common_args[@]}")
tidy "${units[@]}"

windows=${2:-}
if [ -n "$windows" ]; then
  # Clang reads mingw-w64's compile commands with the target and GCC's C++ headers named for it.
  cxx=$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++ | head -n 1)
  mapfile -t winunits < <(git ls-files '*_win.cpp')
  tidy_args=(-p "$windows" "${common_args[@]}" --extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-isystem"$cxx"
    --extra-arg=-isystem"$cxx/x86_64-w64-mingw32")
  tidy "${winunits[@]}"
  units+=("${winunits[@]}")
fi
echo "lint: ${#sources[@]} files formatted, ${#units[@]} files tidy"

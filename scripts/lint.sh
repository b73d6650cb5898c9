#!/usr/bin/env bash
# Checks the code against .clang-format and .clang-tidy. Needs a configured build for clang-tidy's
# compile commands: scripts/lint.sh [BUILD_DIR]   (default build/native-asan)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native-asan}

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

# clang-tidy reads the native compile commands: the portable code and its Linux providers.
mapfile -t units < <(git ls-files 'fingerprint/*.cpp' 'export/*.cpp' | grep -v '_win\.cpp$')
clang-tidy -p "$build" --quiet "${units[@]}" 2>&1 | { grep -v -E '^[0-9]+ warnings? generated\.$' || true; }
test "${PIPESTATUS[0]}" -eq 0
echo "lint: ${#sources[@]} files formatted, ${#units[@]} files tidy"

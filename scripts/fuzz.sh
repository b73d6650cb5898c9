#!/usr/bin/env bash
# Fuzzes one target for a while: scripts/fuzz.sh TARGET [SECONDS]   (targets: ls fuzz/*_fuzz.cpp)
# New inputs go to build/fuzz/corpus/TARGET; the seeds in fuzz/corpus/TARGET are read, never written.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh TARGET [SECONDS]}
seconds=${2:-600}
scripts/deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${target}_fuzz"
work=build/fuzz/corpus/$target
mkdir -p "$work" build/fuzz/artifacts
exec "build/fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix=build/fuzz/artifacts/ "$work" "fuzz/corpus/$target"

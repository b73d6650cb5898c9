#!/usr/bin/env bash
# The library's C caller natively: the HWID's shape, then the version. check_probe.sh PROBE VERSION
set -euo pipefail
out=$("$1")
mapfile -t lines <<<"$out"
if [ ${#lines[@]} -eq 2 ] && [[ ${lines[0]} =~ ^[0-9a-f]{64}$ ]] && [ "${lines[1]}" = "$2" ]; then
  echo "ok: ${lines[0]} ${lines[1]}"
else
  echo "unexpected output: $out"
  exit 1
fi

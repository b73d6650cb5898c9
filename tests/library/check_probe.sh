#!/usr/bin/env bash
# The library's C caller: the HWID's shape, then the version. check_probe.sh VERSION COMMAND...
set -euo pipefail
version=$1
shift
# A Windows console program under Wine ends its lines with CR LF.
status=0
out=$("$@" | tr -d '\r') || status=$?
mapfile -t lines <<<"$out"
if [ $status -eq 0 ] && [ ${#lines[@]} -eq 2 ] && [[ ${lines[0]} =~ ^[0-9a-f]{64}$ ]] && [ "${lines[1]}" = "$version" ]; then
  echo "ok: ${lines[0]} ${lines[1]}"
else
  echo "unexpected answer (exit $status): $out"
  exit 1
fi

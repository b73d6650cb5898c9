#!/usr/bin/env bash
# Runs a Windows program under Wine in a throwaway prefix, never the user's own ~/.wine.
# HWID_WINEPREFIX names the prefix; by default it lies in the build tree beside the program.
set -euo pipefail

prefix=${HWID_WINEPREFIX:-}
if [ -z "$prefix" ]; then
  dir=$(cd "$(dirname "$1")" && pwd)
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ "$dir" != / ] || dir=$(cd "$(dirname "$1")" && pwd)
  prefix=$dir/wineprefix
fi
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

mkdir -p "$prefix"
{
  flock 9
  if [ ! -f "$prefix/.ready" ]; then
    wineboot --init >/dev/null 2>&1
    wineserver --wait
    touch "$prefix/.ready"
  fi
} 9>"$prefix.lock"

exec wine "$@"

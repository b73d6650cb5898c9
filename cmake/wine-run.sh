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
  # A crashing program must end at once, so that its test fails by name. By default Wine starts winedbg,
  # which waits; with Auto 0 it first asks in a message box, on which any program with user32 waits.
  # An empty Debugger with Auto 1 starts nothing and asks nothing. Older prefixes are given it too.
  if [ ! -f "$prefix/.no-crash-debugger" ]; then
    aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
    wine reg add "$aedebug" /v Debugger /t REG_SZ /d "" /f >/dev/null 2>&1
    wine reg add "$aedebug" /v Auto /t REG_SZ /d 1 /f >/dev/null 2>&1
    wineserver --wait
    touch "$prefix/.no-crash-debugger"
  fi
} 9>"$prefix.lock"

exec wine "$@"

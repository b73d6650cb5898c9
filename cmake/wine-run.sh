#!/usr/bin/env bash
# Runs a Windows program under Wine in a throwaway prefix, never the user's own ~/.wine.
# - Under ctest, HWID_WINE_WORLD is the test's own world (cmake/wine-prefix.sh): its prefix is a copy of
#   the run's booted template (HWID_WINE_TEMPLATE), and its programs get the world's own virtual screen.
# - HWID_WINEPREFIX names another prefix, a test's second "PC": copied from the template too, where
#   there is one, and stopped with the world.
# - Elsewhere (scripts/run.sh, the benchmarks) the prefix lies in the build tree beside the program, is
#   booted on first use, and the caller's DISPLAY is used.
# A test starts its programs through here hundreds of times, so the way through for a prefix and a world
# that are ready already starts no process but Wine's own.
set -euo pipefail
here=${BASH_SOURCE[0]%/*}
[ "$here" != "${BASH_SOURCE[0]}" ] || here=.
[ "${here:0:1}" = / ] || here=$(cd "$here" && pwd)
# shellcheck source=wine-prefix.sh
source "$here/wine-prefix.sh"

world=${HWID_WINE_WORLD:-}
prefix=${HWID_WINEPREFIX:-}
if [ -z "$prefix" ] && [ -n "$world" ]; then
  prefix=$world/prefix
elif [ -z "$prefix" ]; then
  dir=$(cd "$(dirname "$1")" && pwd)
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ "$dir" != / ] || dir=$(cd "$(dirname "$1")" && pwd)
  prefix=$dir/wineprefix
fi
template=${HWID_WINE_TEMPLATE:-}
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-$HWID_WINE_DLL_OVERRIDES}

[ -d "$prefix" ] || mkdir -p "$prefix"
[ -z "$world" ] || [ -d "$world" ] || mkdir -p "$world"
# Ready prefixes are never made again: only a new one needs the lock.
if [ ! -f "$prefix/.ready" ] || [ ! -f "$prefix/.no-crash-debugger" ]; then
  {
    flock 9
    if [ ! -f "$prefix/.ready" ]; then
      if [ -n "$template" ] && [ -f "$template/.ready" ]; then
        hwid_clone_prefix "$template" "$prefix"
      else
        hwid_boot_prefix "$prefix"
      fi
      [ -z "$world" ] || echo "$prefix" >>"$world/prefixes"
    elif [ ! -f "$prefix/.no-crash-debugger" ]; then
      # A prefix from before the debugger was turned off is booted again with it off.
      hwid_boot_prefix "$prefix"
    fi
  } 9>"$prefix.lock"
fi
hwid_wine_layout "$prefix"

if [ -n "$world" ]; then
  server=(wineserver)
  if hwid_screen_up "$world" && hwid_keeper_up "$world"; then
    # The world's screen and keeper are up: nothing to start but the server, should it have stopped.
    DISPLAY=${DISPLAY:-$hwid_screen}
    server=(wineserver -p)
  else
    {
      flock 9
      [ -n "${DISPLAY:-}" ] || DISPLAY=$(hwid_start_screen "$world")
      if hwid_keep_world "$world" "$here"; then server=(wineserver -p); fi
    } 9>"$world/lock"
  fi
  export DISPLAY
  # The prefix's Wine server and its system processes, started here on none of the caller's descriptors:
  # started by the program, they would hold the test's pipes open, and ctest would wait for them to end.
  # What the server says (a client it ended for a protocol error) is kept in the world's server.log.
  if "${server[@]}" </dev/null >/dev/null 2>>"$world/server.log"; then
    "${hwid_wine[@]}" cmd /c exit </dev/null >/dev/null 2>&1 || true
    # The server the world's programs run under, so that a program under which it stops is told apart.
    hwid_server_pid "$prefix" >"$prefix.server"
  fi
fi

if [ -z "$world" ]; then
  exec "${hwid_wine[@]}" "$@"
fi
# A program whose Wine server stops under it (a wineserver -k, a signal to the server) ends at once, with
# exit 1 or 0 as the race goes, and says nothing: in a world, whose server only its own test stops, that
# is said, and never passes for a success.
status=0
"${hwid_wine[@]}" "$@" || status=$?
hwid_read_file "$prefix.server" server_pid
# A server that ends its programs is still ending itself when they have gone: a failure waits for it.
if [ -n "$server_pid" ] && { [ "$status" -eq 1 ] || [ "$status" -ge 128 ]; }; then
  for _ in 1 2 3; do kill -0 "$server_pid" 2>/dev/null && sleep 0.1; done
fi
if [ -n "$server_pid" ] && ! kill -0 "$server_pid" 2>/dev/null; then
  echo "wine-run.sh: the Wine server of $prefix stopped while ${1##*[/\\]} ran (exit $status)" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"

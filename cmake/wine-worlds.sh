#!/usr/bin/env bash
# The Windows tests' worlds, as ctest's fixture around them (cmake/wine-prefix.sh):
#   wine-worlds.sh setup ROOT   stops what an earlier run left, empties ROOT and boots ROOT/template once,
#                               the prefix every test's own is copied from
#   wine-worlds.sh stop ROOT    stops every world's Wine servers and screen, should a keeper not have
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=wine-prefix.sh
source "$here/wine-prefix.sh"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-$HWID_WINE_DLL_OVERRIDES}

command=$1
root=$2
stop_all() {
  local world
  for world in "$root"/*/; do
    [ -d "$world" ] && hwid_stop_world "${world%/}"
  done
  if [ -d "$root/template" ]; then WINEPREFIX=$root/template wineserver -k 2>/dev/null || true; fi
}

case $command in
  setup)
    mkdir -p "$root"
    stop_all
    rm -rf "$root"
    mkdir -p "$root"
    start=$(date +%s%N)
    hwid_boot_prefix "$root/template"
    echo "template prefix booted in $(( ($(date +%s%N) - start) / 1000000 )) ms"
    ;;
  stop)
    [ ! -d "$root" ] || stop_all
    ;;
  *)
    echo "usage: wine-worlds.sh setup|stop ROOT" >&2
    exit 2
    ;;
esac

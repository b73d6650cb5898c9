# Sourced by wine-run.sh and wine-worlds.sh: making a Wine prefix, and the per-test worlds the Windows
# tests run in. A world (HWID_WINE_WORLD) is a folder of one test's own: its prefix, the prefixes it makes
# for further "PCs", and its own virtual X screen, so that tests which change the registry, use the
# clipboard or press buttons can run side by side.

# What Wine may not start in our prefixes: its .NET and browser installers, which nothing here needs; its
# menu builder, which would write desktop entries into the user's home at every start of a prefix and
# costs half a second of processor time there; and the drivers for USB, HID and network devices that
# the device host of every prefix would load and run, which nothing of ours asks for.
HWID_WINE_DLL_OVERRIDES='mscoree,mshtml=;winemenubuilder.exe,winebus.sys,wineusb.sys,winehid.sys,hidclass.sys,nsiproxy.sys,ndis.sys=d'

# hwid_wine_layout PREFIX: in the array hwid_wine, the command that starts Wine's loader for the prefix.
# Debian's Wine has no preloader, so nothing holds the addresses Windows needs before its loader runs.
# That loader (/usr/lib/wine/wine64) is linked at 0x7d000000, and the kernel starts its program break at
# a random place up to 1 GB above it. The heap is 132 KB when Wine maps Windows' shared user data at
# 0x7ffe0000, and about once in 8,000 starts it lies over that page: the program exits 1 before any of its
# code runs, and Wine says why only in an "err:" line, which WINEDEBUG=-all hides (a run of the Windows
# tests starts some 1,600 programs). Started without address randomisation, the break lies just above the
# loader, far below that page. A machine that refuses the personality (a container's system-call filter)
# runs Wine as it is. Asked once, kept in the prefix.
hwid_wine_layout() {
  local layout
  hwid_read_file "$1/.layout" layout
  if [ -z "$layout" ]; then
    if setarch -R true 2>/dev/null; then layout=fixed; else layout=random; fi
    echo "$layout" >"$1/.layout"
  fi
  hwid_wine=(wine)
  [ "$layout" != fixed ] || hwid_wine=(setarch -R wine)
}

# hwid_boot_prefix PREFIX: a new prefix, booted, with Wine's crash debugger turned off.
hwid_boot_prefix() {
  mkdir -p "$1"
  hwid_wine_layout "$1"
  # fd 9 is the caller's lock: a Wine server started here must not hold it.
  WINEPREFIX=$1 "${hwid_wine[@]}" wineboot --init >/dev/null 2>&1 9>&-
  WINEPREFIX=$1 wineserver --wait 9>&-
  # A crashing program must end at once, so that its test fails by name. By default Wine starts winedbg,
  # which waits; with Auto 0 it first asks in a message box, on which any program with user32 waits.
  # An empty Debugger with Auto 1 starts nothing and asks nothing.
  local aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
  WINEPREFIX=$1 "${hwid_wine[@]}" reg add "$aedebug" /v Debugger /t REG_SZ /d "" /f >/dev/null 2>&1 9>&-
  WINEPREFIX=$1 "${hwid_wine[@]}" reg add "$aedebug" /v Auto /t REG_SZ /d 1 /f >/dev/null 2>&1 9>&-
  WINEPREFIX=$1 wineserver --wait 9>&-
  touch "$1/.no-crash-debugger" "$1/.ready"
}

# hwid_clone_prefix TEMPLATE PREFIX: a copy of a booted, stopped prefix, ready in a fraction of a second
# where booting takes ten. Wine's own DLLs and programs (700 MB) are hard links to the template's, which
# nothing writes to; everything else is a file of the copy's own. The registry above all: the Wine server
# rewrites a hive that has more than one link in place, which would reach every copy.
# The copy is made beside the prefix and moved into place whole: a program that finds .ready in a prefix
# (cmake/wine-run.sh looks without the lock) never finds a copy still in the making.
hwid_clone_prefix() {
  local template=$1 prefix=$2 staging=$2.copying
  rm -rf "$staging"
  cp -a -l "$template" "$staging"
  # Not ready until no file it may write is shared any more.
  rm "$staging/.ready"
  (cd "$template" && find . -type f ! -name .ready ! \( -path './drive_c/windows/*' -size +64k \) -print0) |
    (cd "$template" && xargs -0 cp -a --parents --remove-destination -t "$staging")
  touch "$staging/.ready"
  rm -rf "$prefix"
  mv "$staging" "$prefix"
}

# hwid_read_file FILE NAME: FILE's first line into the variable NAME, empty where there is no such file;
# no process started, since wine-run.sh asks on every program's start.
hwid_read_file() {
  printf -v "$2" '%s' ''
  [ -f "$1" ] || return 0
  read -r "${2?}" <"$1" || true
}

# hwid_screen_up WORLD: true while the world's virtual screen runs; its DISPLAY is then in hwid_screen.
hwid_screen_up() {
  local pid
  hwid_read_file "$1/screen" hwid_screen
  hwid_read_file "$1/screen.pid" pid
  [ -n "$hwid_screen" ] && [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}

# hwid_keeper_up WORLD: true while the world's keeper (hwid_keep_world) waits for its test.
hwid_keeper_up() {
  local pid
  hwid_read_file "$1/keeper.pid" pid
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}

# hwid_start_screen WORLD: the world's own virtual screen, started once and kept until the world is
# stopped; prints its DISPLAY. The server picks a free display number itself.
hwid_start_screen() {
  local world=$1 pid
  if hwid_screen_up "$world"; then
    echo "$hwid_screen"
    return
  fi
  rm -f "$world/screen"
  # Its own session and no descriptor of ours: a test's time limit or pipes must not wait on it.
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$world/screen.number" </dev/null \
    >/dev/null 2>"$world/screen.log" 9>&- &
  pid=$!
  echo "$pid" >"$world/screen.pid"
  for _ in $(seq 200); do
    if [ -s "$world/screen.number" ]; then
      echo ":$(tr -d '\n' <"$world/screen.number")" >"$world/screen"
      cat "$world/screen"
      return
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "wine-run.sh: the virtual screen did not start: $(cat "$world/screen.log")" >&2
  return 1
}

# hwid_test_process: the test that ctest runs, as the ancestor of this shell whose parent is ctest; nothing
# where ctest runs none.
hwid_test_process() {
  local pid=$$ parent
  while [ "$pid" -gt 1 ]; do
    parent=$(awk '/^PPid:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || return 0
    [ -n "$parent" ] || return 0
    if [ "$(cat "/proc/$parent/comm" 2>/dev/null)" = ctest ]; then
      echo "$pid"
      return 0
    fi
    pid=$parent
  done
}

# hwid_keep_world WORLD HERE: while the world's test runs, its Wine servers stay up between programs (a
# server that stops and starts again costs a second, and one started by a program holds its pipes); once
# the test has ended, however it ended, a keeper stops the world. Succeeds where there is such a test.
hwid_keep_world() {
  local world=$1 here=$2 test
  if hwid_keeper_up "$world"; then
    return 0
  fi
  test=$(hwid_test_process)
  [ -n "$test" ] || return 1
  # Started from a subshell that ends at once: no longer the test's descendant, so that ctest, which ends
  # a test's whole tree at its time limit, leaves the keeper to clean up after it.
  (
    setsid bash -c 'tail --pid="$1" -f /dev/null; source "$2/wine-prefix.sh"; hwid_stop_world "$3"' \
      keeper "$test" "$here" "$world" </dev/null >/dev/null 2>&1 9>&- &
    echo $! >"$world/keeper.pid"
  )
}

# hwid_server_pid PREFIX: the process id of the Wine server that serves the prefix, by the lock it holds on
# its server folder; nothing where none runs. Wine names that folder by the prefix's device and inode, in
# a folder of /tmp that Debian's Wine names in the prefix's file "wineserver", elsewhere /tmp/.wine-UID.
hwid_server_pid() {
  local ids base lock
  ids=$(stat -c '%d %i' "$1" 2>/dev/null) || return 0
  hwid_read_file "$1/wineserver" base
  [ -n "$base" ] || base=.wine-$(id -u)
  # shellcheck disable=SC2086 # two numbers
  lock=/tmp/$base/server-$(printf '%x-%x' $ids)/lock
  [ -e "$lock" ] || return 0
  awk -v inode=":$(stat -c %i "$lock")" '$6 ~ inode "$" { print $5; exit }' /proc/locks
}

# hwid_stop_world WORLD: ends every Wine server of the world's prefixes and its screen.
hwid_stop_world() {
  local world=$1 prefix pid
  if [ -f "$world/prefixes" ]; then
    while read -r prefix; do
      [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    done <"$world/prefixes"
  fi
  # The test's keeper and the run's last fixture may stop a world at once: the one that finds the screen's
  # pid file gone has nothing left to do.
  if pid=$(cat "$world/screen.pid" 2>/dev/null); then
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] && kill "$pid" 2>/dev/null || true
    rm -f "$world/screen.pid" "$world/screen"
  fi
}

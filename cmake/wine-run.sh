#!/usr/bin/env bash
# Runs one Windows program of the test build under wine64 and returns its exit code.
#
# Wine's helper processes inherit the streams of whoever starts them, so the prefix is
# created once under a lock with its streams on /dev/null, one wineserver is kept alive,
# and the program's own output goes through a temp file that is streamed until it exits.
# A crash must fail: winedbg is disabled (exit code then non-zero) and the crash dialog
# is switched off so nothing waits for a click under Xvfb.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
wine=/usr/lib/wine/wine64
export WINEPREFIX=${KLCX_WINEPREFIX:-$root/build/wineprefix}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
# DirectSound plays into ALSA's null device: no sound card needed.
export ALSA_CONFIG_PATH=${ALSA_CONFIG_PATH:-$here/alsa-null.conf}

[ $# -ge 1 ] || { echo "usage: wine-run.sh --prepare | program.exe [args...]" >&2; exit 2; }

mkdir -p "$(dirname "$WINEPREFIX")"
lock="$WINEPREFIX.lock"
# The number of the private Xvfb display that the programs run on.
display_file="$WINEPREFIX.display"

. "$here/private-xvfb.sh"

# One Xvfb for all the programs of a test run; its number is kept next to the prefix.
start_xvfb() {
  local n
  if ! { n=$(cat "$display_file" 2>/dev/null) && display_answers "$n"; }; then
    rm -f "$display_file"
    start_private_xvfb "$WINEPREFIX.xvfb.log" || return 1
    n=$xvfb_display
    echo "$n" >"$display_file"
  fi
  export DISPLAY=:$n
}

prepare() {
  start_xvfb || return 1
  if [ ! -f "$WINEPREFIX/.klcx-ready" ]; then
    "$wine" wineboot --init </dev/null >/dev/null 2>&1
    "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
      </dev/null >/dev/null 2>&1
    touch "$WINEPREFIX/.klcx-ready"
  fi
  # Keeps one server alive between test programs; a second call just finds it running.
  setsid /usr/lib/wine/wineserver -p60 </dev/null >/dev/null 2>&1 &
}

# The lock's descriptor is closed for everything started inside, so no Wine process keeps it.
(
  flock 9
  prepare 9>&-
) 9>"$lock" || exit 1
# prepare ran in a subshell: the display it chose is read back here.
export DISPLAY=:$(cat "$display_file")

# --prepare only creates the prefix and starts Xvfb and the server, before tests are timed.
[ "$1" = --prepare ] && exit 0

out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -f "$out"' EXIT
started=$SECONDS
# Whether the prefix's wineserver takes a connection on its socket (Wine names the socket's
# folder after the prefix's device and inode), for the report below.
server_answers() {
  local name socket
  name=server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")
  for socket in "${TMPDIR:-/tmp}"/wine-*/"$name"/socket /tmp/.wine-"$(id -u)"/"$name"/socket; do
    [ -S "$socket" ] || continue
    python3 -c 'import socket, sys
s = socket.socket(socket.AF_UNIX); s.settimeout(2); s.connect(sys.argv[1])' "$socket" \
      2>/dev/null && return 0
  done
  return 1
}
"$wine" "$@" </dev/null >"$out" 2>&1 &
pid=$!
# If CTest kills this script on a timeout, the program must not live on: a watcher with no
# inherited streams ends it once this script is gone.
wrapper=$$
( while kill -0 "$wrapper" 2>/dev/null && kill -0 "$pid" 2>/dev/null; do sleep 1; done
  kill -9 "$pid" 2>/dev/null ) </dev/null >/dev/null 2>&1 &
# tail reads once more after the program ends, so no line is lost.
tail -n +1 -s 0.05 --pid="$pid" -f "$out" 2>/dev/null
wait "$pid"
status=$?
# A program that dies early loses its buffered output: say at least how it ended, and what
# the run had around it, so that a failure seen once can be told apart from the program's own.
if [ "$status" -ne 0 ] && [ ! -s "$out" ]; then
  echo "wine-run.sh: $1 ended with exit code $status and printed nothing, after" \
    "$((SECONDS - started)) s; display :${DISPLAY#:} $(display_answers "${DISPLAY#:}" &&
      echo answers || echo "does not answer"); the prefix's wineserver $(server_answers &&
      echo answers || echo "does not answer"); load $(cut -d' ' -f1-3 /proc/loadavg)"
fi
exit $status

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

[ $# -ge 1 ] || { echo "usage: wine-run.sh --prepare | program.exe [args...]" >&2; exit 2; }

mkdir -p "$(dirname "$WINEPREFIX")"
lock="$WINEPREFIX.lock"
# The number of the private Xvfb display that the programs run on.
display_file="$WINEPREFIX.display"

# A server answers when its socket takes a connection. A socket file alone proves nothing:
# one left by a server that was killed outlives it, and a machine restored from a snapshot
# still has it.
display_answers() {
  python3 - "$1" <<'PY' 2>/dev/null
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(2)
s.connect(sys.argv[1])
PY
}

x_socket() { echo "/tmp/.X11-unix/X$1"; }

# Our own Xvfb, never an inherited DISPLAY. A number is taken only when no lock file or socket
# is left for it: a stale lock whose process id now belongs to another process (or to a zombie
# nobody reaps) makes Xvfb refuse the number. The number is kept next to the prefix for the
# programs started later.
start_xvfb() {
  local n
  n=$(cat "$display_file" 2>/dev/null) && display_answers "$(x_socket "$n")" && return 0
  command -v Xvfb >/dev/null || { echo "wine-run: Xvfb is not installed" >&2; return 1; }
  local log="$WINEPREFIX.xvfb.log" xvfb
  rm -f "$display_file"
  for n in $(seq 77 199); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "$(x_socket "$n")" ] && continue
    setsid Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >"$log" 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
      if display_answers "$(x_socket "$n")"; then
        echo "$n" >"$display_file"
        return 0
      fi
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
    kill "$xvfb" 2>/dev/null
  done
  echo "wine-run: Xvfb did not start:" >&2
  cat "$log" >&2
  return 1
}

prepare() {
  start_xvfb || return 1
  export DISPLAY=:$(cat "$display_file")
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
export DISPLAY=:$(cat "$display_file")

# --prepare only creates the prefix and starts Xvfb and the server, before tests are timed.
[ "$1" = --prepare ] && exit 0

out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -f "$out"' EXIT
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
exit $?

# Sourced by the scripts that run Windows programs under Wine: starts a private Xvfb.
#
# A display number is taken only when no lock file or socket is left for it. A socket file
# outlives a server that was killed, and a stale lock whose process id now belongs to another
# process (or to a zombie nobody reaps) makes Xvfb refuse the number; a machine restored from
# a snapshot has both.

# True when the display's socket takes a connection.
display_answers() {
  python3 - "/tmp/.X11-unix/X$1" <<'PY' 2>/dev/null
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(2)
s.connect(sys.argv[1])
PY
}

# start_private_xvfb LOG [SCREEN]: sets xvfb_display (the number) and xvfb_pid; Xvfb's own
# output goes to LOG, which is printed if no number could be started.
start_private_xvfb() {
  local log=$1 screen=${2:-1280x1024x24} n
  command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; return 1; }
  for n in $(seq 77 199); do
    { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
    setsid Xvfb ":$n" -screen 0 "$screen" -nolisten tcp </dev/null >"$log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
      if display_answers "$n"; then
        xvfb_display=$n
        return 0
      fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null
  done
  echo "Xvfb did not start:" >&2
  cat "$log" >&2
  return 1
}

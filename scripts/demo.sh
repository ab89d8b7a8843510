#!/usr/bin/env bash
# Runs the simulator stand-in with the core for a few hundred frames under Wine and shows the
# log: the core's start-up, the built-in scenery module loaded at the first frame, a flight
# across the stand-in airport with its windsock drawn while near, the module's options window
# driven by real key presses (F2, the cycle key twice, F1), the unload at the end, and the
# settings file the core wrote on its first start; then the same flight with the network module
# listening, and the native Linux client picking an item over TCP.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
stage=${1:-$root/build/x86_64/stage}
frames=${DEMO_FRAMES:-300}

rm -f "$stage/KoltCore.CFG"   # a first start every time
echo "== simhost: $frames frames with the core in $stage"
"$root/cmake/wine-run.sh" "$stage/sim/simhost.exe" --frames "$frames" --frame-ms 5 --fly \
  --press F2@90 --press Shift+Ctrl+W@100 --press Shift+Ctrl+W@110 --press F1@120
echo
echo "== KoltCore.CFG written by the core"
tr -d '\r' < "$stage/KoltCore.CFG"

# The network: the same flight with StartTCP=1; the native Linux client follows the options
# window over loopback TCP and picks its second item, as a cockpit panel on the network would.
client=$root/build/linux/koltnet_client
if [ -x "$client" ]; then
  echo
  echo "== the network module with StartTCP=1; koltnet_client (Linux) picks item 2 over TCP"
  printf '[Net]\r\nStartTCP=1\r\n' >> "$stage/KoltCore.CFG"
  "$root/cmake/wine-run.sh" "$stage/sim/simhost.exe" --frames 500 --frame-ms 20 --fly \
    > "$stage/network-demo.log" 2>&1 &
  host=$!
  for _ in $(seq 40); do   # Wine needs a moment before the core listens
    if "$client" --seconds 0 >/dev/null 2>&1; then break; fi
    sleep 0.5
  done
  sleep 2                  # the aircraft gets ready and the options window comes up
  "$client" --seconds 2 status pick 2 | sed 's/^/koltnet_client: /'
  wait "$host" || true
  grep -E 'KoltNET|Module loaded|windsock' "$stage/network-demo.log" || true
fi

#!/usr/bin/env bash
# Takes docs/simhost.png: simhost of the x86_64 build flying across the stand-in airport with
# the built-in scenery module's options window on screen, in a Wine desktop (which draws the
# caption and frame) on a private Xvfb.
#
#   scripts/simhost-screenshot.sh [x86_64 build folder]     (default: build/x86_64)
#
# Wine runs in a prefix of its own, so ending its server at the end touches nothing of the
# tests' Wine. Settings: SIMHOST_SHOT (output file), SIMHOST_SHOT_PREFIX (Wine prefix).
set -eu
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/x86_64}
stage=$build/stage
shot=${SIMHOST_SHOT:-$root/docs/simhost.png}
export WINEPREFIX=${SIMHOST_SHOT_PREFIX:-$root/build/wineprefix-screenshot}
desktop_name=SimHost
desktop_size=840x640
ready_tries=150   # a tenth of a second each

[ -f "$stage/sim/simhost.exe" ] || { echo "no $stage/sim/simhost.exe: build first" >&2; exit 1; }

. "$root/scripts/wine-shot.sh"
shot_start simhost

# The core folder is the stage; its settings file is a first start's.
rm -f "$stage/KoltCore.CFG"
"$wine" explorer.exe "/desktop=$desktop_name,$desktop_size" \
  "Z:${stage//\//\\}\\sim\\simhost.exe" --fly --frame-ms 16 --press F2@40 \
  </dev/null >"$work/simhost.log" 2>&1 &

desktop=$(shot_desktop "$desktop_name" 'Simulator stand-in' "$ready_tries")
[ -n "$desktop" ] || { echo "simhost did not show its window" >&2; cat "$work/simhost.log" >&2; exit 1; }
sleep 3  # the aircraft gets ready, the options window comes up, F2 is pressed

mkdir -p "$(dirname "$shot")"
/usr/bin/import -window "$desktop" "$shot"
echo "wrote $shot"

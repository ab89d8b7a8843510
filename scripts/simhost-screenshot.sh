#!/usr/bin/env bash
# Takes the screenshots of simhost (x86_64 build) in a Wine desktop (which draws the caption
# and frame) on a private Xvfb, with the sample add-on in the core folder:
#   docs/simhost.png       flying across the stand-in airport, the scenery module's options
#                          window on screen after F2;
#   docs/simhost-menu.png  the core's menu dropped down with the sample add-on's items;
#   docs/about-box.png     the About box, opened from the core's menu;
#   docs/key-assignments.png  the key-assignment dialog, opened from the core's menu.
#
#   scripts/simhost-screenshot.sh [x86_64 build folder] [all|dialogs]
#                                 (default: build/x86_64, all; dialogs: the last two only)
#
# Wine runs in a prefix of its own, so ending its server at the end touches nothing of the
# tests' Wine. Settings: SIMHOST_SHOT_FOLDER (where the pictures go), SIMHOST_SHOT_PREFIX.
set -eu
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/x86_64}
which=${2:-all}
stage=$build/stage
docs=${SIMHOST_SHOT_FOLDER:-$root/docs}
export WINEPREFIX=${SIMHOST_SHOT_PREFIX:-$root/build/wineprefix-screenshot}
desktop_name=SimHost
desktop_size=840x640
ready_tries=150   # a tenth of a second each

[ -f "$stage/sim/simhost.exe" ] || { echo "no $stage/sim/simhost.exe: build first" >&2; exit 1; }

. "$root/scripts/wine-shot.sh"
shot_start simhost

# The core folder is the stage, with the sample add-on copied in; a first start's settings.
cp -r "$stage/examples/sample_addon/." "$stage/"
mkdir -p "$docs"

# shoot <file> <simhost options...>: runs simhost, waits for its window, lets it run three
# seconds, takes the picture and stops Wine.
shoot() {
  local shot=$1 desktop
  shift
  rm -f "$stage/KoltCore.CFG"
  "$wine" explorer.exe "/desktop=$desktop_name,$desktop_size" \
    "Z:${stage//\//\\}\\sim\\simhost.exe" --fly --frame-ms 16 "$@" \
    </dev/null >"$work/simhost.log" 2>&1 &
  desktop=$(shot_desktop "$desktop_name" 'Simulator stand-in' "$ready_tries")
  [ -n "$desktop" ] || { echo "simhost did not show its window" >&2; cat "$work/simhost.log" >&2; exit 1; }
  sleep 3
  /usr/bin/import -window "$desktop" "$shot"
  echo "wrote $shot"
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  sleep 1
}

if [ "$which" = all ]; then
  shoot "$docs/simhost.png" --press F2@40
  shoot "$docs/simhost-menu.png" --choose "Option: off@20" --open-menu 40
fi
# The dialogs come up at frame 20 and stay until well after the picture.
shoot "$docs/about-box.png" --choose "About KoltCore@20" --close-dialogs 8000
shoot "$docs/key-assignments.png" --choose "&Key assignments...@20" --close-dialogs 8000

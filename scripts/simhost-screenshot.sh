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

[ -f "$stage/sim/simhost.exe" ] || { echo "no $stage/sim/simhost.exe: build first" >&2; exit 1; }

. "$root/scripts/wine-shot.sh"
shot_start simhost

# The core folder is the stage, with the sample add-on copied in; a first start's settings.
cp -r "$stage/examples/sample_addon/." "$stage/"
mkdir -p "$docs"

# shoot <file> <line> <window> <simhost options...>: runs simhost and waits for its window,
# for the line in its output that the last scripted step prints, and for the window that step
# opens (its caption; "untitled" for a menu or a dialog without a caption bar; "-" for none);
# takes the picture once it holds still and stops Wine.
shoot() {
  local shot=$1 line=$2 window=$3
  shift 3
  rm -f "$stage/KoltCore.CFG"
  shot_launch "$desktop_name" "$desktop_size" "Z:${stage//\//\\}\\sim\\simhost.exe" \
    --fly --frame-ms 16 "$@"
  shot_wait_window "$desktop_name" 'Simulator stand-in'
  shot_wait_log "$work/program.log" "$line"
  case $window in
    -) ;;
    untitled) shot_wait_untitled "$desktop_name" simhost.exe ;;
    *) shot_wait_window "$desktop_name" "$window" ;;
  esac
  shot_take "$shot"
  shot_stop
}

if [ "$which" = all ]; then
  shoot "$docs/simhost.png" 'pilot switched the windsock off' - --press F2@40
  shoot "$docs/simhost-menu.png" 'opening the menu' untitled \
    --choose "Option: off@20" --open-menu 40
fi
# The dialogs come up at frame 20 and stay until Wine stops.
shoot "$docs/about-box.png" 'choosing "About KoltCore"' untitled --choose "About KoltCore@20"
shoot "$docs/key-assignments.png" 'choosing "&Key assignments..."' 'Key Assignments' \
  --choose "&Key assignments...@20"

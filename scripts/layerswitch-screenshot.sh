#!/usr/bin/env bash
# Takes docs/layerswitch.png: LayerSwitch of the x86_64 test build, running in a Wine
# desktop (which draws the caption and frame) on a private Xvfb, with a SCENERY folder in
# which two layers are on and one is off.
#
#   scripts/layerswitch-screenshot.sh [x86_64 build folder]     (default: build/x86_64)
#
# The test build is used because its rights check can be told the answer
# (LAYERSWITCH_TEST_RIGHTS=granted); otherwise the program could restart itself through the
# elevation prompt instead of showing its window. Wine runs in a prefix of its own, so
# ending its server at the end touches nothing of the tests' Wine.
# Settings: LAYERSWITCH_SHOT (output file), LAYERSWITCH_SHOT_PREFIX (Wine prefix).
set -eu
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/x86_64}
program=$build/out/LayerSwitch.exe
shot=${LAYERSWITCH_SHOT:-$root/docs/layerswitch.png}
export WINEPREFIX=${LAYERSWITCH_SHOT_PREFIX:-$root/build/wineprefix-screenshot}
export LAYERSWITCH_TEST_RIGHTS=granted
desktop_name=LayerSwitch
desktop_size=760x560

[ -f "$program" ] || { echo "no $program: build the x86_64 tree first" >&2; exit 1; }

. "$root/scripts/wine-shot.sh"
shot_start layerswitch

mkdir "$work/SCENERY"
cp "$program" "$work/LayerSwitch.exe"
for layer in FLIB.BGL VOR.BGL ZUF.off BAB.BGL; do : > "$work/SCENERY/Ramplex-QXTR-$layer"; done

shot_launch "$desktop_name" "$desktop_size" "Z:${work//\//\\}\\LayerSwitch.exe"
# The desktop window exists before the program's window is in it; wait for the caption.
shot_wait_window "$desktop_name" 'Velmar-Osthof Configuration'
shot_take "$shot"
shot_stop

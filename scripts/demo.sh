#!/usr/bin/env bash
# Runs the simulator stand-in with the core for a few hundred frames under Wine and shows the
# log: the core's start-up, the built-in scenery module loaded at the first frame, a flight
# across the stand-in airport with its windsock drawn while near, the module's options window
# driven by real key presses, the sample add-on (package, script and module) chosen from the
# menu, the menu tree before and after, the unload at the end, and the files the core and the
# sample script wrote; then the sample script read back from its image by qtzdump; then the
# sound scene: the sample sound played near the viewpoint on Wine's DirectSound, its volume
# falling as the viewpoint moves away.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
stage=${1:-$root/build/x86_64/stage}
frames=${DEMO_FRAMES:-300}

rm -f "$stage/KoltCore.CFG"   # a first start every time
# The sample add-on goes into the core folder as an author would copy it.
cp -r "$stage/examples/sample_addon/." "$stage/"
rm -f "$stage/Sample/ticker.CFG"
echo "== simhost: $frames frames with the core and the sample add-on in $stage"
"$root/cmake/wine-run.sh" "$stage/sim/simhost.exe" --frames "$frames" --frame-ms 5 --fly \
  --dump-menus --choose "Open the sample window@30" --press F1@40 --choose "Option: off@50" \
  --choose "Start the ticker@60" --press F2@100 --press Shift+Ctrl+W@105 --press F2@110 \
  --press F1@125
echo
echo "== Sample\\ticker.CFG written by the sample script's scheduled program"
tr -d '\r' < "$stage/Sample/ticker.CFG"
echo
echo "== KoltCore.CFG written by the core"
tr -d '\r' < "$stage/KoltCore.CFG"
echo
echo "== qtzdump examples/script/hello.QTZ (assembled by qtzasm from hello.qtz)"
"$stage/../host-tools/qtzdump" "$stage/examples/script/hello.QTZ"
echo
echo "== sound_scene: the sample sound near the viewpoint, then the viewpoint moving away"
"$root/cmake/wine-run.sh" "$(dirname "$stage")/out/sound_scene.exe"

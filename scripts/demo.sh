#!/usr/bin/env bash
# Runs the simulator stand-in with the core for a few hundred frames under Wine and shows the
# log: the core's start-up, the built-in scenery module loaded at the first frame, a flight
# across the stand-in airport with its windsock drawn while near, the module's options window
# driven by real key presses, the sample add-on (package, script and module) chosen from the
# menu, the menu tree before and after, the unload at the end, and the files the core and the
# sample script wrote; then the sample script read back from its image by qtzdump; a scheduled
# program's message box with the frames going on inside it; then the sound scene module: the sample sound played on Wine's DirectSound with the aircraft, then
# one that the aircraft flies away from until the core unloads it, and a loop to the end; then a flight with the
# network module listening, and
# the build machine's own client picking an item over TCP; the pilot's web panel in chromium;
# an add-on that stops the simulator, its fault record and the next start;
# the heavy scene of make bench, briefly; the include graph of the layers;
# last, screenshots of the About box
# and the key-assignment dialog opened from the core's menu.
set -eu
# A simhost that fails inside a pipe below shows its status instead of passing unseen.
set -o pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
built_stage=$(cd "${1:-$root/build/x86_64/stage}" && pwd)
frames=${DEMO_FRAMES:-300}

# The demo runs in a copy of the stage (build/demo/stage, next to a link to the build's
# host-tools): the stage stays as the build left it, a core folder to copy.
demo=$root/build/demo
rm -rf "$demo"
mkdir -p "$demo"
cp -r "$built_stage" "$demo/stage"
ln -s "$(dirname "$built_stage")/host-tools" "$demo/host-tools"
stage=$demo/stage
rm -f "$stage/KoltCore.CFG"   # a first start every time
# The sample add-on goes into the core folder as an author would copy it.
cp -r "$stage/examples/sample_addon/." "$stage/"
rm -f "$stage/Sample/ticker.CFG"
echo "== simhost: $frames frames with the core and the sample add-on in $stage"
# 20 ms frames: a window picked at frame 40 is gone at the next second (frame 51), before the
# options window's keys at frames 100-125.
"$root/cmake/wine-run.sh" "$stage/sim/simhost.exe" --frames "$frames" --frame-ms 20 --fly \
  --dump-menus --choose "Open the sample window@30" --press F1@40 --choose "Option: off@50" \
  --choose "Start the ticker@60" --press F2@100 --press Shift+Ctrl+W@105 --press F2@110 \
  --press F1@125 --choose "About KoltCore@140" --choose "&Key assignments...@150" \
  --close-dialogs 1500
echo
echo "== Sample\\ticker.CFG written by the sample script's scheduled program"
tr -d '\r' < "$stage/Sample/ticker.CFG"
echo
echo "== KoltCore.CFG written by the core"
tr -d '\r' < "$stage/KoltCore.CFG"
echo
echo "== qtzdump examples/script/hello.QTZ (assembled by qtzasm from hello.qtz)"
"$stage/../host-tools/qtzdump" "$stage/examples/script/hello.QTZ"

# Tools for add-on authors: the trace of the sample script, a live reload of its source, and
# qtzcheck on a damaged copy of it.
echo
echo "== simhost --trace=sample: every instruction the sample script runs (menu, then ticker)"
"$root/cmake/wine-run.sh" "$stage/sim/simhost.exe" --frames 120 --frame-ms 5 --trace=sample \
  --choose "Open the sample window@20" --choose "Start the ticker@30" |
  grep -E '^ *sample\.QTZ|choosing' || echo "(exit status $?)"
echo
echo "== simhost --watch: the sample script's source edited while the core runs"
watch_log=$stage/watch-demo.log
"$root/cmake/wine-run.sh" "$stage/sim/simhost.exe" --watch --frames 900 --frame-ms 20 \
  --dump-menus > "$watch_log" 2>&1 &
host=$!
for _ in $(seq 120); do grep -q "Kolt menu items created" "$watch_log" && break; sleep 0.5; done
cp "$stage/Sample/sample.qts" "$stage/Sample/sample.qts.orig"
sed -i 's/"Start the ticker"/"Start the ticker (edited)"/' "$stage/Sample/sample.qts"
for _ in $(seq 60); do grep -q "reload 1" "$watch_log" && break; sleep 0.5; done
echo 'BROKEN 1' >> "$stage/Sample/sample.qts"
for _ in $(seq 60); do grep -q "does not compile" "$watch_log" && break; sleep 0.5; done
mv "$stage/Sample/sample.qts.orig" "$stage/Sample/sample.qts"
wait "$host" || true
grep -E 'simhost: (reload|Init|.*compile)|error:|Start the ticker' "$watch_log" || true
echo
echo "== qtzcheck on the sample script with START two bytes off its target"
sed 's/    START ticker$/    START ticker+2/' "$stage/Sample/sample.qtz" > "$stage/broken.qtz"
"$stage/../host-tools/qtzasm" "$stage/broken.qtz" "$stage/broken.QTZ"
"$stage/../host-tools/qtzcheck" "$stage/broken.QTZ" || echo "(qtzcheck exit status $?)"

# The countdown in the script language: its source, and its trace in source lines and names.
echo
echo "== the countdown, compiled by qtzc from examples/countdown/Countdown/countdown.qts"
cat "$stage/examples/countdown/Countdown/countdown.qts"
cp -r "$stage/examples/countdown/." "$stage/"
"$root/cmake/wine-run.sh" "$stage/sim/simhost.exe" --frames 60 --frame-ms 5 --trace=countdown |
  grep -E '^ *countdown\.QTZ' | head -n 12 || echo "(exit status $?)"
rm "$stage/Q_AP/countdown.q_ap"

# A box from a scheduled program: its module cannot be loaded, so the core's message stays up
# while the frames go on. The ticker keeps running inside the box (the indented runs); the
# boxed program's MOD_CALL happens once, and it goes on once the box is closed.
echo
echo "== a scheduled program's message box, with the frames going on inside it"
mkdir -p "$stage/Boxes"
cat > "$stage/Boxes/boxes.qtz" <<'QTZ'
.start main
.modules modules
.folder folder
    .word 0
main:
    START boxed
    START ticker
    END
boxed:
    MOD_CALL missing, 0, 0, result, folder
    STORE closed, 1
    END
ticker:
    STORE ticks, 1
    WAIT 1
    JUMP ticker
result: .word 0
closed: .word 0
ticks:  .word 0
folder: .word 0
modules:
missing: .module 0, missing_path, 0
         .module 0, 0, 0
missing_path: .string "$not_installed.dll"
QTZ
"$stage/../host-tools/qtzasm" "$stage/Boxes/boxes.qtz" "$stage/Boxes/boxes.QTZ"
printf 'Boxes\\boxes.QTZ\r\n' > "$stage/Q_AP/boxes.q_ap"
"$root/cmake/wine-run.sh" "$stage/sim/simhost.exe" --frames 80 --frame-ms 20 --trace=boxes \
  --close-dialogs 300 | grep -E 'run of 0018|0018  MOD|FAILED|dialog|STORE L_0060|run of 0040' |
  awk 'NR <= 12' || echo "(exit status $?)"
rm -f "$stage/Q_AP/boxes.q_ap"
# The author's path of docs/authors.md, with its very commands: a new add-on made, built for
# both architectures, run, traced, reloaded on a change, checked, pictured, its sound played and
# packed for a pilot.
echo
echo "== docs/authors.md: a new add-on \"Hangar\" from scripts/new-addon.sh to a pilot's zip"
"$root/scripts/new-addon.sh" Hangar "$demo"
(
  cd "$demo/Hangar"
  make > "$demo/hangar-make.log" 2>&1 || { cat "$demo/hangar-make.log"; exit 1; }
  ls build/x86_64/core/Q_AP build/x86_64/core/Hangar build/i686/core/Hangar
  make run | grep -E 'Hangar|choosing' || echo "(exit status $?)"
  make run RUN_ARGS='--frames 100 --trace=Hangar --choose "Open the Hangar window@20"' |
    grep -E '^ *Hangar\.QTZ|Hangar:' || echo "(exit status $?)"
  make run RUN_ARGS='--frames 40 --choose "Open the Hangar window@20" --screenshot Z:'"$demo"'/hangar.png@30' |
    grep -E 'picture' || echo "(exit status $?)"
  make run RUN_ARGS='--frames 40 --choose "Open the Hangar window@20" --press F3@25' |
    grep -E 'Hangar: sound|Sound: completed' || echo "(exit status $?)"
  "$demo/host-tools/qtzcheck" build/x86_64/Hangar.QTZ && echo "qtzcheck: no finding"
  make run RUN_ARGS='--watch --frames 900 --frame-ms 20' > "$demo/hangar-watch.log" 2>&1 &
  host=$!
  for _ in $(seq 120); do grep -q "Kolt menu items created" "$demo/hangar-watch.log" && break; sleep 0.5; done
  sed -i 's/"Open the Hangar window"/"Open the Hangar window (edited)"/' Hangar.qts
  make x86_64 > /dev/null
  for _ in $(seq 60); do grep -q "reload 1" "$demo/hangar-watch.log" && break; sleep 0.5; done
  wait "$host" || true
  grep -E 'simhost: reload' "$demo/hangar-watch.log" || echo "(no reload seen)"
  make package > "$demo/hangar-package.log" 2>&1 || { cat "$demo/hangar-package.log"; exit 1; }
  python3 -m zipfile -l build/i686/Hangar.zip
  ls build/i686/Hangar-debug
)

echo
echo "== the sound scene module: the sample sound with the aircraft, one it flies away from, a loop"
cp -r "$stage/examples/sound_scene/." "$stage/"
"$root/cmake/wine-run.sh" "$stage/sim/simhost.exe" --frames 200 --frame-ms 20 --fly |
  grep -E 'Sound' || echo "(exit status $?)"
echo "== the same scene with no audio device: sound is off, said once, and the first refused load"
ALSA_CONFIG_PATH=/dev/null "$root/cmake/wine-run.sh" "$stage/sim/simhost.exe" --frames 30 \
  --frame-ms 20 --fly | grep -E 'Sound' || echo "(exit status $?)"
rm -f "$stage/Q_AP/sound_scene.q_ap"   # the flights below run without it

# The network: the same flight with StartTCP=1; the native Linux client follows the options
# window over loopback TCP and picks its second item, as a cockpit panel on the network would.
client=$root/build/x86_64/host-tools/koltnet_client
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
  "$client" --seconds 2 status pick 2 | sed 's/^/koltnet_client: /' || echo "(exit status $?)"
  echo "-- item 10, which the window does not have: refused, and the client exits with 1"
  refused=0
  "$client" --seconds 0 pick 10 > "$stage/pick-refused.txt" || refused=$?
  echo "(exit status $refused)"
  sed 's/^/koltnet_client: /' "$stage/pick-refused.txt"
  wait "$host" || true
  grep -E 'KoltNET|Module loaded|windsock' "$stage/network-demo.log" || true
fi

# The pilot's panel: the same flight with StartHTTP=1, the page opened in Debian's chromium
# (headless), F2 and Cycle tapped there; the script prints what the browser saw and saves the
# page at phone and tablet size.
if command -v node >/dev/null && [ -d "$root/tests/browser/node_modules/puppeteer-core" ]; then
  echo
  echo "== the pilot's panel: simhost flying with StartHTTP=1, the page in chromium"
  mkdir -p "$root/build/demo-shots"
  node "$root/tests/browser/panel_browser_test.mjs" "$stage" "$root/cmake/wine-run.sh" \
    "$root/build/demo-shots" || echo "(the panel demo did not finish)"
fi

# An add-on that stops the simulator: the test build's crash module, whose menu item writes
# through a null pointer, in a core folder of its own; the record, then the next start.
out=$(dirname "$built_stage")/out
if [ -f "$out/crash_module.dll" ]; then
  echo
  echo "== an add-on that stops the simulator: the fault, its record, the next start"
  fault_core=$demo/fault-demo
  rm -rf "$fault_core" && mkdir -p "$fault_core/Q_AP" "$fault_core/Crash"
  cp "$stage/KLCX_AP.dll" "$stage/KoltMB.dll" "$fault_core/"
  cp -r "$stage/bin" "$fault_core/"
  cp "$out/crash_module.dll" "$out/crash_helper.dll" "$out/crash/crash.QTZ" "$fault_core/Crash/"
  printf 'Crash\\crash.QTZ\r\n' > "$fault_core/Q_AP/crash.q_ap"
  "$root/cmake/wine-run.sh" "$stage/sim/simhost.exe" --core-folder "Z:$fault_core/" --frames 60 \
    --frame-ms 10 --choose "Crash: command@10" 2>&1 |
    grep -E 'choosing|stopped on a fault|wine: Unhandled' || echo "(simhost ended with status $?)"
  echo "-- KoltCore.fault"
  tr -d '\r' < "$fault_core/KoltCore.fault"
  base=$(x86_64-w64-mingw32-objdump -p "$fault_core/Crash/crash_module.dll" | awk '/^ImageBase/ {print $2}')
  offset=$(sed -n 's/^Offset=0x\([0-9A-F]*\)\r$/\1/p' "$fault_core/KoltCore.fault")
  echo "-- addr2line -f -e crash_module.dll \$((0x$base + 0x$offset))"
  x86_64-w64-mingw32-addr2line -f -e "$fault_core/Crash/crash_module.dll" \
    "$(printf '0x%x' $((0x$base + 0x$offset)))" | sed "s|$root/||"
  echo "-- the next start: the box, the refused module, the menu item that switches it on again"
  "$root/cmake/wine-run.sh" "$stage/sim/simhost.exe" --core-folder "Z:$fault_core/" --frames 200 \
    --frame-ms 10 --close-dialogs 300 --choose "Crash: command@100" \
    --choose "Switch on Crash Module again@150" |
    grep -E 'Fault record|switched|Static: [^T]|choosing|Tarvenn Scenaris: started' || true
fi

echo
echo "== simhost --scene heavy: 50 packages, 1,000 programs, 1,000 objects, 256 sounds, 16 peers"
"$root/cmake/wine-run.sh" "$stage/sim/simhost.exe" --core-folder "Z:$stage/" --scene heavy \
  --frames 120 | grep -E "^simhost: (heavy|[0-9]+ frames)|heavy scene:" || echo "(exit status $?)"
echo "-- make bench's heavy scene, its headline figures (600 frames twice, where make bench runs"
echo "   3,000: with every call out timed, then without the timing thunks, which the headline"
echo "   comes from)"
bench_exe="$(dirname "$built_stage")/out/klcx_bench.exe"
if [ -f "$bench_exe" ]; then
  KLCX_BENCH_HEAVY_FRAMES=600 "$root/cmake/wine-run.sh" "$bench_exe" "Heavy scene (" |
    grep -E "^heavy scene: (simulator's thread|start-up)|^  start-up apart" || echo "(exit status $?)"
fi
echo "(make bench prints the whole table, the worst frames and the growth: README, Performance)"

echo
echo "== scripts/include_graph.py: which folder includes which; src/ has no cycle"
"$root/scripts/include_graph.py" | grep -E "^src/" || true
"$root/scripts/include_graph.py" --check --addons-sdk-only --quiet && echo "no cycle; add-ons and examples use sdk/ only"

echo
echo "== the About box and the key-assignment dialog from the core's menu, on a private Xvfb"
SIMHOST_SHOT_FOLDER=$root/build/demo-shots "$root/scripts/simhost-screenshot.sh" \
  "$(dirname "$stage")" dialogs

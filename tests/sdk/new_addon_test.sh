#!/usr/bin/env bash
# usage: new_addon_test.sh SOURCE_ROOT STAGE WORK_DIR
# Makes an add-on with scripts/new-addon.sh, builds it for x86_64 with its own Makefile against
# the stage, and runs simhost in the core folder it laid out: the add-on's menu is there,
# choosing its item loads the module at its low image base and opens its window, F3 plays the
# add-on's sound from the simulator's SOUND folder, and the picture taken then is a PNG with
# the window on screen. The stage itself stays unchanged. Then its package: the zip holds
# exactly what the core reads (the module stripped, its debug information kept beside the
# zip), and unpacked into a fresh copy of the stage it runs as it did in the build's folder.
set -uo pipefail
root=$1 stage=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
failed=0
fail() { echo "FAILED: $*"; failed=1; }

"$root/scripts/new-addon.sh" Hangar "$work" || exit 1
for file in Hangar.c Hangar.def Hangar.qts Hangar.q_ap Hangar.wav CMakeLists.txt Makefile; do
  [[ -f $work/Hangar/$file ]] || fail "new-addon.sh made no $file"
done
make -C "$work/Hangar" x86_64 STAGE="$stage" > "$work/make.log" 2>&1 ||
  { cat "$work/make.log"; fail "make x86_64"; exit 1; }
core=$work/Hangar/build/x86_64/core
for file in Q_AP/Hangar.q_ap Hangar/Hangar.dll Hangar/Hangar.QTZ Hangar/Hangar.qts \
  sim/SOUND/Hangar.wav KLCX_AP.dll; do
  [[ -f $core/$file ]] || fail "the core folder lacks $file"
done
[[ ! -e $stage/Hangar && ! -e $stage/Q_AP/Hangar.q_ap && ! -e $stage/sim/SOUND/Hangar.wav ]] ||
  fail "the stage was changed"

log=$work/run.log
run() {  # run CORE_FOLDER [simhost options...]: the window opened at frame 20, F3 at 25
  local folder=$1
  shift
  "$root/cmake/wine-run.sh" "$folder/sim/simhost.exe" --frames 40 --frame-ms 5 \
    --choose "Open the Hangar window@20" --press F3@25 "$@" > "$log" 2>&1 ||
    fail "simhost exit status $?"
}
expect() { grep -qF -- "$1" "$log" || fail "missing in $(basename "$log"): $1"; }
run "$core" --dump-menus --screenshot "Z:$work/hangar.png@30"
expect "Hangar"                                 # the submenu, in the menu dump
expect "Open the Hangar window"
expect 'simhost: frame 20: choosing "Open the Hangar window"'
expect "Module loaded at 0000000030000000: "    # the sdk's low image base, in full
expect "Hangar: init"
expect "Hangar: window open"
expect "Sound: completed loading"
expect "Hangar: sound playing"
expect "picture Z:$work/hangar.png"
expect 'on screen: "Hangar"'
grep -q "no such item" "$log" && fail "the menu item was not found"
[[ $(head -c 8 "$work/hangar.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
  fail "hangar.png is no PNG"
((failed)) && cat "$log"

# The package, with the sounds where the stand-in's simulator folder (sim) has its SOUND.
build=$work/Hangar/build/x86_64
touch "$core/Hangar/Hangar.CFG"   # a run's configuration file stays out of the zip
{ cmake -S "$work/Hangar" -B "$build" -DKLCX_PACKAGE_SOUNDS=sim/SOUND &&
  cmake --build "$build" --target Hangar_package; } > "$work/package.log" 2>&1 ||
  { cat "$work/package.log"; fail "the package target"; exit 1; }
listing=$(python3 -c 'import sys, zipfile
print(" ".join(sorted(n for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/"))))' \
  "$build/Hangar.zip")
expected="Hangar/Hangar.QTZ Hangar/Hangar.dll Q_AP/Hangar.q_ap sim/SOUND/Hangar.wav"
[[ $listing == "$expected" ]] || fail "the zip holds: $listing; expected: $expected"
objdump=x86_64-w64-mingw32-objdump
$objdump -h "$build/Hangar-debug/Hangar.dll" | grep -q '\.debug_info' ||
  fail "the module beside the zip has no debug information"
pilot=$work/pilot
rm -rf "$pilot" && cp -r "$stage" "$pilot" && python3 -m zipfile -e "$build/Hangar.zip" "$pilot" ||
  fail "unpacking the zip"
$objdump -h "$pilot/Hangar/Hangar.dll" | grep -q '\.debug' && fail "the zip's module is not stripped"
log=$work/pilot.log
run "$pilot"
expect "Module loaded at 0000000030000000: Z:${pilot//\//\\}\\Hangar\\Hangar.dll"
expect "Hangar: window open"
expect "Hangar: sound playing"
((failed)) && cat "$log"
((failed)) || echo "new add-on: built, run, menu, window, sound, picture and package as expected"
exit $failed

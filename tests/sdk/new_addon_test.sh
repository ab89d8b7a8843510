#!/usr/bin/env bash
# usage: new_addon_test.sh SOURCE_ROOT STAGE WORK_DIR
# Makes an add-on with scripts/new-addon.sh, builds it for x86_64 with its own Makefile against
# the stage, and runs simhost in the core folder it laid out: the add-on's menu is there,
# choosing its item loads the module at its low image base and opens its window, and the
# picture taken then is a PNG with the window on screen. The stage itself stays unchanged.
set -uo pipefail
root=$1 stage=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
failed=0
fail() { echo "FAILED: $*"; failed=1; }

"$root/scripts/new-addon.sh" Hangar "$work" || exit 1
for file in Hangar.c Hangar.def Hangar.qts Hangar.q_ap CMakeLists.txt Makefile; do
  [[ -f $work/Hangar/$file ]] || fail "new-addon.sh made no $file"
done
make -C "$work/Hangar" x86_64 STAGE="$stage" > "$work/make.log" 2>&1 ||
  { cat "$work/make.log"; fail "make x86_64"; exit 1; }
core=$work/Hangar/build/x86_64/core
for file in Q_AP/Hangar.q_ap Hangar/Hangar.dll Hangar/Hangar.QTZ Hangar/Hangar.qts KLCX_AP.dll; do
  [[ -f $core/$file ]] || fail "the core folder lacks $file"
done
[[ ! -e $stage/Hangar && ! -e $stage/Q_AP/Hangar.q_ap ]] || fail "the stage was changed"

"$root/cmake/wine-run.sh" "$core/sim/simhost.exe" --frames 40 --frame-ms 5 --dump-menus \
  --choose "Open the Hangar window@20" --screenshot "Z:$work/hangar.png@30" > "$work/run.log" 2>&1 ||
  fail "simhost exit status $?"
expect() { grep -qF -- "$1" "$work/run.log" || fail "missing: $1"; }
expect "Hangar"                                 # the submenu, in the menu dump
expect "Open the Hangar window"
expect 'simhost: frame 20: choosing "Open the Hangar window"'
expect "Module loaded at 0000000030000000: "    # the sdk's low image base, in full
expect "Hangar: init"
expect "Hangar: window open"
expect "picture Z:$work/hangar.png"
expect 'on screen: "Hangar"'
grep -q "no such item" "$work/run.log" && fail "the menu item was not found"
[[ $(head -c 8 "$work/hangar.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
  fail "hangar.png is no PNG"
((failed)) && cat "$work/run.log"
((failed)) || echo "new add-on: built, run, menu, window and picture as expected"
exit $failed

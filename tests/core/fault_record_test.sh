#!/bin/sh
# usage: fault_record_test.sh OUT_DIR WORK_DIR WINE_RUN ADDR2LINE
# The fault record through simhost and the real core: the crash module faults from a script's
# MOD_CALL, from a key listener and from a scheduled program (frame event 5), and through a
# DLL that is not a module. Each fault ends simhost and leaves a record naming the module, the
# offset (addr2line leads it to the faulting function) and what ran. The next start shows the
# box, refuses the module with a log line while the built-in module loads, and offers a menu
# item that switches it on again; a module switched on again that runs through a flight has
# its record cleared. [Core] SwitchOffFaultingModules=0 keeps the report and switches nothing
# off. A fault in the other DLL is only reported.
set -u
out=$1 work=$2 wine_run=$3 addr2line=$4
core=$work/core
rm -rf "$work" && mkdir -p "$core/Q_AP" "$core/Crash" "$core/bin" || exit 1
cp "$out/KLCX_AP.dll" "$out/KoltMB.dll" "$core/"
cp "$out/KoltPrxX_AP.dll" "$core/bin/"
cp "$out/crash_module.dll" "$out/crash_helper.dll" "$out/crash/crash.QTZ" "$core/Crash/"
printf 'Crash\\crash.QTZ\r\n' > "$core/Q_AP/crash.q_ap"
record=$core/KoltCore.fault
failed=0
fail() { echo "FAILED: $*"; failed=1; }
n=0
# run NAME simhost-arguments...: the run's output goes to $work/NAME.log, its status to $status.
run() {
  name=$1
  shift
  log=$work/$name.log
  "$wine_run" "$out/simhost.exe" --core-folder "Z:$core/" --frame-ms 10 "$@" > "$log" 2>&1
  status=$?
}
has() { grep -qF -- "$2" "$1" || fail "no '$2' in $(basename "$1")"; }
has_not() { ! grep -qF -- "$2" "$1" || fail "'$2' in $(basename "$1")"; }
crashed() {
  [ "$status" -ne 0 ] || fail "the $name run did not end on the fault"
  [ -f "$record" ] || { fail "the $name run left no record"; return 1; }
  has "$record" "Code=C0000005"
  has "$log" "The simulator stopped on a fault: C0000005 at"
}
# The record's offset, found by addr2line in the module's own symbols, is the function that
# wrote through the null pointer.
offset_names() {
  base=$(x86_64-w64-mingw32-objdump -p "$core/Crash/$1" | awk '/^ImageBase/ {print $2}')
  offset=$(sed -n 's/^Offset=0x\([0-9A-F]*\)\r$/\1/p' "$record")
  function=$("$addr2line" -f -e "$core/Crash/$1" "$(printf '0x%x' $((0x$base + 0x$offset)))" | head -1)
  [ "$function" = "$2" ] || fail "offset 0x$offset of $1 is in '$function', not $2"
}

# 1. A command that faults, from a menu item's MOD_CALL.
run command --frames 60 --choose "Crash: command@10"
crashed && {
  has "$record" "Place=module"
  has "$record" "Crash\\crash_module.dll"
  has "$record" "Name=Crash Module"
  has "$record" "At=crash_module.dll+0x"
  has "$record" "While=running command 0 of crash_module.dll, from a script's MOD_CALL, from menu item 3 \"Crash: command\""
  offset_names crash_module.dll WriteThroughNull
}
cp "$record" "$work/command.fault"

# 2. The next start: the box, the refusal (one line for three asks, a scheduled one among them,
# and no box), the other add-ons, the item that switches it on, which takes effect at once: it
# loads, runs through the flight, and its record goes.
run next --frames 260 --close-dialogs 200 --choose "Crash: command@100" \
  --choose "Crash: scheduled@110" --choose "Crash: command@130" \
  --choose "Switch on Crash Module again@150" --choose "Crash: harmless@220"
[ "$status" -eq 0 ] || fail "the next run ended with $status"
at=$(sed -n 's/^At=\(.*\)\r$/\1/p' "$work/command.fault")
has "$work/next.log" "Crash Module stopped the simulator last time (C0000005 at $at, while running command 0 of crash_module.dll, from a script's MOD_CALL, from menu item 3 \"Crash: command\"). It is switched off for this flight."
has "$work/next.log" "Module switched off, it stopped the simulator last time (record "
has "$work/next.log" "Tarvenn Scenaris: started"
has "$work/next.log" "Switch on Crash Module again"
refusals=$(grep -c "Module switched off, it stopped the simulator last time" "$work/next.log")
[ "$refusals" -eq 1 ] || fail "$refusals refusal lines for three asks, not one"
has_not "$work/next.log" "Could not load the library"
has "$work/next.log" "Crash Module is switched on again: it can be loaded now."
has "$work/next.log" "Crash Module: harmless command ran"
has "$work/next.log" "its fault record is cleared"
[ -f "$record" ] && fail "the record stayed after a whole flight"

# 3. A module that faults in its own deinit is still named: its range is forgotten only when
# its library is freed.
run deinit --frames 60 --choose "Crash: deinit@10"
crashed && {
  has "$record" "Place=module"
  has "$record" "Name=Crash Module"
  has "$record" "While=running the deinit entry of crash_module.dll, from a script's MOD_CALL, from menu item 8 \"Crash: deinit\""
  offset_names crash_module.dll WriteThroughNull
}
rm -f "$record"

# The core's own add-ons are never switched off: a fault in the built-in scenery module is
# reported, and it loads.
builtin=$(printf 'Z:%s\\bin\\KoltPrxX_AP.dll' "$(echo "$core" | tr / '\\')")
printf '[Fault]\r\nPlace=module\r\nPath=%s\r\nName=Tarvenn Scenaris\r\nCode=C0000005\r\nAt=KoltPrxX_AP.dll+0x00001000\r\nWhile=running frame event 5\r\n' \
  "$builtin" > "$record"
run builtin --frames 60 --close-dialogs 200
[ "$status" -eq 0 ] || fail "the run after the built-in module's fault ended with $status"
has "$work/builtin.log" "Tarvenn Scenaris stopped the simulator last time (C0000005 at KoltPrxX_AP.dll+0x00001000, while running frame event 5). It is part of KoltCore and stays on."
has "$work/builtin.log" "Tarvenn Scenaris: started"
has_not "$work/builtin.log" "switched off for this flight"
rm -f "$record"

# 4. A key listener that faults.
run listener --frames 60 --choose "Crash: listen@10" --press K@20
crashed && has "$record" "While=running the key listener of crash_module.dll (key 0x4B)"

# With the switching-off switched off, the report stays and the module loads.
printf '[Core]\r\nSwitchOffFaultingModules=0\r\n' > "$core/KoltCore.CFG"
run kept --frames 150 --close-dialogs 200 --choose "Crash: harmless@100"
[ "$status" -eq 0 ] || fail "the kept run ended with $status"
has "$work/kept.log" "). It was not switched off ([Core] SwitchOffFaultingModules=0)."
has "$work/kept.log" "Crash Module: harmless command ran"
has "$record" "Reported=1"
rm -f "$record" "$core/KoltCore.CFG"

# 5. A scheduled program's MOD_CALL, from frame event 5.
run scheduled --frames 60 --choose "Crash: scheduled@10"
crashed && has "$record" "While=running command 0 of crash_module.dll, from a script's MOD_CALL, from frame event 5"
rm -f "$record"

# 6. A DLL that is not a module: reported once, nothing switched off.
run helper --frames 60 --choose "Crash: helper@10"
crashed && {
  has "$record" "Place=dll"
  has "$record" "Path=crash_helper.dll"
  has "$record" "While=running command 2 of crash_module.dll, from a script's MOD_CALL, from menu item 6 \"Crash: helper\""
  offset_names crash_helper.dll CrashHelperFault
}
run reported --frames 150 --close-dialogs 200 --choose "Crash: harmless@100"
[ "$status" -eq 0 ] || fail "the run after the helper's fault ended with $status"
has "$work/reported.log" "The simulator stopped last time in crash_helper.dll (C0000005 at crash_helper.dll+0x"
has "$work/reported.log" "Nothing was switched off."
has "$work/reported.log" "Crash Module: harmless command ran"
has "$record" "Reported=1"

if [ $failed -ne 0 ]; then
  for log in "$work"/*.log; do echo "---- $log"; cat "$log"; done
  exit 1
fi
echo "fault records, refusals and reports as expected"

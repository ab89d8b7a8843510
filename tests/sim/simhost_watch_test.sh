#!/bin/sh
# usage: simhost_watch_test.sh OUT_DIR WORK_DIR WINE_RUN QTZASM WATCH_SOURCE
# simhost --watch on a core folder with one package: a changed script source is assembled and
# the core reloaded in the same process (its start program writes the new version, the menu
# shows the new caption); a source that does not assemble is reported and the core left
# alone; a touched package file reloads again.
set -u
out=$1 work=$2 wine_run=$3 qtzasm=$4 source=$5
core=$work/core
rm -rf "$work" && mkdir -p "$core/Q_AP" "$core/Watch" || exit 1
cp "$out/KLCX_AP.dll" "$out/KoltMB.dll" "$core/"
printf 'Watch\\watch.QTZ\r\n' > "$core/Q_AP/watch.q_ap"
cp "$source" "$core/Watch/watch.qtz"
"$qtzasm" "$core/Watch/watch.qtz" "$core/Watch/watch.QTZ" || exit 1
log=$work/simhost.log
failed=0
fail() { echo "FAILED: $*"; failed=1; }
# Waits up to 60 s for a line of the log, or for a value in the script's state file.
wait_log() {
  for _ in $(seq 120); do grep -q "$1" "$log" 2>/dev/null && return 0; sleep 0.5; done
  fail "no '$1' in the log"; return 1
}
wait_version() {
  for _ in $(seq 120); do
    grep -q "Version=$1" "$core/Watch/state.CFG" 2>/dev/null && return 0; sleep 0.5
  done
  fail "the start program did not write version $1"; return 1
}

"$wine_run" "$out/simhost.exe" --core-folder "Z:$core/" --watch --frames 2500 --frame-ms 15 \
  --dump-menus > "$log" 2>&1 &
host=$!
wait_log "Kolt menu items created" && wait_version 1
sleep 1
sed -i 's/STORE version, 1/STORE version, 2/; s/"Watched item"/"Watched item 2"/' \
  "$core/Watch/watch.qtz"
wait_log 'simhost: reload 1: Watch\\watch.qtz (assembled)' && wait_version 2
sleep 1
cp "$core/Watch/watch.qtz" "$work/watch.good"
echo 'FROB 1' >> "$core/Watch/watch.qtz"
wait_log "does not assemble, the core runs on unchanged" &&
  wait_log "watch.qtz:20: expected an instruction name, not FROB"
grep -q "reload 2" "$log" && fail "a source that does not assemble reloaded the core"
cp "$work/watch.good" "$core/Watch/watch.qtz"
touch "$core/Q_AP/watch.q_ap"
wait_log 'simhost: reload 2: .*Q_AP\\watch.q_ap'
wait "$host"
grep -q "menus at the end" "$log" || fail "simhost did not end normally"
sed -n '/menus at the end/,$p' "$log" | grep -q "Watched item 2" ||
  fail "the menu does not show the reloaded caption"
grep -q "wine: Unhandled" "$log" && fail "simhost crashed"
[ $failed -eq 0 ] || cat "$log"
[ $failed -eq 0 ] && echo "simhost --watch: reloads and refusals as expected"
exit $failed

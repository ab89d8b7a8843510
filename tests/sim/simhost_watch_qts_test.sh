#!/bin/sh
# usage: simhost_watch_qts_test.sh OUT_DIR WORK_DIR WINE_RUN QTZC WATCH_SOURCE
# simhost --watch with a source in the script language next to its image: a change is
# compiled with qtzc (found beside simhost) and the core reloaded; a broken source is refused
# at its line and the core left alone.
set -u
out=$1 work=$2 wine_run=$3 qtzc=$4 source=$5
core=$work/core
rm -rf "$work" && mkdir -p "$core/Q_AP" "$core/Watch" || exit 1
cp "$out/KLCX_AP.dll" "$out/KoltMB.dll" "$core/"
printf 'Watch\\watch.QTZ\r\n' > "$core/Q_AP/watch.q_ap"
cp "$source" "$core/Watch/watch.qts"
"$qtzc" "$core/Watch/watch.qts" "$core/Watch/watch.QTZ" || exit 1
log=$work/simhost.log
failed=0
fail() { echo "FAILED: $*"; failed=1; }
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

"$wine_run" "$out/simhost.exe" --core-folder "Z:$core/" --watch --frames 1500 --frame-ms 15 \
  > "$log" 2>&1 &
host=$!
wait_log "Kolt menu items created" && wait_version 1
sleep 1
sed -i 's/var version = 1/var version = 2/' "$core/Watch/watch.qts"
wait_log 'simhost: reload 1: Watch\\watch.qts (compiled)' && wait_version 2
sleep 1
echo 'program broken x = end' >> "$core/Watch/watch.qts"
wait_log "watch.qts does not compile, the core runs on unchanged" &&
  wait_log "watch.qts:9:16: error: 'x' is not declared"
wait "$host"
grep -q "reload 2" "$log" && fail "a source that does not compile reloaded the core"
grep -q "wine: Unhandled" "$log" && fail "simhost crashed"
[ $failed -eq 0 ] || cat "$log"
[ $failed -eq 0 ] && echo "simhost --watch: compiles and refusals as expected"
exit $failed

#!/bin/sh
# usage: qts_tools_test.sh TOOLS_DIR WORK_DIR COUNTDOWN.qts
# qtzc and the tools that read its line map: the same bytes for the same source, a listing
# beside the source, qtzdump's source lines (and its round trip through qtzasm), qtzcheck at
# source lines, qtzline on an offset and on a log, and a bad source refused at its line.
set -u
tools=$1 work=$2 source=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
failed=0
fail() { echo "FAILED: $*"; failed=1; }
expect() { grep -qF -- "$2" "$1" || { fail "$1 lacks '$2'"; cat "$1"; }; }

"$tools/qtzc" --help | grep -q -- --list || fail "qtzc --help"
"$tools/qtzc" --list "$source" "$work/a.QTZ" > "$work/list.txt" || fail "qtzc"
"$tools/qtzc" "$source" "$work/b.QTZ" || fail "qtzc again"
cmp -s "$work/a.QTZ" "$work/b.QTZ" || fail "two compiles differ"
expect "$work/list.txt" "wait 1 s"
"$tools/qtzcheck" "$work/a.QTZ" > "$work/check.txt" || { fail "qtzcheck"; cat "$work/check.txt"; }
"$tools/qtzdump" "$work/a.QTZ" > "$work/dump.qtz" || fail "qtzdump"
expect "$work/dump.qtz" "WAIT 3"
expect "$work/dump.qtz" "; countdown.qts:8"
"$tools/qtzasm" "$work/dump.qtz" "$work/c.QTZ" && cmp -s "$work/a.QTZ" "$work/c.QTZ" ||
  fail "qtzdump then qtzasm changed the image"
offset=$(grep -F "WAIT 3" "$work/list.txt" | cut -c1-4)
[ -n "$offset" ] || offset=$(awk '/wait 1 s/ {print $1}' "$work/list.txt")
"$tools/qtzline" "$work/a.QTZ" "$offset" > "$work/line.txt" || fail "qtzline"
expect "$work/line.txt" "countdown.qts:8 in program countdown"
printf '[1] Script stopped at body offset %s of Z:\\core\\Count\\A.QTZ: why\r\nother\r\n' "$offset" |
  "$tools/qtzline" "$work/a.QTZ" > "$work/log.txt"
expect "$work/log.txt" "why  [countdown.qts:8 in program countdown]"
# A source with a broken line: refused at it, no image.
printf 'var n\nprogram p\n  n = = 1\nend\n' > "$work/bad.qts"
"$tools/qtzc" "$work/bad.qts" "$work/bad.QTZ" 2> "$work/bad.txt" && fail "bad source compiled"
expect "$work/bad.txt" "bad.qts:3:7: error: "
[ -e "$work/bad.QTZ" ] && fail "bad source left an image"
# The sample: findings of a mapped image read at source lines.
printf 'var n\nprogram p\n  n = 1\nend\n' > "$work/unrun.qts"
"$tools/qtzc" "$work/unrun.qts" "$work/unrun.QTZ" 2> "$work/unrun.txt"
expect "$work/unrun.txt" "unrun.qts:2:1: warning: the program 'p' is never run"
exit $failed

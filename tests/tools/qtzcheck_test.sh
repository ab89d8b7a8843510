#!/bin/sh
# usage: qtzcheck_test.sh QTZASM QTZCHECK WORK_DIR GOOD.qtz... -- BAD.qtz...
# Good images (fixtures the core loads and runs, and the examples) get no error from qtzcheck
# nor from qtzasm --check. Each bad image gets every finding its "; expect: " lines name, the
# exit status that says whether any of them is an error, and qtzasm --check refuses to write
# an image with an error.
set -u
asm=$1 check=$2 work=$3
shift 3
rm -rf "$work" && mkdir -p "$work" || exit 1
failed=0
fail() { echo "FAILED: $*"; failed=1; }

while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  source=$1 name=$(basename "$1" .qtz)
  shift
  "$asm" "$source" "$work/$name.QTZ" || { fail "$name does not assemble"; continue; }
  "$check" "$work/$name.QTZ" > "$work/$name.out" || fail "$name: exit status $?"
  if grep -q ': error: ' "$work/$name.out"; then fail "$name has errors:"; cat "$work/$name.out"; fi
  "$asm" --check "$source" "$work/$name.checked.QTZ" 2> "$work/$name.err" &&
    cmp -s "$work/$name.QTZ" "$work/$name.checked.QTZ" ||
    fail "qtzasm --check refused or changed $name: $(cat "$work/$name.err")"
done
[ $# -gt 0 ] && shift

for source in "$@"; do
  name=$(basename "$source" .qtz)
  image="$work/$name.QTZ"
  "$asm" "$source" "$image" || { fail "$name does not assemble"; continue; }
  "$check" "$image" > "$work/$name.out"
  status=$?
  want=0
  grep -q '^; expect: [^ ]*: error: ' "$source" && want=1
  [ $status -eq $want ] || fail "$name: exit status $status, expected $want"
  grep '^; expect: ' "$source" | sed 's/^; expect: //' > "$work/$name.expect"
  [ -s "$work/$name.expect" ] || fail "$name names no expected finding"
  while IFS= read -r line; do
    grep -qF "$image: $line" "$work/$name.out" || fail "$name: missing '$line'"
  done < "$work/$name.expect"
  [ $failed -eq 0 ] || cat "$work/$name.out"
  if [ $want -eq 1 ]; then
    rm -f "$work/$name.checked.QTZ"
    if "$asm" --check "$source" "$work/$name.checked.QTZ" 2> "$work/$name.err"; then
      fail "qtzasm --check accepted $name"
    fi
    [ -e "$work/$name.checked.QTZ" ] && fail "qtzasm --check wrote $name with errors"
    grep -q ': error: ' "$work/$name.err" || fail "qtzasm --check printed no error for $name"
  fi
  # qtzasm --check names the source line of every finding, never the unwritten image; the
  # line of a finding at an instruction is the one that spells that instruction.
  "$asm" --check "$source" "$work/$name.checked.QTZ" 2> "$work/$name.err"
  grep -qF "$work/$name.checked.QTZ" "$work/$name.err" && fail "qtzasm --check names its output"
  grep -v '^    ' "$work/$name.err" | grep -qvF "$source:" &&
    fail "qtzasm --check: a finding without its source line: $(cat "$work/$name.err")"
  awk -v src="$source" '
    index($0, src ":") == 1 { split(substr($0, length(src) + 2), part, ":"); line = part[1]; next }
    /^    [0-9A-F][0-9A-F][0-9A-F][0-9A-F]  [A-Z_]+/ && $2 != "OP" { print line, $2 }' \
    "$work/$name.err" > "$work/$name.lines"
  while read -r line mnemonic; do
    sed -n "${line}p" "$source" | grep -qw "$mnemonic" ||
      fail "$name: line $line of the source is no $mnemonic: $(sed -n "${line}p" "$source")"
  done < "$work/$name.lines"
done
[ $failed -eq 0 ] && echo "qtzcheck: all images as expected"
exit $failed

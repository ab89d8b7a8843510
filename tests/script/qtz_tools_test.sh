#!/bin/sh
# usage: qtz_tools_test.sh QTZASM QTZDUMP WORK_DIR FIXTURE.qtz...
# Every fixture survives qtzasm -> qtzdump -> qtzasm byte for byte; bad source is refused with
# file, line and what was expected, and leaves no output file.
set -u
asm=$1 dump=$2 work=$3
shift 3
rm -rf "$work" && mkdir -p "$work" || exit 1
failed=0
for source in "$@"; do
  name=$(basename "$source" .qtz)
  "$asm" "$source" "$work/$name.QTZ" &&
    "$dump" "$work/$name.QTZ" > "$work/$name.dump" &&
    "$asm" "$work/$name.dump" "$work/$name.again.QTZ" &&
    cmp "$work/$name.QTZ" "$work/$name.again.QTZ" || { echo "round trip FAILED: $name"; failed=1; }
done

# source line | expected message
bad() {
  printf '%s\n' "$1" > "$work/bad.qtz"
  if "$asm" "$work/bad.qtz" "$work/bad.QTZ" 2> "$work/bad.err"; then
    echo "accepted bad source: $1"; failed=1
  elif ! grep -qF "$work/bad.qtz:$2" "$work/bad.err"; then
    echo "for '$1' expected '$2', got: $(cat "$work/bad.err")"; failed=1
  fi
  if [ -e "$work/bad.QTZ" ] || [ -e "$work/bad.QTZ.tmp" ]; then
    echo "output left behind for: $1"; failed=1
  fi
}
bad 'STORE v0' '1: expected 2 operands'
bad 'STORE nowhere, 1' '1: expected a defined label, not nowhere'
bad 'FROB 1' '1: expected an instruction name, not FROB'
bad '.string "open' '1: expected a closing double quote'
bad '.byte 256' '1: expected byte values (-128 to 255)'
bad 'x: END
x: END' '2: expected a label not defined before: x'
bad 'p: END
.start p' '2: expected a label that is not at body offset 0'
bad 'WAIT 0x100000000' '1: expected a number or a label'
bad 'MOD_CALL 12, 0, 0, 16, 0' '1: expected a prefix variable, not 0'
bad 'CFG_READ 4, 8, 8, 8, 0' '1: expected a prefix variable, not 0'
bad 'END
x: CFG_WRITE 4, 8, 8, 8, x' '2: expected a prefix variable, not 0'

# Numbers are decimal unless they begin with 0x: leading zeros change nothing.
printf '.word 010, 09, 0x10, 0X1f, 007, -010\n' > "$work/numbers.qtz"
if "$asm" "$work/numbers.qtz" "$work/numbers.QTZ"; then
  words=$(od -An -tu4 -j44 "$work/numbers.QTZ" | tr -s ' \n' ' ')
  [ "$words" = " 10 9 16 31 7 4294967286 " ] || { echo "numbers read as:$words"; failed=1; }
else
  echo "refused numbers with leading zeros"; failed=1
fi
# A body offset inside the header: the body must repeat the header's bytes there.
bad '.bodyoffset 40
.word 1' ' expected body bytes equal to the header bytes from the body offset on'
exit $failed

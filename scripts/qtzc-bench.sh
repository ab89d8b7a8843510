#!/usr/bin/env bash
# make bench's rows for the script compiler, in klcx_bench's layout: the time qtzc takes for a
# 10,000-line source beside Debian's luac5.4 on a Lua source of the same shape and length,
# both on the build machine in the same run; and the body bytes qtzc makes of the countdown and
# the sample add-on beside the same scripts written by hand in the assembler's text form.
#   scripts/qtzc-bench.sh HOST_TOOLS_DIR
set -eu
cd "$(dirname "$0")/.."
tools=${1:-build/x86_64/host-tools}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v luac5.4 > /dev/null || { echo "luac5.4 missing: scripts/install-deps.sh installs lua5.4"; exit 1; }

# The same statements in both languages: a decrement by a changing constant, a comparison
# with a constant guarding an addition of two variables, a loop that counts down.
lines=10000
{
  echo "var n = 10  var k  var i"
  echo "program p"
  for ((l = 0; l < (lines - 4) / 3; ++l)); do
    echo "  n = n - $((l % 7 + 1))"
    echo "  if n > $((l % 5)) then k = k + n end"
    echo "  while i > 0 do i = i - 1 end"
  done
  echo "end"
  echo "on start p"
} > "$work/shape.qts"
{
  echo "local n, k, i = 10, 0, 0"
  echo "local function p()"
  for ((l = 0; l < (lines - 4) / 3; ++l)); do
    echo "  n = n - $((l % 7 + 1))"
    echo "  if n > $((l % 5)) then k = k + n end"
    echo "  while i > 0 do i = i - 1 end"
  done
  echo "end"
  echo "p()"
} > "$work/shape.lua"

# CPU time (user + system, so other work on a shared machine counts less), best of 7, in
# microseconds; the two compilers take turns.
cpu_us() {  # cpu_us COMMAND...: the command's user + system time
  local TIMEFORMAT='%3U %3S' t
  t=$({ time "$@" > /dev/null; } 2>&1 | tail -n 1)
  awk -v u="${t% *}" -v s="${t#* }" 'BEGIN { printf "%d", (u + s) * 1000000 }'
}
best_qtzc=999999999 best_luac=999999999
for _ in 1 2 3 4 5 6 7; do
  t=$(cpu_us "$tools/qtzc" "$work/shape.qts" "$work/shape.QTZ"); ((t < best_qtzc)) && best_qtzc=$t
  t=$(cpu_us luac5.4 -o "$work/shape.luac" "$work/shape.lua"); ((t < best_luac)) && best_luac=$t
done

body() {  # the body bytes of an image: its size less the body offset word
  local size offset
  size=$(stat -c %s "$1")
  offset=$(od -An -tu4 -N4 "$1" | tr -d ' ')
  echo $((size - offset))
}
"$tools/qtzc" examples/countdown/Countdown/countdown.qts "$work/countdown.QTZ"
"$tools/qtzasm" bench/countdown.qtz "$work/countdown_asm.QTZ"
"$tools/qtzc" examples/sample_addon/Sample/sample.qts "$work/sample.QTZ"
"$tools/qtzasm" examples/sample_addon/Sample/sample.qtz "$work/sample_asm.QTZ"
cd_c=$(body "$work/countdown.QTZ") cd_a=$(body "$work/countdown_asm.QTZ")
sa_c=$(body "$work/sample.QTZ") sa_a=$(body "$work/sample_asm.QTZ")

row() { printf '%-56s %14s  %-14s %s\n' "$1" "$2" "$3" "$4"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "-- Script compiler (build machine)"
row "qtzc, 10,000-line source" "$(ratio "$best_qtzc" 1000)" "ms CPU" "best of 7"
row "luac5.4, the same shape in Lua" "$(ratio "$best_luac" 1000)" "ms CPU" "best of 7, same run"
row "qtzc time / luac5.4 time" "$(ratio "$best_qtzc" "$best_luac")" "x" "goal <= 1"
row "countdown: qtzc body / hand-written body" "$(ratio "$cd_c" "$cd_a")" "x" \
  "goal <= 1.5 ($cd_c / $cd_a bytes; the line map lies outside the body)"
row "sample add-on: qtzc body / hand-written body" "$(ratio "$sa_c" "$sa_a")" "x" \
  "goal <= 1.5 ($sa_c / $sa_a bytes)"

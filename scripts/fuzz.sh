#!/usr/bin/env bash
# The native fuzzing harnesses (fuzz/), built with clang, libFuzzer, ASan and UBSan.
#
#   scripts/fuzz.sh run [TARGET...]     fuzz each target for FUZZ_SECONDS (default 180) and
#                                       print executions, coverage and findings per target
#   scripts/fuzz.sh replay [TARGET...]  run every seed and fixture once through its harness;
#                                       fails on any crash, hang or sanitizer report
#
# Fuzzing grows a work corpus in build/fuzz/work/<target>/ (the repository's seeds stay as
# they are); what crashes or hangs lands in build/fuzz/findings/<target>/. Turn each finding
# into a fixture by copying it to fuzz/fixtures/<target>/ once it is mended.
set -eu
cd "$(dirname "$0")/.."
mode=${1:-}
[ $# -gt 0 ] && shift
case "$mode" in run|replay) ;; *) echo "usage: $0 run|replay [TARGET...]" >&2; exit 2 ;; esac

build=build/fuzz
seconds=${FUZZ_SECONDS:-180}
# A single input that runs longer than this is a hang.
unit_timeout=${FUZZ_UNIT_TIMEOUT:-10}

jobs=$(nproc)
cmake -S fuzz -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ > /dev/null
cmake --build "$build" -j"$jobs" > "$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }

if [ $# -gt 0 ]; then targets=("$@"); else mapfile -t targets < "$build/targets.txt"; fi

# The repository's inputs of a target: its seeds and its fixtures.
inputs() {
  for dir in "fuzz/corpus/$1" "fuzz/fixtures/$1"; do
    [ -d "$dir" ] && [ -n "$(ls -A "$dir")" ] && echo "$dir"
  done
  return 0
}

if [ "$mode" = replay ]; then
  failed=0
  for t in "${targets[@]}"; do
    [ -n "$t" ] || continue
    mapfile -t dirs < <(inputs "$t")
    files=$(find "${dirs[@]}" -type f 2>/dev/null | wc -l)
    log="$build/replay-$t.log"
    # -runs=0: each input of the given folders once, nothing new generated.
    mkdir -p "$build/replay-findings"
    if "$build/${t}_fuzz" -runs=0 -timeout="$unit_timeout" \
         -artifact_prefix="$build/replay-findings/$t-" "${dirs[@]}" > "$log" 2>&1; then
      printf 'replay %-16s %4d inputs  ok\n' "$t" "$files"
    else
      printf 'replay %-16s %4d inputs  FAILED (see %s)\n' "$t" "$files" "$log"
      tail -n 30 "$log"
      failed=1
    fi
  done
  exit $failed
fi

printf '%-16s %12s %8s %8s %9s\n' target executions cov ft findings
status=0
for t in "${targets[@]}"; do
  [ -n "$t" ] || continue
  work="$build/work/$t"
  findings="$build/findings/$t"
  log="$build/fuzz-$t.log"
  mkdir -p "$work" "$findings"
  mapfile -t dirs < <(inputs "$t")
  # New inputs go to the first folder only, so the repository's folders are read, not grown.
  "$build/${t}_fuzz" -max_total_time="$seconds" -timeout="$unit_timeout" -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$work" "${dirs[@]}" > "$log" 2>&1 || true
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  last=$(grep -E '^#[0-9]+.*cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1 || true)
  cov=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<< "$last")
  ft=$(sed -nE 's/.*ft: ([0-9]+).*/\1/p' <<< "$last")
  found=$(find "$findings" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'leak-*' \
          -o -name 'oom-*' \) | wc -l)
  [ -n "$executions" ] || executions=$(sed -nE 's/^#([0-9]+).*/\1/p' <<< "$last")
  printf '%-16s %12s %8s %8s %9s\n' "$t" "${executions:-?}" "${cov:-?}" "${ft:-?}" "$found"
  if [ "$found" -gt 0 ]; then
    status=1
    find "$findings" -type f | sed 's/^/    /'
  fi
done
exit $status

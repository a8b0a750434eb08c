#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, every linked library instrumented) and runs each of them for the given
# time, at most JOBS at once so the machine stays usable, then prints per target the coverage at the start and at
# the end, the executions and whether it crashed. Findings (crash-*, leak-*, timeout-*) land in build/fuzz/findings.
#
#   scripts/fuzz.sh [seconds per target, default 600] [parallel jobs, default 3] [target name pattern]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${1:-600}"
jobs="${2:-3}"
pattern="${3:-fuzz_}"
build="$KESTOR_ROOT/build/fuzz"

KESTOR_BUILD_JOBS="$jobs" kestor_build "$build" Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKESTOR_BUILD_FUZZ=ON -DKESTOR_BUILD_TESTS=OFF

logs="$build/fuzz-logs"
findings="$build/findings"
mkdir -p "$logs" "$findings"
targets=$(find "$build/tests/fuzz" -maxdepth 1 -type f -executable -name 'fuzz_*' -printf '%f\n' | grep -- "$pattern" | sort)

run_one() {
    local target="$1" seconds="$2" build="$3" logs="$4" findings="$5"
    local work="$build/tests/fuzz/corpus-$target"
    mkdir -p "$work"
    local extra=() asan="${ASAN_OPTIONS:-}"
    # Qt's JSON parser leaks on repeated keys in nested objects (see tests/fuzz/CMakeLists.txt).
    if [ "$target" = fuzz_tariff_file ]; then
        extra=(-detect_leaks=0)
        asan=detect_leaks=0
    fi
    ASAN_OPTIONS="$asan" "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "${extra[@]}" \
        -artifact_prefix="$findings/$target-" "$work" "$KESTOR_ROOT/tests/fuzz/corpus/$target" \
        >"$logs/$target.log" 2>&1
    echo $? >"$logs/$target.rc"
}
export -f run_one
export KESTOR_ROOT
export LSAN_OPTIONS="suppressions=$KESTOR_ROOT/tests/fuzz/lsan.supp"

echo "== Fuzzing $(echo "$targets" | wc -w) targets for ${seconds} s each, ${jobs} at once"
echo "$targets" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build" "$logs" "$findings"

failed=0
printf '%-24s %10s %10s %14s %8s  %s\n' target "cov start" "cov end" executions corpus result
for target in $targets; do
    log="$logs/$target.log"
    start=$(grep -m1 -oE 'INITED cov: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
    end=$(grep -oE '(DONE|pulse|NEW|REDUCE) +cov: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+$' || echo "$start")
    execs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
    corpus=$(grep -oE 'corp: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+$' || echo "?")
    rc=$(cat "$logs/$target.rc")
    result=ok
    if [ "$rc" != 0 ]; then
        result="FAILED (exit $rc, see $log)"
        failed=1
    fi
    printf '%-24s %10s %10s %14s %8s  %s\n' "$target" "$start" "$end" "$execs" "$corpus" "$result"
done
exit "$failed"

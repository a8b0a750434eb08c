#!/usr/bin/env bash
# Runs the whole Debug test suite several times in a row at `ctest -j 8` while the project is compiled in another
# folder beside it, as on a machine shared with other builds. A test that waits on wall-clock time a loaded machine
# misses, or shares a port, file or folder with another test, fails here even when it passes alone.
#
#   bash scripts/stress-tests.sh [runs]        (default 5 runs)
#
# KESTOR_STRESS_JOBS: ctest's parallel jobs (default 8). KESTOR_STRESS_LOAD_JOBS: compile jobs of the load beside the
# tests (default: one per core; 0 for none, on a machine already busy). The Debug build is the one of test.sh
# (build/debug), brought up to date first; the load compiles the application again and again in build/stress-load
# without ccache. The logs of each run stay in build/stress/. The last line says how many runs passed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

runs="${1:-5}"
test_jobs="${KESTOR_STRESS_JOBS:-8}"
load_jobs="${KESTOR_STRESS_LOAD_JOBS:-$(nproc)}"

# shellcheck disable=SC2086
kestor_install $KESTOR_BUILD_PACKAGES $KESTOR_TEST_PACKAGES
export QT_QPA_PLATFORM=offscreen

echo "== Debug build (as test.sh builds it)"
kestor_build "$KESTOR_ROOT/build/debug" Debug -DKESTOR_WERROR=ON -DKESTOR_BUILD_BENCH=ON \
    -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1

logs="$KESTOR_ROOT/build/stress"
mkdir -p "$logs"
load_dir="$KESTOR_ROOT/build/stress-load"
load_pid=""

stop_load() {
    if [ -n "$load_pid" ]; then
        # the load runs in a process group of its own (job control below): end the builds with their compilers
        kill -TERM -- "-$load_pid" 2>/dev/null || true
        wait "$load_pid" 2>/dev/null || true
        load_pid=""
    fi
}

source "$KESTOR_ROOT/scripts/services.sh"
kestor_services_start
trap 'stop_load; kestor_services_stop' EXIT
export KESTOR_REQUIRE_BROKER=1

if [ "$load_jobs" -gt 0 ]; then
    echo "== Load: the application compiled again and again with $load_jobs jobs in $load_dir"
    # One source a compiler, not batches: the batches of a unity build are too few to keep that many jobs busy.
    cmake -S "$KESTOR_ROOT" -B "$load_dir" -DCMAKE_BUILD_TYPE=Debug -DKESTOR_BUILD_TESTS=OFF -DKESTOR_UNITY=OFF \
        >/dev/null
    set -m
    (
        export CCACHE_DISABLE=1
        while true; do
            cmake --build "$load_dir" --target clean >/dev/null 2>&1 || true
            cmake --build "$load_dir" -j "$load_jobs" >/dev/null 2>&1 || true
        done
    ) &
    load_pid=$!
    set +m
    sleep 20 # the load is compiling by the time the first run starts
fi

passed=0
failed_tests=()
for run in $(seq "$runs"); do
    log="$logs/run-$run.log"
    echo "== Run $run of $runs (ctest -j $test_jobs, log $log)"
    started=$SECONDS
    if (cd "$KESTOR_ROOT/build/debug" && ctest --output-on-failure -j "$test_jobs") >"$log" 2>&1; then
        passed=$((passed + 1))
        echo "   passed in $((SECONDS - started)) s"
    else
        echo "   FAILED in $((SECONDS - started)) s:"
        # ctest's closing list: "  12 - tst_name (Failed)"
        failures="$(sed -n '/^The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' || true)"
        echo "${failures:-   (no test named: see the log)}"
        while read -r line; do
            [ -n "$line" ] && failed_tests+=("run $run: ${line#*- }")
        done <<<"$failures"
    fi
done
stop_load

if [ ${#failed_tests[@]} -gt 0 ]; then
    echo "== Failures"
    printf '   %s\n' "${failed_tests[@]}"
fi
echo "$passed of $runs runs passed"

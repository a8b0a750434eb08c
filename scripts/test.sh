#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite: a warning-free Debug build, a warning-free optimised
# build of the application alone, then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# fuzzers for a few seconds each.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# shellcheck disable=SC2086
kestor_install $KESTOR_BUILD_PACKAGES $KESTOR_TEST_PACKAGES

export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"

source "$KESTOR_ROOT/scripts/services.sh"
kestor_services_start
trap kestor_services_stop EXIT
# The broker was started above: a test that needs it fails instead of skipping when it is not there.
export KESTOR_REQUIRE_BROKER=1

# The builds here keep line tables only (-g1): enough for the backtraces of a failing test, and much less to
# compile and link than full debug information.
echo "== Debug build (-Wall -Wextra -Werror), tests and a short run of every benchmark (label bench-smoke)"
kestor_build "$KESTOR_ROOT/build/debug" Debug -DKESTOR_WERROR=ON -DKESTOR_BUILD_BENCH=ON \
    -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
(cd "$KESTOR_ROOT/build/debug" && ctest --output-on-failure -j "$jobs")

# The application alone (no tests, no benchmarks), optimised and in batches as run.sh builds it: the warnings GCC
# gives only after inlining at -O2 and above (values it takes for possibly unset, accesses it takes for out of bounds)
# are errors here as well.
echo "== Release build of the application (-Wall -Wextra -Werror)"
kestor_build "$KESTOR_ROOT/build/release-check" Release -DKESTOR_WERROR=ON -DKESTOR_BUILD_TESTS=OFF \
    -DKESTOR_BUILD_BENCH=OFF -DKESTOR_UNITY=ON

# With optimisation, so that code GCC accepts only at -O0 (or warns about only with optimisation) cannot come
# back; -O1, the level the sanitizers are made for.
echo "== Sanitizer build (ASan + UBSan, RelWithDebInfo at -O1)"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
kestor_build "$KESTOR_ROOT/build/asan" RelWithDebInfo -DKESTOR_WERROR=ON -DKESTOR_SANITIZE=ON \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
(cd "$KESTOR_ROOT/build/asan" && ctest --output-on-failure -j "$jobs")

if [ -f "$KESTOR_ROOT/tests/fuzz/CMakeLists.txt" ]; then
    echo "== Fuzzers (clang, libFuzzer)"
    kestor_build "$KESTOR_ROOT/build/fuzz" Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DKESTOR_BUILD_FUZZ=ON -DKESTOR_BUILD_TESTS=OFF -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
    # A few seconds per target, three at once; scripts/fuzz.sh runs them for longer.
    (cd "$KESTOR_ROOT/build/fuzz" && ctest --output-on-failure -L fuzz -j 3)
fi

#!/usr/bin/env bash
# Builds and runs every test: a normal build (build/test), one with AddressSanitizer and
# UndefinedBehaviorSanitizer (build/asan) and, when clang is there, the fuzzers (build/fuzz).
# Exits non-zero when any configuration fails.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

JOBS=$(nproc)
failed=()
summaries=()

# run_tests <name> <build folder> [ctest arguments]: runs ctest there and keeps its summary line.
run_tests() {
    local name=$1 dir=$2
    shift 2
    echo "== Configuration $name: running the tests in $dir"
    (cd "$dir" && ctest --output-on-failure -j"$JOBS" "$@") 2>&1 | tee "$dir/ctest.log"
    local status=${PIPESTATUS[0]}
    local summary
    summary=$(grep -E 'tests passed|No tests were found' "$dir/ctest.log" | tail -1)
    summaries+=("$name: ${summary:-no summary}")
    [ "$status" -eq 0 ] || failed+=("$name")
}

# build <name> <build folder> [cmake arguments]
build() {
    local name=$1 dir=$2
    shift 2
    echo "== Configuration $name: configuring $dir"
    cmake -S . -B "$dir" -G Ninja "$@" || return 1
    echo "== Configuration $name: building everything"
    cmake --build "$dir" -j"$JOBS"
}

configuration() {
    local name=$1 dir=$2
    shift 2
    if build "$name" "$dir" "$@"; then
        run_tests "$name" "$dir"
    else
        summaries+=("$name: build failed")
        failed+=("$name")
    fi
}

fuzz_configuration() {
    if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
        echo "== Configuration fuzz: skipped, clang is not installed"
        return
    fi
    local dir=build/fuzz
    echo "== Configuration fuzz: configuring $dir"
    if ! CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DZU_FUZZ=ON; then
        summaries+=("fuzz: configure failed")
        failed+=(fuzz)
        return
    fi
    echo "== Configuration fuzz: building fuzzers"
    if cmake --build "$dir" -j"$JOBS" --target fuzzers; then
        run_tests fuzz "$dir" -L fuzz
    else
        summaries+=("fuzz: build failed")
        failed+=(fuzz)
    fi
}

ensure_packages || exit 1
rm -f build/test/ctest.log build/asan/ctest.log build/fuzz/ctest.log
configuration test build/test
configuration asan build/asan -DZU_SANITIZE=ON
fuzz_configuration

echo "== Summary"
if [ ${#failed[@]} -ne 0 ]; then
    echo "== Failed configurations: ${failed[*]}"
fi
for line in "${summaries[@]}"; do
    echo "$line"
done
# One closing line over all configurations: "N passed, N failed".
total_passed=0
total_failed=0
for log in build/test/ctest.log build/asan/ctest.log build/fuzz/ctest.log; do
    [ -f "$log" ] || continue
    counts=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1 |
        sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1 \2/')
    [ -n "$counts" ] || continue
    read -r log_failed log_total <<<"$counts"
    total_failed=$((total_failed + log_failed))
    total_passed=$((total_passed + log_total - log_failed))
done
echo "tests: $total_passed passed, $total_failed failed"
[ ${#failed[@]} -eq 0 ]

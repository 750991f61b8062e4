#!/usr/bin/env bash
# Every vector unit (ZAVEL_VECTOR_UNIT, held to what the processor has) and thread count gives the same table,
# byte for byte (every number is written as its shortest text, so equal bytes are equal bits): the statistics
# page's estimates, href and LSCV fixed kernels with both kernels and rule sets, on the given fixtures.
# Usage: vector_units_test.sh PATH-TO-ZAVEL FIXTURE...
set -uo pipefail

zavel=$(realpath "$1")
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

runs=("--fixed-kernel lscv" "--fixed-kernel lscv --fixed-kernel-rules adehabitathr"
      "--fixed-kernel href --kernel epanechnikov" "--fixed-kernel href --same-grid")
for fixture in "$@"; do
    fixture=$(realpath "$fixture")
    for run in "${runs[@]}"; do
        # shellcheck disable=SC2086
        ZAVEL_VECTOR_UNIT=baseline "$zavel" analyse --unit-size 1 --by-animal --threads 1 $run "$fixture" \
            >"$work/reference.csv" 2>"$work/err.txt"
        status=$?
        [[ $status == 0 || $status == 1 ]] || fail "$fixture $run: baseline ended with $status: $(cat "$work/err.txt")"
        grep -q fixed_kernel "$work/reference.csv" || fail "$fixture $run: no fixed kernel rows"
        for unit in baseline avx2 avx512; do
            for threads in 1 3 15; do
                # shellcheck disable=SC2086
                ZAVEL_VECTOR_UNIT=$unit "$zavel" analyse --unit-size 1 --by-animal --threads $threads $run \
                    "$fixture" >"$work/other.csv" 2>/dev/null
                cmp -s "$work/reference.csv" "$work/other.csv" ||
                    fail "$fixture $run: $unit on $threads threads differs: $(diff "$work/reference.csv" "$work/other.csv" | head -3)"
            done
        done
    done
done

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"

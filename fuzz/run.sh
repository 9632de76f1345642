#!/usr/bin/env bash
# Coverage-guided fuzzing of natjoin's whole in-memory path (fuzz/check_run.cpp).
#
# Usage: fuzz/run.sh [SECONDS]        (default 60)
#
# Builds the fuzz preset (clang, libFuzzer, ASan, UBSan) when needed, then
# runs fuzz_natjoin with one worker for SECONDS over a working copy of the
# seed corpus in build/fuzz/corpus (inputs it finds stay there, across runs,
# and never touch fuzz/corpus). Crashes, timeouts and leaks are written to
# build/fuzz/artifacts/; the log of each run goes to build/fuzz/logs/.
# Minimise one with:
#   build/fuzz/fuzz/fuzz_natjoin -minimize_crash=1 -runs=100000 \
#       -exact_artifact_path=fuzz/regressions/NAME build/fuzz/artifacts/crash-...
# and keep it in fuzz/regressions/, where the ordinary test build
# checks it on every run.
#
# Environment: FUZZ_BUILD_JOBS (default 1) for the build.
# Exit status: 0 when nothing was found, 1 when a run found a fault, 2 usage.
set -euo pipefail

seconds=${1:-60}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: fuzz/run.sh [SECONDS]" >&2
    exit 2
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=build/fuzz
binary=$build/fuzz/fuzz_natjoin

if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake --preset fuzz >/dev/null
fi
cmake --build --preset fuzz --parallel "${FUZZ_BUILD_JOBS:-1}" >/dev/null

mkdir -p "$build/corpus" "$build/artifacts" "$build/logs"
cp fuzz/corpus/* "$build/corpus/"
# The golden cases of the end-to-end tests seed it as well.
cp tests/e2e/cases/*.in "$build/corpus/"
log=$build/logs/$(date +%Y%m%d-%H%M%S).log
stamp=$(mktemp)
trap 'rm -f "$stamp"' EXIT

status=0
"$binary" "$build/corpus" \
    -dict=fuzz/natjoin.dict \
    -max_len=4096 \
    -timeout=10 \
    -rss_limit_mb=2048 \
    -max_total_time="$seconds" \
    -artifact_prefix="$build/artifacts/" \
    -print_final_stats=1 \
    >"$log" 2>&1 || status=$?

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
coverage=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1 || true)
echo "fuzz: ${seconds} s, ${executions:-?} executions, ${coverage:-no coverage reported}, corpus $(ls "$build/corpus" | wc -l) inputs"
echo "fuzz: log $log"

found=$(find "$build/artifacts" -type f -newer "$stamp" | sort)
if [[ $status -ne 0 || -n $found ]]; then
    echo "fuzz: FOUND a fault (libFuzzer exit status $status):"
    grep -E 'check failed|ERROR: |SUMMARY: |^input: ' "$log" | head -n 20 || true
    for f in $found; do echo "fuzz: reproducer $f"; done
    exit 1
fi
echo "fuzz: no fault found"

#!/bin/sh
# Runs every fuzz target of a fuzzing build for a bounded time (FUZZ_SECONDS
# each, 60 by default) on a copy of its seed corpus, then prints one line per
# target: inputs executed, inputs per second, coverage, peak memory. A crash,
# sanitizer report, leak, hang or runaway memory fails the run; the input that
# caused it is kept in <build>/fuzz/artifacts/, to be added to the target's
# corpus as a fixture that the normal test build replays.
set -eu
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
list="$build/fuzz/targets.txt"
artifacts="$build/fuzz/artifacts"
[ -f "$list" ] || { echo "no fuzz targets in $build" >&2; exit 1; }
mkdir -p "$artifacts"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

targets=$(mktemp)
summary=$(mktemp)
trap 'rm -f "$targets" "$summary"' EXIT
sort -u "$list" >"$targets"
failed=0

# The value of one of libFuzzer's final statistics in a log.
stat() { sed -n "s/^stat::$1: *//p" "$2" | tail -1; }

while read -r name corpus options; do
    work=$(mktemp -d)
    log="$work.log"
    cp -R "$corpus"/. "$work"/
    echo "fuzzing $name for ${seconds}s" >&2
    # shellcheck disable=SC2086 # the target's options are separate words
    if "$build/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$name-" $options "$work" >"$log" 2>&1; then
        result=ok
    else
        result=FAILED
        failed=1
        tail -60 "$log" >&2
        ls "$artifacts/$name-"* 2>/dev/null | sed 's/^/kept input: /' >&2 || true
    fi
    coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    printf '%-20s %12s %10s %8s %8s  %s\n' "$name" "$(stat number_of_executed_units "$log")" \
        "$(stat average_exec_per_sec "$log")" "${coverage:--}" "$(stat peak_rss_mb "$log")" "$result" >>"$summary"
    rm -rf "$work" "$log"
done <"$targets"

printf '%-20s %12s %10s %8s %8s  %s\n' "fuzz target" "inputs" "inputs/s" "coverage" "peak MB" "result"
cat "$summary"
exit "$failed"

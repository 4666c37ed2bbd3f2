#!/bin/sh
# Runs every fuzz target of a fuzzing build for a bounded time on a copy of its
# seed corpus. Fails on the first crash, sanitizer report, leak or hang.
set -eu
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
list="$build/fuzz/targets.txt"
[ -f "$list" ] || { echo "no fuzz targets in $build"; exit 0; }
sort -u "$list" | while read -r name corpus; do
    work=$(mktemp -d)
    cp -r "$corpus"/. "$work"/ 2>/dev/null || true
    echo "fuzzing $name for ${seconds}s"
    "$build/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$work" 2>"$work.log" || { tail -50 "$work.log"; exit 1; }
    grep -E 'stat::number_of_executed_units' "$work.log" || true
    rm -rf "$work" "$work.log"
done

#!/bin/sh
# Runs every benchmark of a build and prints one report.
set -eu
build=${1:-build}
for b in "$build"/bench/*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" --benchmark_counters_tabular=true
done

#!/bin/sh
# The style checks of `make lint`: clang-format (.clang-format) over every
# tracked C++ source, changing nothing, and clang-tidy (.clang-tidy) over
# every file the build compiles, from its compile_commands.json; each runs
# its files in parallel. Prints what is off and fails; run from the top of
# the tree with the build folder and the number of jobs.
set -eu
build=${1:-build}
jobs=${2:-$(nproc)}
[ -f "$build/compile_commands.json" ] || { echo "lint: no $build/compile_commands.json; configure first" >&2; exit 1; }

status=0
echo "clang-format: tracked sources" >&2
git ls-files -z '*.cpp' '*.h' | xargs -0 -n 16 -P "$jobs" clang-format --dry-run --Werror || status=1

# The tree's own files only: not what the build folder generates.
root=$(pwd -P)
build_abs=$(cd "$build" && pwd -P)
echo "clang-tidy: the files of $build/compile_commands.json" >&2
# GCC's warning flags in the database that clang does not know are no errors here.
run-clang-tidy -p "$build" -j "$jobs" -quiet -extra-arg=-Wno-unknown-warning-option \
    "^$root/(?!${build_abs#"$root"/}/)" >"$build/clang-tidy.log" 2>&1 || status=1
# run-clang-tidy prints each command and the counts of suppressed warnings; the findings are what is left.
grep -E '(warning|error):' "$build/clang-tidy.log" | sort -u >&2 || true
[ "$status" -eq 0 ] && echo "lint: clean" >&2
exit "$status"

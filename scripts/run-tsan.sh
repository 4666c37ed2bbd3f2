#!/bin/sh
# Runs the named test executables of a ThreadSanitizer build (make tsan) one
# after the other and prints one line for each: passed, or failed with the
# end of its log (a race report, a lock-order report or a failed test). The
# whole log of each is kept in <build>/tsan/.
# The runtime needs a fixed layout of the address space, which the address
# randomisation of newer kernels can break ("unexpected memory mapping"):
# each executable runs with randomisation off for itself alone (setarch -R),
# leaving the system's settings as they are.
set -eu
[ "$#" -ge 2 ] || { echo "usage: run-tsan.sh BUILD TEST..." >&2; exit 2; }
build=$1
shift
logs="$build/tsan"
mkdir -p "$logs"
export TSAN_OPTIONS="second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
# As ctest runs them: the sound tests never open a real device.
export SDL_AUDIODRIVER=dummy
failed=0
for name in "$@"; do
    exe="$build/tests/$name"
    log="$logs/$name.log"
    if [ ! -x "$exe" ]; then
        echo "tsan: $name: no executable $exe" >&2
        failed=1
        continue
    fi
    started=$(date +%s)
    if setarch "$(uname -m)" -R "$exe" --gtest_brief=1 >"$log" 2>&1; then
        echo "tsan: $name: passed ($(($(date +%s) - started)) s)" >&2
    else
        failed=1
        if grep -q 'WARNING: ThreadSanitizer' "$log"; then
            reason="ThreadSanitizer reports"
        else
            reason="failed"
        fi
        echo "tsan: $name: $reason; the end of $log:" >&2
        tail -60 "$log" >&2
    fi
done
exit "$failed"

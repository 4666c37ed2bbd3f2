#!/bin/sh
# Holds the source tree to its layers: a file may include headers of its own
# folder and of the folders its layer stands on, never of a layer above or
# beside it. Test code (tests/, testing/ folders, *_test, *_bench, *_fuzz
# files) may also include the test support of those layers and the platform
# backends (to show what a user would see or hear). Prints every include that
# breaks this and fails; run from the top of the tree.
set -eu
cd "${1:-.}"

# layer: the folders it may include besides its own.
layers='
base:
screen: base
terminal: base screen
tones: base screen
sound: base screen tones
songfile: base screen
window: base screen tones sound
midi: base screen
shell: base screen tones songfile
instrument: base screen tones songfile shell
playback: base screen tones songfile shell
editor: base screen tones songfile shell
menu: base screen tones songfile shell
apps: base screen terminal tones sound songfile shell instrument playback editor menu window midi
tests: base screen terminal tones sound songfile shell instrument playback editor menu window midi apps
'

allowed_for() {
    printf '%s\n' "$layers" | sed -n "s/^$1:\(.*\)$/\1/p"
}

status=0
# The tracked sources, or outside a checkout every source but the build folders'.
sources() {
    git ls-files '*.cpp' '*.h' 2>/dev/null ||
        find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||'
}

for file in $(sources); do
    layer=${file%%/*}
    [ "$layer" = "$file" ] && continue
    [ "$layer" = cmake ] && continue
    if ! printf '%s\n' "$layers" | grep -q "^$layer:"; then
        echo "$file: folder $layer is not a known layer"
        status=1
        continue
    fi
    allowed="$layer $(allowed_for "$layer")"
    case "$file" in
        tests/*|*/testing/*|*_test.cpp|*_bench.cpp|*_fuzz.cpp) test_code=yes ;;
        *) test_code=no ;;
    esac
    for include in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file"); do
        target=${include%%/*}
        ok=no
        for a in $allowed; do [ "$target" = "$a" ] && ok=yes; done
        if [ "$test_code" = yes ]; then
            case "$target" in tests|terminal|sound|window) ok=yes ;; esac
        fi
        case "$include" in
            */testing/*) [ "$test_code" = no ] && ok=no ;;
        esac
        if [ "$ok" = no ]; then
            echo "$file: includes $include, which $layer may not use"
            status=1
        fi
    done
done
[ $status -eq 0 ] && echo "layers: every include runs downward"
exit $status

#!/bin/sh
# Checks the manual pages: groff with all warnings prints nothing for each,
# every long option a program's --help lists is in that program's page, the
# files they name are where the installation puts them, and none tells of
# the source tree's make targets.
# Arguments: the folder of the generated pages (share/man), the programs' folder.
set -eu
pages=$1
bin=$2
status=0
found=0
for page in "$pages"/man*/*.[0-9]; do
    [ -f "$page" ] || continue
    found=1
    warnings=$(groff -man -ww -z "$page" 2>&1) || true
    if [ -n "$warnings" ]; then
        echo "$page: groff warns:"
        echo "$warnings"
        status=1
    fi
    if grep -q '@[A-Z_]*@' "$page"; then
        echo "$page: a placeholder was not filled in"
        status=1
    fi
    # Each file is named as installed: a bare name (in the working folder), a
    # whole path, or one from the home folder or an environment variable.
    relative=$(sed -n '/^\.SH FILES/,/^\.SH /{/^\.I [^/~$][^ ]*\//p}' "$page")
    if [ -n "$relative" ]; then
        echo "$page: FILES names a path that is not where the program is installed: $relative"
        status=1
    fi
    if grep -n -E '^\.BR? make( |$)|make (run|install|test|deb)' "$page"; then
        echo "$page: tells of make, which an installed program has nothing to do with"
        status=1
    fi
done
[ "$found" = 1 ] || { echo "no manual pages in $pages"; exit 1; }
for program in tunedeck tunerun crtmode; do
    page="$pages/man1/$program.1"
    for option in $("$bin/$program" --help | grep -o -e '--[a-z][a-z-]*' | sort -u); do
        # The page writes each dash as \-.
        escaped=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
        if ! grep -q -e "$escaped" "$page"; then
            echo "$page: does not describe $option"
            status=1
        fi
    done
done
[ $status -eq 0 ] && echo "manual pages: no groff warnings, every option described"
exit $status

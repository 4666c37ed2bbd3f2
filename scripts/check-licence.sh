#!/bin/sh
# The licence reads the same wherever it is given: LICENSE holds the MIT
# licence under the project's copyright line, and debian/copyright, in the
# machine-readable format, gives every file that copyright and the licence
# under Debian's name for it, Expat, with the very same text.
# Argument: the source folder.
set -u
src=$1
status=0
fail() {
    echo "licence: $*"
    status=1
}

[ "$(sed -n 1p "$src/LICENSE")" = "MIT License" ] || fail "LICENSE does not begin with \"MIT License\""
[ "$(sed -n 3p "$src/LICENSE")" = "Copyright (c) 2026 The TUNEDECK authors" ] ||
    fail "LICENSE has not the copyright line \"Copyright (c) 2026 The TUNEDECK authors\""

copyright=$src/debian/copyright
[ "$(sed -n 1p "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "debian/copyright is not in the machine-readable format"

# The paragraph that begins with the line given, its fields one a line.
paragraph() {
    awk -v first="$1" '
        $0 == "" { inside = 0; started = 1; next }
        (NR == 1 || started) && $0 == first { inside = 1 }
        { started = 0 }
        inside { print }' "$copyright"
}
files=$(paragraph "Files: *")
printf '%s\n' "$files" | grep -qx "Copyright: 2026 The TUNEDECK authors" ||
    fail "the Files: * paragraph has not \"Copyright: 2026 The TUNEDECK authors\""
printf '%s\n' "$files" | grep -qx "License: Expat" || fail "the Files: * paragraph has not \"License: Expat\""

# The licence paragraph's text: one blank of indent off, " ." an empty line.
given=$(paragraph "License: Expat" | sed -n '2,$p' | sed -e 's/^ \.$//' -e 's/^ //')
wanted=$(sed -n '5,$p' "$src/LICENSE")
[ -n "$given" ] || fail "debian/copyright has no License: Expat paragraph with its text"
[ "$given" = "$wanted" ] || fail "the Expat text of debian/copyright is not the text of LICENSE"

[ $status -eq 0 ] && echo "licence: LICENSE and debian/copyright give the MIT (Expat) licence alike"
exit $status

#!/bin/sh
# Holds the source tree to the layers of cmake/layers.txt, the table CMake
# links the layers' libraries by: a file may include headers of its own layer
# and of the layers its row names, never of a layer above or beside it. Test
# code (tests/, testing/ folders, *_test, *_bench, *_fuzz files) may also
# include what its row names after "|"; test support (a testing/ folder) is
# for test code only. A file's layer is the longest layer name that is a
# folder of its path (sound/render/wav_file.h is in sound/render). The
# layers' libraries link each other only through the same rows
# (tunedeck_link_layer): a layer's CMakeLists.txt that names another layer's
# library in target_link_libraries breaks it too. Prints every include and
# link that breaks this and fails; run from the top of the tree.
set -eu
cd "${1:-.}"
table=cmake/layers.txt
[ -f "$table" ] || { echo "layers: no $table here" >&2; exit 1; }

# The tracked sources, or outside a checkout every source but the build folders'.
sources() {
    git ls-files '*.cpp' '*.h' 2>/dev/null ||
        find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||'
}

status=0
sources | awk -v table="$table" '
function layer_of(path,    i, best) {
    best = ""
    for (i = 1; i <= count; i++)
        if (index(path, names[i] "/") == 1 && length(names[i]) > length(best)) best = names[i]
    return best
}
BEGIN {
    while ((getline row < table) > 0) {
        sub(/#.*/, "", row)
        if (row !~ /:/) continue
        name = row; sub(/:.*/, "", name)
        rest = row; sub(/^[^:]*:/, "", rest)
        used = rest; sub(/\|.*/, "", used)
        extra = ""
        if (rest ~ /\|/) { extra = rest; sub(/^[^|]*\|/, "", extra) }
        names[++count] = name
        code[name] = " " name " " used " "
        tests[name] = code[name] extra " "
    }
    close(table)
    status = 0
}
{
    file = $0
    if (file !~ /\// || file ~ /^cmake\//) next
    layer = layer_of(file)
    if (layer == "") {
        print file ": not in a layer of " table
        status = 1
        next
    }
    test_code = file ~ /^tests\// || file ~ /\/testing\// || file ~ /_(test|bench|fuzz)\.cpp$/
    allowed = test_code ? tests[layer] : code[layer]
    while ((getline line < file) > 0) {
        if (line !~ /^#include "/) continue
        include = line
        sub(/^#include "/, "", include); sub(/".*/, "", include)
        target = layer_of(include)
        ok = target != "" && index(allowed, " " target " ") > 0
        if (include ~ /\/testing\// && !test_code) ok = 0
        if (!ok) {
            print file ": includes " include ", which " layer " may not use"
            status = 1
        }
    }
    close(file)
}
END { exit status }' || status=1

# A layer's library is named after its folder, "/" as "_"; the programs and
# the tests (apps, tests) link what they need by name, and so does test code.
lists=$(git ls-files '*CMakeLists.txt' 2>/dev/null || find . -path './build*' -prune -o -name CMakeLists.txt -print | sed 's|^\./||')
printf '%s\n' $lists | awk -v table="$table" '
BEGIN {
    while ((getline row < table) > 0) {
        sub(/#.*/, "", row)
        if (row !~ /:/) continue
        name = row; sub(/:.*/, "", name)
        library = name; gsub(/\//, "_", library)
        layer_of_library[library] = name
        if (name != "apps" && name != "tests") is_layer[name] = 1
    }
    close(table)
    status = 0
}
{
    file = $0
    folder = file; sub(/\/?CMakeLists\.txt$/, "", folder)
    if (!(folder in is_layer)) next
    while ((getline line < file) > 0) {
        if (line !~ /^[ \t]*target_link_libraries\(/) continue
        sub(/^[ \t]*target_link_libraries\(/, "", line); sub(/\).*/, "", line)
        n = split(line, word, /[ \t]+/)
        for (i = 2; i <= n; i++)
            if ((word[i] in layer_of_library) && layer_of_library[word[i]] != folder) {
                print file ": links " word[i] " by name; the row of " folder " in " table " says what it links"
                status = 1
            }
    }
    close(file)
}
END { exit status }' || status=1

[ $status -eq 0 ] && echo "layers: every include runs downward and every layer links by $table"
exit $status

#!/bin/sh
# Writes the zsh or the fish completion of the three programs from their own
# option tables, as each program's --help prints them, when they are built:
# an option added to a program is completed without a change here. The few
# options whose values are fixed words take them from the bash completion's
# table (_tunedeck_option_values in tunedeck.bash), so every shell offers
# the same values.
# Usage: generate-completion.sh zsh|fish TUNEDECK_BASH PROGRAMS_FOLDER OUTPUT
# (for fish, OUTPUT is a folder that gets one file a program).
set -eu
[ $# -eq 4 ] || { echo "usage: $0 zsh|fish TUNEDECK_BASH PROGRAMS_FOLDER OUTPUT" >&2; exit 2; }
shell=$1
values_table=$2
bin=$3
output=$4
programs="tunedeck tunerun crtmode"

# "--name word word" for each option of the bash table's value list.
values=$(sed -n "s/^ *\(--[a-z-]*\)) COMPREPLY=(\$(compgen -W '\([^']*\)'.*/\1 \2/p" "$values_table")
[ -n "$values" ] || { echo "$0: no option values in $values_table" >&2; exit 1; }

# The options of a program as lines "SHORT LONG VALUE-NAME SONGS|- HELP"
# ("-" for an empty field); the first line is "operands SONG" when the
# synopsis names a song operand, else "operands -".
options() {
    LC_ALL=C "$bin/$1" --help | awk '
        NR == 1 { print "operands", ($0 ~ / SONG$/ ? "SONG" : "-") }
        /^ +-/ {
            line = $0
            sub(/^ +/, "", line)
            shape = line
            sub(/  .*/, "", shape)
            help = substr(line, length(shape) + 1)
            sub(/^ +/, "", help)
            short = "-"; long = "-"; value = "-"
            n = split(shape, names, ", ")
            for (i = 1; i <= n; i++) {
                name = names[i]
                if (name ~ /=/) { value = name; sub(/^[^=]*=/, "", value); sub(/=.*/, "", name) }
                if (name ~ /^--/) long = substr(name, 3); else short = substr(name, 2)
            }
            print short, long, value, help
        }'
}

# The fixed values of --NAME, or nothing.
values_of() {
    printf '%s\n' "$values" | awk -v name="--$1" '$1 == name { $1 = ""; sub(/^ /, ""); print }'
}

zsh_quote() { printf '%s' "$1" | sed "s/'/'\\\\''/g"; }
# An _arguments description: brackets escaped.
zsh_describe() { zsh_quote "$(printf '%s' "$1" | sed 's/\([][\\]\)/\\\1/g')"; }
fish_quote() { printf '%s' "$1" | sed "s/[\\\\']/\\\\&/g"; }

write_zsh() {
    cat <<'EOF'
#compdef tunedeck tunerun crtmode
# zsh completion of tunedeck, tunerun and crtmode, made from each program's
# --help when it was built.

# The songs that ship with the program, found from its own place as the
# program finds them.
_tunedeck_shipped_songs() {
    local program=${commands[$1]:A}
    [[ -n $program ]] || return 1
    local -a songs
    songs=(${program:h}/../share/tunedeck/songs/*.(#i)sng(N:t))
    (( $#songs )) && _wanted songs expl 'song that ships' compadd -a songs
}

# Song files of the folder (.sng in either case), then those that ship.
_tunedeck_songs() {
    local ret=1
    _files -g '*.(#i)sng' && ret=0
    [[ $PREFIX == */* ]] || _tunedeck_shipped_songs $service && ret=0
    return ret
}

case $service in
EOF
    for program in $programs; do
        printf '    %s)\n        _arguments -s -S' "$program"
        options "$program" | while read -r short long value help; do
            [ "$short" = operands ] && continue
            action=""
            case $value in
                -) ;;
                SONG) action=_tunedeck_songs ;;
                FILE) action=_files ;;
                *)
                    words=$(values_of "$long")
                    [ -n "$words" ] && action="($words)"
                    ;;
            esac
            description=$(zsh_describe "$help")
            if [ "$value" = - ]; then
                spec_short="-$short"
                spec_long="--$long"
                tail="[$description]"
            else
                spec_short="-$short+"
                spec_long="--$long="
                tail="[$description]:$(zsh_quote "$value"):$action"
            fi
            if [ "$short" != - ]; then
                printf " \\\\\n            '(-%s --%s)'{%s,%s}'%s'" "$short" "$long" "$spec_short" "$spec_long" "$tail"
            else
                printf " \\\\\n            '%s%s'" "$spec_long" "$tail"
            fi
        done
        if options "$program" | head -n 1 | grep -q ' SONG$'; then
            printf " \\\\\n            ':song file:_tunedeck_songs'"
        fi
        printf '\n        ;;\n'
    done
    printf 'esac\n'
}

write_fish() {
    program=$1
    cat <<EOF
# fish completion of $program, made from its --help when it was built.

# The songs that ship with the program, found from its own place as the
# program finds them.
function __tunedeck_shipped_songs --argument-names program
    set -l path (command -s -- \$program); or return
    set path (realpath -- \$path); or return
    set -l folder (string replace -r '/[^/]*\$' '' -- \$path)/../share/tunedeck/songs
    for song in \$folder/*
        string match -qir '\\.sng\$' -- \$song; and string replace -r '.*/' '' -- \$song
    end
end

# Song files (.sng in either case) and folders where the word points, then
# the songs that ship.
function __tunedeck_songs --argument-names program
    set -l word (string replace -r '^--[^=]*=' '' -- (commandline -ct))
    for file in \$word*
        if test -d \$file
            echo \$file/
        else if string match -qir '\\.sng\$' -- \$file
            echo \$file
        end
    end
    string match -q '*/*' -- \$word; or __tunedeck_shipped_songs \$program
end

complete -c $program -f
EOF
    options "$program" | while read -r short long value help; do
        if [ "$short" = operands ]; then
            [ "$long" = SONG ] && printf "complete -c %s -n 'not string match -q -- \"-*\" (commandline -ct)' -a '(__tunedeck_songs %s)'\n" "$program" "$program"
            continue
        fi
        line="complete -c $program"
        [ "$short" != - ] && line="$line -s $short"
        line="$line -l $long"
        case $value in
            -) ;;
            SONG) line="$line -x -a '(__tunedeck_songs $program)'" ;;
            FILE) line="$line -r -F" ;;
            *)
                words=$(values_of "$long")
                if [ -n "$words" ]; then line="$line -x -a '$words'"; else line="$line -x"; fi
                ;;
        esac
        printf "%s -d '%s'\n" "$line" "$(fish_quote "$help")"
    done
}

case $shell in
    zsh) write_zsh >"$output.new" && mv "$output.new" "$output" ;;
    fish)
        mkdir -p "$output"
        for program in $programs; do
            write_fish "$program" >"$output/$program.fish.new"
            mv "$output/$program.fish.new" "$output/$program.fish"
        done
        ;;
    *) echo "$0: no completion for $shell" >&2; exit 2 ;;
esac

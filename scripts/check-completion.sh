#!/bin/bash
# Runs the bash completion of the three programs as bash would on a few
# command lines, in a folder of sample files, with the built programs first
# on PATH (their --help gives the options, their place the shipped songs),
# and checks what it offers.
# Arguments: the completion file, the folder of the built programs.
set -u
completion=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
PATH=$(cd "$2" && pwd):$PATH
export LC_ALL=C
bash_completion=/usr/share/bash-completion/bash_completion
if [ ! -f "$bash_completion" ]; then
    echo "bash-completion is not installed: skipped"
    exit 0
fi
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
touch song.sng LOUD.SNG Mixed.Sng mary.sng notes.txt out.wav
mkdir tunes

# shellcheck disable=SC1090
source "$bash_completion"
source "$completion"

# Completes the words as typed (the last one being completed); prints the offers sorted.
offers() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    local function=_tunedeck
    [ "$1" = tunerun ] && function=_tunerun
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

status=0
expect() {
    local want=$1
    shift
    local got
    got=$(offers "$@")
    if [ "$got" != "$want" ]; then
        echo "completion of '$*': got '$got', want '$want'"
        status=1
    fi
}

# Where a program's whole option list is offered, these must be among it
# (other options may come).
expect_among() {
    local wanted=$1
    shift
    local got option
    got=" $(offers "$@")"
    for option in $wanted; do
        if [[ $got != *" $option "* ]]; then
            echo "completion of '$*': '$option' is not offered in '$got'"
            status=1
        fi
    done
}

# The folder's songs, then those that ship; the folder's mary hides the shipped one.
songs="LOUD.SNG Mixed.Sng amazing.sng effects.sng elise.sng greenslv.sng jacques.sng jingle.sng mary.sng"
songs="$songs odejoy.sng saints.sng song.sng tunes twinkle.sng yankee.sng "

expect "$songs" tunerun ""
expect "--format " tunerun --f
expect "--rate " tunerun -o x.wav --r
expect "--window " tunerun --w
expect "wav " tunerun --format w
expect "44100 48000 " tunerun --rate 4
expect "44100 48000 " tunerun --rate=4
expect "pc pc-raw " tunerun --speaker p
expect "pc pc-raw " tunerun --speaker=p
expect "--speaker " tunerun --sp
expect "$songs" tunerun --speaker pc ""
expect "$songs" tunerun --window ""
expect "out.wav tunes " tunerun -o ""
expect "$songs" tunerun -o x.wav ""
expect "$songs" tunerun song.sng ""
expect "odejoy.sng " tunerun od
expect "./song.sng " tunerun ./so
expect_among "-h --help --version -o --output --format --rate --speaker --window" tunerun -
# After the song name, "-" or "--" there are no options: a dash starts a name.
expect " " tunerun song.sng -
expect " " tunerun -- -

expect_among "-h --help --version --window --terminal --speaker" tunedeck ""
expect_among "--help --version --window --terminal --speaker" tunedeck --
expect "--terminal " tunedeck --te
expect "clean pc pc-raw " tunedeck --speaker ""
expect "clean " tunedeck --window --speaker=c
expect "whole " tunedeck --scale w
expect "LOUD.SNG Mixed.Sng mary.sng song.sng tunes " tunedeck --edit ""
expect "odejoy.sng " tunedeck --play od
expect "$songs" tunedeck --play=""
expect_among "--edit --play --no-blink --scale" tunedeck --
expect "smooth whole " tunedeck --scale ""
expect "whole " tunedeck --scale=w
expect "smooth " tunerun --window --scale s
expect "--no-blink " tunerun --no
expect "none " tunedeck --midi n
expect "record " tunedeck --start r

expect_among "-h --help --version" crtmode ""
expect "--version " crtmode --v

[ $status -eq 0 ] && echo "bash completion: the options, their values and the song files offered"
exit $status

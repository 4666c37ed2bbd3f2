#!/bin/zsh -f
# Runs the zsh completion of the three programs as an interactive zsh runs
# it: each command line is typed into a zsh on a pseudo-terminal (zpty) and
# completed with Tab, in a folder of sample files, with the built programs
# first on PATH (their places give the shipped songs); every word the
# completion system offers is caught on its way to compadd and compared.
# Arguments: the folder holding _tunedeck, the folder of the built programs.
emulate -L zsh
setopt err_return no_unset
zmodload zsh/zpty
completion_folder=${1:A}
path=(${2:A} $path)
export LC_ALL=C
folder=$(mktemp -d)
trap 'rm -rf -- $folder' EXIT
cd $folder
touch song.sng LOUD.SNG Mixed.Sng mary.sng notes.txt out.wav
mkdir tunes

# One interactive zsh on a pseudo-terminal for every line: Tab runs the
# completion system, each word it offers is printed on its way to compadd,
# and the end of each completion is marked.
zpty completion zsh -f -i
zpty -w completion "PS1='' PS2='' RPS1=''; fpath=(${(q)completion_folder} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w completion 'compadd() {
    if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
    local -a hits
    builtin compadd -A hits "$@"
    local word; for word in $hits; do print -r -- "<offer>$word</offer>"; done
    builtin compadd "$@"
}'
zpty -w completion 'finished() { print -r -- "<done>" }'
zpty -w completion 'capture() { comppostfuncs=(finished); _main_complete }; zle -C capture complete-word capture'
zpty -w completion 'bindkey -e; bindkey "^I" capture; print -r -- "<ready>"'
zpty -r completion line '*<ready>*'

# The words offered for the line as typed (the last one being completed), sorted.
offers() {
    zpty -w -n completion "$1"$'\t'
    local out="" line
    while zpty -r completion line; do
        out+=$line
        [[ $line == *'<done>'* ]] && break
    done
    # The line is emptied for the next one.
    zpty -w -n completion $'\C-e\C-u'
    print -r -- $out | grep -ao '<offer>[^<]*</offer>' | sed 's/^<offer>//; s/<\/offer>$//' | sort -u | tr '\n' ' '
}

failed=0
expect() {
    local want=$1 line=$2 got
    got=$(offers $line)
    if [[ $got != "$want" ]]; then
        print -r -- "completion of '$line': got '$got', want '$want'"
        failed=1
    fi
}
# These must be among the offers (other options may come).
expect_among() {
    local wanted=$1 line=$2 got option
    got=" $(offers $line)"
    for option in ${=wanted}; do
        if [[ $got != *" $option "* ]]; then
            print -r -- "completion of '$line': '$option' is not offered in '$got'"
            failed=1
        fi
    done
}

# The folder's songs and folders, and those that ship.
expect "LOUD.SNG Mixed.Sng amazing.sng effects.sng elise.sng greenslv.sng jacques.sng jingle.sng mary.sng odejoy.sng saints.sng song.sng tunes twinkle.sng yankee.sng " "tunerun "
expect "--format " "tunerun --f"
expect "--rate " "tunerun -o x.wav --r"
expect "44100 48000 " "tunerun --rate 4"
expect "44100 48000 " "tunerun --rate=4"
expect "pc pc-raw " "tunerun --speaker p"
expect "pc pc-raw " "tunerun --speaker=p"
expect "LOUD.SNG Mixed.Sng mary.sng notes.txt out.wav song.sng tunes " "tunerun -o "
expect "odejoy.sng " "tunerun od"
expect_among "--help --version --output --format --rate --speaker --window --no-blink --scale" "tunerun --"

expect "--terminal " "tunedeck --te"
expect "clean pc pc-raw " "tunedeck --speaker "
expect "whole " "tunedeck --scale w"
expect "odejoy.sng " "tunedeck --play od"
expect "record " "tunedeck --start r"
expect "none " "tunedeck --midi n"
expect_among "--help --version --window --terminal --speaker --edit --play --start --no-blink" "tunedeck --"

expect "--version " "crtmode --v"

zpty -d completion
(( failed == 0 )) && print "zsh completion: the options, their values and the song files offered"
exit $failed

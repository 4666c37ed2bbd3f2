#!/bin/bash
# Runs tunerun's bash completion as bash would on a few command lines, in a
# folder of sample files, and checks what it offers.
# Argument: the completion file.
set -u
completion=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
bash_completion=/usr/share/bash-completion/bash_completion
if [ ! -f "$bash_completion" ]; then
    echo "bash-completion is not installed: skipped"
    exit 0
fi
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
touch song.sng LOUD.SNG Mixed.Sng notes.txt out.wav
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
    _tunerun tunerun "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

status=0
expect() {
    local want=$1
    shift
    local got
    got=$(offers "$@")
    if [ "$got" != "$want" ]; then
        echo "tunerun completion of '$*': got '$got', want '$want'"
        status=1
    fi
}

expect "LOUD.SNG Mixed.Sng song.sng tunes " tunerun ""
expect "--format " tunerun --f
expect "--rate " tunerun -o x.wav --r
expect "wav " tunerun --format w
expect "44100 48000 " tunerun --rate 4
expect "pc pc-raw " tunerun --speaker p
expect "--speaker " tunerun --sp
expect "LOUD.SNG Mixed.Sng song.sng tunes " tunerun --speaker pc ""
expect "out.wav tunes " tunerun -o ""
expect "LOUD.SNG Mixed.Sng song.sng tunes " tunerun -o x.wav ""
expect "LOUD.SNG Mixed.Sng song.sng tunes " tunerun song.sng ""
# After the song name or "--" there are no options: a dash starts a name.
expect " " tunerun song.sng -
expect " " tunerun -- -
[ $status -eq 0 ] && echo "bash completion: options and song files offered"
exit $status

# bash completion for tunerun: its options, and song files (.sng in either
# case, the songs that ship too) where the song name goes. Uses the helpers
# of tunedeck.bash, which comes first in the installed completion.

_tunerun() {
    local cur prev words cword split
    _init_completion -s || return

    local valued
    valued=" $(_tunedeck_options "$1" valued) "
    case $prev in
        -o | --output)
            _filedir '@([wW][aA][vV]|[mM][iI][dD]|[mM][iI][dD][iI])'
            return
            ;;
        -h | --help | --version)
            return
            ;;
    esac
    if [[ $valued == *" $prev "* ]]; then
        _tunedeck_option_values "$prev" || _filedir
        return
    fi
    $split && return

    # Options come only before the song name; after "--" or a name, only files.
    local i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            -- | -) break ;;
            -*=*) ;;
            -*) [[ $valued == *" ${words[i]} "* ]] && ((i++)) ;;
            *) break ;;
        esac
    done
    if ((i == cword)) && [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_tunedeck_options "$1")" -- "$cur"))
        return
    fi
    _filedir '[sS][nN][gG]'
    _tunedeck_shipped_songs "$1"
} &&
    complete -F _tunerun tunerun

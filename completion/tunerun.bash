# bash completion for tunerun: its options, and song files (.sng in either
# case) where the song name goes.

_tunerun() {
    local cur prev words cword
    _init_completion || return

    case $prev in
        -o | --output)
            _filedir '@([wW][aA][vV]|[mM][iI][dD]|[mM][iI][dD][iI])'
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W 'wav mid' -- "$cur"))
            return
            ;;
        --rate)
            COMPREPLY=($(compgen -W '8000 11025 22050 44100 48000 96000' -- "$cur"))
            return
            ;;
        --speaker)
            COMPREPLY=($(compgen -W 'clean pc pc-raw' -- "$cur"))
            return
            ;;
        -h | --help | --version)
            return
            ;;
    esac

    # Options come only before the song name; after "--" or a name, only files.
    local i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --) break ;;
            -o | --output | --format | --rate | --speaker) ((i++)) ;;
            -*) ;;
            *) break ;;
        esac
    done
    if ((i == cword)) && [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-h --help --version -o --output --format --rate --speaker' -- "$cur"))
        return
    fi
    _filedir '[sS][nN][gG]'
} &&
    complete -F _tunerun tunerun

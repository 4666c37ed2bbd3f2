# bash completion for tunedeck and crtmode, and what the three programs'
# completions share (tunerun.bash follows this file in the one installed
# completion). The options are those each program's --help lists, so they
# are the program's own option table.

# The options in the help of the program (the command word as typed), each
# followed by a blank: all of them, or with "valued" those that take a value
# ("--speaker=VOICE" there).
_tunedeck_options() {
    LC_ALL=C "$1" --help 2>/dev/null | awk -v which="${2-all}" -v ORS=" " '
        /^ +-/ {
            shape = $0
            sub(/^ +/, "", shape)
            sub(/  .*/, "", shape)
            valued = shape ~ /=/
            n = split(shape, names, ", ")
            for (i = 1; i <= n; i++) {
                name = names[i]
                sub(/=.*/, "", name)
                if (which == "all" || valued) print name
            }
        }'
}

# The values of an option where they are few and fixed; false for any other
# option. The zsh and fish completions take their values from this table.
_tunedeck_option_values() {
    case $1 in
        --speaker) COMPREPLY=($(compgen -W 'clean pc pc-raw' -- "$cur")) ;;
        --format) COMPREPLY=($(compgen -W 'wav mid' -- "$cur")) ;;
        --rate) COMPREPLY=($(compgen -W '8000 11025 22050 44100 48000 96000' -- "$cur")) ;;
        --scale) COMPREPLY=($(compgen -W 'smooth whole' -- "$cur")) ;;
        --midi) COMPREPLY=($(compgen -W 'none' -- "$cur")) ;;
        --start) COMPREPLY=($(compgen -W 'audition record playback editor' -- "$cur")) ;;
        *) return 1 ;;
    esac
}

# Adds the songs that ship with the program (found from its own place, as the
# program finds them) whose names start with the word, unless offered already.
_tunedeck_shipped_songs() {
    [[ $cur == */* ]] && return
    local program song name offered
    program=$(type -P -- "$1") || return
    program=$(readlink -f -- "$program") || return
    for song in "${program%/*}/../share/tunedeck/songs/"*.[sS][nN][gG]; do
        name=${song##*/}
        [[ -f $song && $name == "$cur"* ]] || continue
        for offered in "${COMPREPLY[@]}"; do
            [[ $offered == "$name" ]] && continue 2
        done
        COMPREPLY+=("$name")
    done
}

# tunedeck and crtmode take options only: the option's value where it has
# one (a song's name for --edit and --play), else the options.
_tunedeck() {
    local cur prev words cword split
    _init_completion -s || return

    # The editor opens songs of the working folder; Playback also those that ship.
    case $prev in
        --edit)
            _filedir '[sS][nN][gG]'
            return
            ;;
        --play)
            _filedir '[sS][nN][gG]'
            _tunedeck_shipped_songs "$1"
            return
            ;;
    esac
    if [[ " $(_tunedeck_options "$1" valued) " == *" $prev "* ]]; then
        _tunedeck_option_values "$prev" || _filedir
        return
    fi
    $split && return
    COMPREPLY=($(compgen -W "$(_tunedeck_options "$1")" -- "$cur"))
} &&
    complete -F _tunedeck tunedeck crtmode

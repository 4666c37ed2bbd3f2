#!/bin/sh
# Runs the fish completion of the three programs as fish runs it
# (`complete -C` on each command line, in one fish), in a folder of sample
# files, with the built programs first on PATH (their places give the
# shipped songs), and checks what it offers.
# Arguments: the folder of the fish completions, the folder of the built programs.
set -u
completions=$(cd "$1" && pwd)
PATH=$(cd "$2" && pwd):$PATH
export PATH LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/songs"
cd "$work/songs" || exit 1
touch song.sng LOUD.SNG Mixed.Sng mary.sng notes.txt out.wav
mkdir tunes

# Each case: the offers wanted (sorted, each followed by a blank, or "among:"
# and words that must be among them), a tab, the line as typed.
cases=$(cat <<'CASES'
LOUD.SNG Mixed.Sng amazing.sng effects.sng elise.sng greenslv.sng jacques.sng jingle.sng mary.sng odejoy.sng saints.sng song.sng tunes/ twinkle.sng yankee.sng 	tunerun 
--format 	tunerun --f
--rate 	tunerun -o x.wav --r
44100 48000 	tunerun --rate 4
--rate=44100 --rate=48000 	tunerun --rate=4
pc pc-raw 	tunerun --speaker p
LOUD.SNG Mixed.Sng mary.sng notes.txt out.wav song.sng tunes/ 	tunerun -o 
odejoy.sng 	tunerun od
./song.sng 	tunerun ./so
among: --help --version --output --format --rate --speaker --window --no-blink --scale	tunerun --
--terminal 	tunedeck --te
clean pc pc-raw 	tunedeck --speaker 
whole 	tunedeck --scale w
odejoy.sng 	tunedeck --play od
--play=odejoy.sng 	tunedeck --play=od
./LOUD.SNG ./Mixed.Sng ./mary.sng ./song.sng ./tunes/ 	tunedeck --edit ./
record 	tunedeck --start r
none 	tunedeck --midi n
among: --help --version --window --terminal --speaker --edit --play --start --no-blink	tunedeck --
--version 	crtmode --v
CASES
)

# One fish answers every line: the offers of each, one line of words.
printf '%s\n' "$cases" | cut -f 2 >"$work/lines"
"${FISH:-fish}" --no-config --private -c "
    set fish_complete_path $completions \$fish_complete_path
    while read -l line
        complete -C \"\$line\" | string replace -r '\t.*' '' | sort -u | string join ' ' | string replace -r '\$' ' '
        or echo ' '
    end
" <"$work/lines" >"$work/offered" 2>&1 || { cat "$work/offered"; exit 1; }

n=0
printf '%s\n' "$cases" | while IFS='	' read -r want line; do
    n=$((n + 1))
    got=$(sed -n "${n}p" "$work/offered")
    case $want in
        among:*)
            for option in ${want#among:}; do
                case " $got" in
                    *" $option "*) ;;
                    *) echo "completion of '$line': '$option' is not offered in '$got'"; echo fail >>"$work/failed" ;;
                esac
            done
            ;;
        *) [ "$got" = "$want" ] || { echo "completion of '$line': got '$got', want '$want'"; echo fail >>"$work/failed"; } ;;
    esac
done
[ -e "$work/failed" ] && exit 1
echo "fish completion: the options, their values and the song files offered"

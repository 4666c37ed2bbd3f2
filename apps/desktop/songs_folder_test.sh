#!/bin/sh
# The songs folder for each way a desktop names (or does not name) its music
# folder: each case runs the script under a fresh home.
set -eu
script="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

check() { # case name, user-dirs.dirs line or "", expected folder below the home
    home="$work/$1"
    mkdir -p "$home/.config"
    [ -z "$2" ] || printf '%s\n' "$2" > "$home/.config/user-dirs.dirs"
    got=$(env -u XDG_CONFIG_HOME HOME="$home" sh "$script")
    if [ "$got" != "$home/$3" ] || [ ! -d "$home/$3" ]; then
        echo "$1: got '$got', expected '$home/$3' made"
        failed=1
    fi
}

check no-music-folder-set "" Music/TUNEDECK
check music-folder-named 'XDG_MUSIC_DIR="$HOME/Tunes"' Tunes/TUNEDECK
check music-folder-is-home 'XDG_MUSIC_DIR="$HOME/"' Music/TUNEDECK
check music-folder-with-space 'XDG_MUSIC_DIR="$HOME/My Music"' "My Music/TUNEDECK"
# A music folder that cannot hold the songs folder (a file there) fails with a
# line that names it, since make run shows nothing else.
home="$work/music-is-a-file"
mkdir -p "$home/.config"
: > "$home/Music"
if err=$(env -u XDG_CONFIG_HOME HOME="$home" sh "$script" 2>&1 >/dev/null); then
    echo "music-is-a-file: the songs folder was said to be made"
    failed=1
elif [ "$err" != "tunedeck-songs-folder: cannot make or write the songs folder $home/Music/TUNEDECK" ]; then
    echo "music-is-a-file: said '$err'"
    failed=1
fi
# Without a home: one line, nothing printed as a folder, nothing made (the
# script runs in an empty folder, which must stay empty; "/Music" stays absent).
for how in unset empty; do
    cwd="$work/no-home-$how"
    mkdir -p "$cwd"
    if [ "$how" = unset ]; then
        out=$(cd "$cwd" && env -u HOME -u XDG_CONFIG_HOME sh "$script" 2>"$work/err") && status=0 || status=$?
    else
        out=$(cd "$cwd" && env -u XDG_CONFIG_HOME HOME= sh "$script" 2>"$work/err") && status=0 || status=$?
    fi
    err=$(cat "$work/err")
    if [ "$status" -ne 1 ] || [ -n "$out" ] || [ -n "$(ls -A "$cwd")" ] ||
        [ "$err" != "tunedeck-songs-folder: HOME is not set, so there is no music folder for the songs" ]; then
        echo "home-$how: status $status, printed '$out', said '$err', made '$(ls -A "$cwd")'"
        failed=1
    fi
done
exit $failed

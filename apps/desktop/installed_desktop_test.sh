#!/bin/sh
# The desktop's files as a package installs them, read by the desktop's own
# tools: the menu entry (desktop-file-validate), the software centres'
# listing (appstreamcli validate --pedantic), song files known by their type
# (update-mime-database, xdg-mime) and opened with the entry, and the icons
# at every size.
# Arguments: the build tree, then the icon sizes.
set -u
build=$1
shift
sizes=$*
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
share=$prefix/share
status=0
fail() {
    echo "$1"
    status=1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
    cat "$work/install.log"
    exit 1
}

entry=$share/applications/tunedeck.desktop
out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate failed"
[ -z "$out" ] || fail "desktop-file-validate: $out"
# Every command of the entry (its own and its actions') starts the installed launcher.
launcher=$prefix/libexec/tunedeck/tunedeck-desktop
[ -x "$launcher" ] || fail "no launcher at $launcher"
sed -n 's/^Exec=//p' "$entry" >"$work/exec"
[ "$(wc -l <"$work/exec")" -eq 3 ] || fail "the entry has not three commands: $(cat "$work/exec")"
while read -r command; do
    case $command in
        "$launcher %f" | "$launcher --start=editor" | "$launcher --start=record") ;;
        *) fail "unexpected command in the entry: $command" ;;
    esac
done <"$work/exec"

set -- "$share"/metainfo/*.metainfo.xml
[ $# -eq 1 ] && [ -f "$1" ] || fail "not one metainfo file in $share/metainfo: $*"
metainfo=$1
if ! out=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1); then
    fail "appstreamcli validate --pedantic: $out"
fi
grep -q '<launchable type="desktop-id">tunedeck.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not launch tunedeck.desktop"

# The type of a song, as a file manager asks for it, with no other
# installation's types and no user's choices in the way.
XDG_DATA_DIRS=$share update-mime-database "$share/mime" || fail "update-mime-database failed"
update-desktop-database "$share/applications" || fail "update-desktop-database failed"
home=$work/home
mkdir -p "$home" "$work/files"
printf '55,8,9\r\n0,8,9\r\n' >"$work/files/song.sng"
printf '55,8,9\r\n' >"$work/files/LOUD.SNG"
printf 'notes\n' >"$work/files/notes.txt"
query() {
    HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config XDG_DATA_DIRS=$share \
        XDG_CURRENT_DESKTOP= DE= xdg-mime query "$@" 2>&1
}
for file in song.sng LOUD.SNG:text/x-tunedeck-song notes.txt:text/plain; do
    name=${file%%:*}
    want=${file#*:}
    [ "$want" = "$file" ] && want=text/x-tunedeck-song
    got=$(query filetype "$work/files/$name")
    [ "$got" = "$want" ] || fail "xdg-mime query filetype $name: got '$got', want '$want'"
done
got=$(query default text/x-tunedeck-song)
[ "$got" = tunedeck.desktop ] || fail "songs open with '$got', not tunedeck.desktop"
grep -q '<sub-class-of type="text/plain"/>' "$share/mime/text/x-tunedeck-song.xml" ||
    fail "a song is not a kind of plain text"

# A PNG of each size, drawn at that size, the scalable and the symbolic icon.
for size in $sizes; do
    png=$share/icons/hicolor/${size}x$size/apps/tunedeck.png
    got=$(file -b "$png" 2>&1)
    case $got in
        "PNG image data, $size x $size,"*) ;;
        *) fail "$png: $got" ;;
    esac
done
for svg in scalable/apps/tunedeck.svg symbolic/apps/tunedeck-symbolic.svg; do
    [ -s "$share/icons/hicolor/$svg" ] || fail "no icon $svg"
done
[ $status -eq 0 ] && echo "desktop files: entry, listing, song type and icons as installed"
exit $status

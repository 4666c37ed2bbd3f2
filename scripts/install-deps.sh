#!/bin/sh
# Installs the Debian packages that building, running and testing need.
# Does nothing when every package is present already.
set -eu

# groff checks the manual pages, bash-completion runs the completion's test,
# libasound2-dev lets the programs keep ALSA's messages off the screen,
# python3-mido reads exported MIDI files back (for /usr/bin/python3), and a
# private PulseAudio server lets the tests hear what tunerun plays. The
# window draws with console-setup-linux's VGA fonts (read through zlib); its
# tests run a private Xvfb, send keys through XTest and check the desktop
# entry with desktop-file-validate. The Debian package is built with
# debhelper and dpkg-dev, checked by lintian, and its manual pages are looked
# up with man-db.
packages="cmake ninja-build g++ make pkg-config libsdl2-dev libasound2-dev libvterm-dev \
libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev libncurses-dev \
groff bash-completion python3-mido pulseaudio pulseaudio-utils \
console-setup-linux zlib1g-dev libx11-dev libxtst-dev xvfb desktop-file-utils \
debhelper dpkg-dev lintian man-db"

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
    sudo_cmd=""
else
    sudo_cmd="sudo"
fi
$sudo_cmd apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq $missing

#!/bin/sh
# Installs the Debian packages that building and running (`run`) or also
# testing, benchmarking and packaging (`all`, the default) need, or make
# alone (`make`: the quick-start scripts' first step on a bare system).
# Does nothing when every package is present already.
set -eu

set_name="${1:-all}"

# Building and running: the compiler and build tools, libpulse for the sound
# (a PulseAudio-protocol server's deep stream), SDL2 for the window and the
# sound where no such server is there, libasound2-dev to keep ALSA's messages off the screen, libvterm for
# the window's command terminal, libtinfo for the
# terminal check, zlib for the window's gzipped VGA fonts from
# console-setup-linux, xdg-user-dir to find the user's music folder, and
# librtmidi-dev (with the ALSA and JACK libraries) for a MIDI keyboard,
# libx11-dev for the window's X error handling (a window destroyed by
# another program), and rsvg-convert (librsvg2-bin) to draw the desktop
# icon's PNGs from its SVG.
run_packages="cmake ninja-build g++ make pkg-config libsdl2-dev libpulse-dev libasound2-dev libvterm-dev \
libncurses-dev zlib1g-dev console-setup-linux xdg-user-dirs \
librtmidi-dev libjack-jackd2-dev librsvg2-bin libx11-dev"

# Testing: GoogleTest and Benchmark; clang with its runtime for the sanitizer
# and fuzz builds; libtsan2, GCC's ThreadSanitizer runtime, for `make tsan`; clang-format and clang-tidy for `make lint`; groff checks the manual pages, bash-completion runs the
# completion's test, python3-mido reads exported MIDI files back (for
# /usr/bin/python3), and private PulseAudio and PipeWire servers let the
# tests hear what the programs play. The window's tests run a private Xvfb,
# send keys through XTest and check the desktop entry with
# desktop-file-validate. The Debian package is built with debhelper and
# dpkg-dev, checked by lintian, and its manual pages are looked up with
# man-db. dwm is the window manager the full-screen test runs under;
# notify-send (libnotify-bin) shows the desktop launcher's failures. The
# MIDI tests run jackd2's dummy driver and play notes with python3-jack-client.
# The installed desktop files are read by appstreamcli (appstream), the
# shared-mime-info tools and xdg-mime (xdg-utils, with libfile-mimeinfo-perl
# reading the song type's globs); zsh and fish run their completions.
# (PipeWire's ALSA packages are left out: they would remove PulseAudio.)
test_packages="libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev libtsan2 clang-format clang-tidy \
groff bash-completion python3-mido pulseaudio pulseaudio-utils \
pipewire pipewire-pulse wireplumber dbus libasound2-plugins \
libx11-dev libxtst-dev xvfb desktop-file-utils \
debhelper dpkg-dev lintian man-db dwm libnotify-bin jackd2 python3-jack-client \
appstream shared-mime-info xdg-utils libfile-mimeinfo-perl zsh fish"

case "$set_name" in
    make) packages="make" ;;
    run) packages="$run_packages" ;;
    all) packages="$run_packages $test_packages" ;;
    *) echo "usage: install-deps.sh [make|run|all]" >&2; exit 2 ;;
esac

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo_cmd=""
elif command -v sudo >/dev/null 2>&1; then
    sudo_cmd="sudo"
else
    echo "install-deps.sh: installing needs root or sudo; as root: apt-get install$missing" >&2
    exit 1
fi
echo "Installing:$missing"
$sudo_cmd apt-get update -qq
# Through env, as sudo drops the caller's environment: no package may stop to ask.
# shellcheck disable=SC2086
$sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing

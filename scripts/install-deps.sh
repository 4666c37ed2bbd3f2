#!/bin/sh
# Installs the Debian packages that building, running and testing need.
# Does nothing when every package is present already.
set -eu

packages="cmake ninja-build g++ make pkg-config libsdl2-dev libvterm-dev \
libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev libncurses-dev \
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

#!/bin/sh
# Builds the Debian package from this source tree into OUT (a folder of the
# build tree) and checks it with lintian: no error and no warning may remain.
# Usage: build-deb.sh OUT [JOBS]  (JOBS from the environment, or every core)
# The sources are copied to OUT/tunedeck-VERSION first, since
# dpkg-buildpackage builds inside its source folder and puts the package
# beside it; so the checkout itself stays clean.
set -eu

[ $# -ge 1 ] || { echo "usage: $0 OUT [JOBS]" >&2; exit 2; }
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
jobs=${2:-${JOBS:-$(nproc)}}

for tool in dpkg-buildpackage dpkg-parsechangelog dh lintian; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is missing (make deps installs it)" >&2; exit 77; }
done

version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
stage="$out/tunedeck-$version"
rm -rf "$stage"
mkdir -p "$stage"

# The files under version control and the new ones not ignored; outside a
# git checkout, everything but the build folders.
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$src" && git ls-files -z --cached --others --exclude-standard | xargs -0 -r sh -c \
        'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
        tar -C "$src" --null -T - -cf - | tar -C "$stage" -xf -
else
    tar -C "$src" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$stage" -xf -
fi

rm -f "$out"/tunedeck_"$version"_*.deb "$out"/tunedeck-dbgsym_"$version"_*.deb
options="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$jobs"
(cd "$stage" && DEB_BUILD_OPTIONS="$options" dpkg-buildpackage -us -uc -b)

arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb="$out/tunedeck_${version}_$arch.deb"
[ -f "$deb" ] || { echo "$0: no $deb was built" >&2; exit 1; }
echo "lintian $deb"
lintian --display-info --fail-on error,warning "$deb"
rm -rf "$stage"
echo "Built $deb"

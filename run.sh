#!/bin/sh
# Quick start on a bare Debian: installs make (through sudo when not root),
# then `make run` installs what running needs, builds and starts tunedeck.
set -eu
cd "$(dirname "$0")"
sh scripts/install-deps.sh make
exec make run "$@"

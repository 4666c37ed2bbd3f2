#!/bin/sh
# Quick start on a bare Debian: installs make (through sudo when not root),
# then `make test` installs the test tools, builds everything and runs the tests.
set -eu
cd "$(dirname "$0")"
sh scripts/install-deps.sh make
exec make test "$@"

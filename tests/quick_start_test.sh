#!/bin/sh
# The quick-start scripts on a machine without make: what each step asks
# apt-get for, through sudo only when not root, and what it hands on to make.
# apt-get, sudo, dpkg-query, id and make are stubs that write what they were
# asked into a log; the PATH holds nothing else but a few plain tools.
set -eu
root="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

bin="$work/bin"
mkdir -p "$bin"
for tool in sh dirname grep cat env; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
# dpkg-query: a package is installed when its name is a line of $INSTALLED.
cat > "$bin/dpkg-query" <<'STUB'
#!/bin/sh
for last; do :; done
grep -qx "$last" "$INSTALLED" && printf 'install ok installed'
exit 0
STUB
cat > "$bin/apt-get" <<'STUB'
#!/bin/sh
echo "${AS_ROOT_BY:-} apt-get $* ${DEBIAN_FRONTEND:-}" >> "$LOG"
STUB
cat > "$bin/sudo" <<'STUB'
#!/bin/sh
# As sudo does, the caller's environment stays behind.
AS_ROOT_BY=sudo exec env -u DEBIAN_FRONTEND "$@"
STUB
cat > "$bin/id" <<'STUB'
#!/bin/sh
echo "$FAKE_UID"
STUB
cat > "$bin/make" <<'STUB'
#!/bin/sh
echo "make $*" >> "$LOG"
STUB
chmod +x "$bin/dpkg-query" "$bin/apt-get" "$bin/sudo" "$bin/id" "$bin/make"

# Runs "sh ROOT/COMMAND" as the uid with those packages installed and sudo
# there or not; leaves the status in $status, the log in $asked, the output in $said.
run_step() { # command, uid, installed packages, sudo (yes/no)
    log="$work/log"
    : > "$log"
    printf '%s\n' $3 > "$work/installed"
    [ "$4" = yes ] || mv "$bin/sudo" "$work/sudo.away"
    status=0
    # shellcheck disable=SC2086
    said=$(env -i PATH="$bin" LOG="$log" INSTALLED="$work/installed" FAKE_UID="$2" sh "$root"/$1 2>&1) || status=$?
    [ "$4" = yes ] || mv "$work/sudo.away" "$bin/sudo"
    asked=$(cat "$log")
}

# case name, command, uid, installed, sudo, expected status, expected log
check() {
    run_step "$2" "$3" "$4" "$5"
    if [ "$status" != "$6" ] || [ "$asked" != "$7" ]; then
        printf '%s: status %s (expected %s), asked:\n%s\nexpected:\n%s\nsaid:\n%s\n' "$1" "$status" "$6" "$asked" "$7" "$said"
        failed=1
    fi
}

check root-run run.sh 0 "" yes 0 " apt-get update -qq 
 apt-get install -y -qq make noninteractive
make run"
check user-test test.sh 1000 "" yes 0 "sudo apt-get update -qq 
sudo apt-get install -y -qq make noninteractive
make test"
check make-there-run run.sh 1000 make yes 0 "make run"
check make-there-test-no-sudo test.sh 0 make no 0 "make test"
check options-handed-on "run.sh JOBS=2" 0 make no 0 "make run JOBS=2"
check user-without-sudo run.sh 1000 "" no 1 ""

# The user without sudo is told what to install, in one line.
run_step run.sh 1000 "" no
if [ "$said" != "install-deps.sh: installing needs root or sudo; as root: apt-get install make" ]; then
    echo "user-without-sudo: said '$said'"
    failed=1
fi

# make's two targets then install their sets: the run set for `make run`, the
# test tools too for `make test`.
for target in run:run test:all; do
    if ! command make -C "$root" -n "${target%%:*}" 2>/dev/null | grep -q "install-deps.sh ${target#*:}\$"; then
        echo "make ${target%%:*}: does not install the ${target#*:} set"
        failed=1
    fi
done
# set, a package it must ask for, one it must not ask for ("-" none)
for row in "run g++ libgtest-dev" "run librtmidi-dev jackd2" "all libgtest-dev -" "all cmake -" "make make cmake"; do
    # shellcheck disable=SC2086
    set -- $row
    run_step "scripts/install-deps.sh $1" 0 "" no
    install=$(printf '%s\n' "$asked" | grep ' install ' || true)
    case " $install " in *" $2 "*) ;; *) echo "install-deps.sh $1: does not ask for $2: $install"; failed=1 ;; esac
    case " $install " in *" $3 "*) echo "install-deps.sh $1: asks for $3: $install"; failed=1 ;; esac
done
exit $failed

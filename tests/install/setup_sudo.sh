# SPDX-License-Identifier: GPL-3.0-or-later
# What scripts/setup.sh (which both of the README's commands run) decides
# to do, never installing anything: a copy of it runs with a PATH of the
# test's own, where dpkg-query reports the packages the case makes missing,
# gs finds the caption's font or not, and sudo and apt-get are stand-ins
# that say what they were asked and do nothing. Where the test is root,
# each user's case runs as nobody, who has no sudo rights, and once with
# the real sudo, which refuses nobody; root's own case runs as root.
# In each case the lines, in their order, and the status: what it installs
# and writes is said before anything is done; where sudo cannot run (not
# installed, no rights, a password and no terminal) the one command an
# administrator would run, and status 1, with nothing asked of sudo but
# whether it may run.
#   setup_sudo.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

as_user=()
user=$(id -un)
if [[ $(id -u) -eq 0 ]]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    user=nobody
fi
chmod 0755 "$work"
tree=$work/tree
mkdir -p "$tree/scripts" "$tree/data"
cp "$source_dir/scripts/setup.sh" "$tree/scripts/"
cp "$source_dir/data/50stillframe-dejavu.conf" "$tree/data/"
setup=$tree/scripts/setup.sh
state=$work/state
font_file=$(dpkg -L fonts-dejavu-extra | grep '/DejaVuSansCondensed\.ttf$' | head -n 1)
[[ -n $font_file ]] || fail "fonts-dejavu-extra has no DejaVuSansCondensed.ttf"

# The stand-ins. Each says on standard output what it was asked to do,
# and does none of it; $state holds what they keep.
fakes=$work/fakes
mkdir "$fakes"
cat >"$fakes/dpkg-query" <<'END'
#!/bin/bash
# dpkg-query -W -f=... PACKAGE: installed, unless the case lists it. The
# rest (dpkg -L asks dpkg-query -L) is the real one's.
[[ $1 == -W ]] || exec "$REAL_DPKG_QUERY" "$@"
for missing in $FAKE_MISSING; do
    [[ $missing == "${!#}" ]] && exit 1
done
printf 'install ok installed'
END
cat >"$fakes/gs" <<'END'
#!/bin/bash
# Finds the font where the case says so, or once update-gsfontmap has run.
if [[ $FAKE_GS == resolves || ($FAKE_GS == after_alias && -e $FAKE_STATE/gsfontmap) ]]; then
    echo 'DejaVu Sans Condensed'
fi
END
cat >"$fakes/apt-get" <<'END'
#!/bin/bash
echo "apt-get $* (DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-})"
END
cat >"$fakes/sudo" <<'END'
#!/bin/bash
# grant: runs without a password; password: asks for one (-v), which is
# given; refuse: asks, and refuses the user. The checks are kept in
# $FAKE_STATE/checks; a command is said, tee's standard input kept.
if [[ $1 == -n || $1 == -v ]]; then
    echo "$*" >>"$FAKE_STATE/checks"
    [[ $FAKE_SUDO == grant ]] && exit 0
    if [[ $1 == -n ]]; then echo "sudo: a password is required" >&2; exit 1; fi
    [[ $FAKE_SUDO == password ]] && exit 0
    echo "Sorry, user $(id -un) may not run sudo." >&2
    exit 1
fi
[[ $FAKE_SUDO != refuse ]] || { echo "sudo ran a command for a user it refuses: $*"; exit 1; }
# On standard error: the script sends tee's output to /dev/null.
echo "sudo: $*" >&2
case $1 in
    tee) cat >"$FAKE_STATE/tee" ;;
    update-gsfontmap) : >"$FAKE_STATE/gsfontmap" ;;
esac
END
chmod 0755 "$fakes"/*
# The real tools the script uses, and the real sudo for one case.
tools=$work/tools
mkdir "$tools"
for tool in env id grep sed head dpkg dirname basename cat tee; do
    ln -s "$(command -v "$tool")" "$tools/$tool"
done

# case NAME USER TERMINAL SUDO MISSING GS ARGUMENTS STATUS: runs the copy
# as USER (user or root), under a terminal (script) or with none (setsid),
# with SUDO (grant, password, refuse, real, none), the packages MISSING
# and gs doing GS (resolves, after_alias, none); the lines it gives (both
# streams, in order) must be $expected, and its status STATUS.
case_run()
{
    local name=$1 who=$2 terminal=$3 sudo=$4 missing=$5 gs=$6 arguments=$7 expected_status=$8 bin command status=0
    rm -rf "$state"
    mkdir -m 0777 "$state"
    bin=$work/bin_$name
    mkdir "$bin"
    ln -s "$tools"/* "$fakes/dpkg-query" "$fakes/apt-get" "$bin/"
    [[ $gs == none ]] || ln -s "$fakes/gs" "$bin/gs"
    case $sudo in
        real) ln -s "$(command -v sudo)" "$bin/sudo" ;;
        none) ;;
        *) ln -s "$fakes/sudo" "$bin/sudo" ;;
    esac
    command=(env -i PATH="$bin" HOME="$state" LC_ALL=C FAKE_MISSING="$missing" FAKE_GS="$gs" FAKE_SUDO="$sudo"
             FAKE_STATE="$state" REAL_DPKG_QUERY="$(command -v dpkg-query)" /bin/bash "$setup")
    [[ -z $arguments ]] || command+=($arguments)
    [[ $who == root ]] || command=("${as_user[@]}" "${command[@]}")
    if [[ $terminal == yes ]]; then
        script -qec "$(printf '%q ' "${command[@]}")" "$work/typescript" </dev/null >/dev/null || status=$?
        tr -d '\r' <"$work/typescript" | grep -av '^Script ' >"$work/lines" || true
    else
        setsid -w "${command[@]}" </dev/null >"$work/lines" 2>&1 || status=$?
    fi
    if [[ $(cat "$work/lines") != "$expected" ]]; then
        diff <(echo "$expected") "$work/lines" >&2 || true
        fail "$name: not the lines expected"
    fi
    ((status == expected_status)) || fail "$name: exit status $status, expected $expected_status"
    echo "ok: $name"
}

installs="setup: this installs these Debian packages with apt-get, through sudo:"
writes="setup: this writes /etc/ghostscript/fontmap.d/50stillframe-dejavu.conf, through sudo, an alias by which Ghostscript finds the caption's font DejaVu-Sans-Semi-Condensed, and runs update-gsfontmap"
cannot="setup: cannot do it as $user:"

# Nothing missing: nothing said, sudo not asked.
expected=
case_run nothing user no refuse "" resolves "" 0
[[ ! -e $state/checks ]] || fail "nothing to do, and sudo was asked: $(cat "$state/checks")"

# A user whose sudo runs without a password: what is to come, then each
# command through sudo, the alias as the package ships it.
expected="$installs cmake libpng-dev
$writes
setup: installing cmake libpng-dev
sudo: apt-get update -q
sudo: env DEBIAN_FRONTEND=noninteractive apt-get install -y -q cmake libpng-dev
setup: aliasing the font name DejaVu-Sans-Semi-Condensed to $font_file for Ghostscript
sudo: tee /etc/ghostscript/fontmap.d/50stillframe-dejavu.conf
sudo: update-gsfontmap"
case_run granted user no grant "cmake libpng-dev" after_alias "" 0
[[ $(cat "$state/tee") == "$(sed "s|(.*)|($font_file)|" "$source_dir/data/50stillframe-dejavu.conf")" ]] ||
    fail "granted: the alias written is not the package's: $(cat "$state/tee")"

# One who gives a password on the terminal: asked once, before anything.
expected="$installs cmake
setup: installing cmake
sudo: apt-get update -q
sudo: env DEBIAN_FRONTEND=noninteractive apt-get install -y -q cmake"
case_run password user yes password cmake resolves "" 0
[[ $(cat "$state/checks") == $'-n true\n-v' ]] || fail "password: sudo was asked: $(cat "$state/checks")"

# Without rights, or without a terminal to give a password on: the one
# command for an administrator, apt-get where packages alone are missing,
# the script itself (with its option) where the alias is to be written or
# may be, once Ghostscript is installed.
expected="$installs cmake
$cannot sudo needs a password, and there is no terminal to ask for it; an administrator can, with:
    sudo apt-get install -y cmake"
case_run no_terminal user no refuse cmake resolves "" 1
[[ $(cat "$state/checks") == "-n true" ]] || fail "no terminal: sudo was asked: $(cat "$state/checks")"
expected="$installs cmake
$writes
Sorry, user $user may not run sudo.
$cannot sudo refused; an administrator can, with:
    sudo $setup --tests"
case_run no_rights user yes refuse cmake after_alias --tests 1
expected="$installs ghostscript
setup: where Ghostscript, once installed, does not find the caption's font DejaVu-Sans-Semi-Condensed, this writes /etc/ghostscript/fontmap.d/50stillframe-dejavu.conf, through sudo, an alias for it, and runs update-gsfontmap
$cannot sudo needs a password, and there is no terminal to ask for it; an administrator can, with:
    sudo $setup"
case_run no_ghostscript user no refuse ghostscript none "" 1
expected="$writes
$cannot sudo is not installed; an administrator can, with:
    sudo $setup --font"
case_run no_sudo user no none "" after_alias --font 1

if [[ $user == nobody ]]; then
    # The real sudo, which nobody may not run, with no terminal. Only
    # where it refuses nobody without a password: a user it lets run
    # would have a real install started.
    if "${as_user[@]}" env -i PATH=/usr/bin:/bin setsid -w sudo -n true \
        </dev/null >/dev/null 2>&1; then
        fail "the real sudo lets nobody run commands here"
    fi
    expected="$installs cmake
$cannot sudo needs a password, and there is no terminal to ask for it; an administrator can, with:
    sudo apt-get install -y cmake"
    case_run real_sudo user no real cmake resolves "" 1

    # Root: no sudo, the same lines before the work.
    expected="setup: this installs these Debian packages with apt-get: cmake
setup: installing cmake
apt-get update -q (DEBIAN_FRONTEND=)
apt-get install -y -q cmake (DEBIAN_FRONTEND=noninteractive)"
    case_run root root no refuse cmake resolves "" 0
else
    echo "skipped: the real sudo's case and root's (the test is not root)"
fi

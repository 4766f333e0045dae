# SPDX-License-Identifier: GPL-3.0-or-later
# A clean Debian system for the package tests: a minimal base (debootstrap,
# variant minbase) made once and kept under the build tree, and a fresh copy
# of it for each test, with /proc, /sys, /dev/pts and /dev/shm mounted, the
# X servers' socket directory of the machine bound in, and a package cache
# of the build tree's that each copy starts from and adds what it downloads
# to, so that a rerun downloads nothing. Each copy has a cache of its own
# (links to the shared one's files), so that the tests on copies run side
# by side: apt locks its cache for a whole install. Needs root and the
# machine's Debian mirror; without them a test skips (status 77) and says
# why. Source with: source chroot_lib.sh BUILD_DIR
chroot_build=$1
chroot_cache=$chroot_build/tests/chroot
chroot_base=$chroot_cache/base
chroot_mounts=()
chroot_copies=()

skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

# The base system, and TOOL on this machine to test it with.
chroot_require()
{
    chroot_make_base
    command -v "$1" >/dev/null || skip "$1 is not installed"
}

# The machine's own Debian release and the mirror its apt takes it from, read
# from its apt sources (deb822 .sources files, or sources.list lines).
chroot_release()
{
    # shellcheck source=/dev/null
    (. /etc/os-release && [[ ${ID:-} == debian && -n ${VERSION_CODENAME:-} ]] && echo "$VERSION_CODENAME")
}
chroot_mirror()
{
    local release=$1 mirror
    mirror=$({ cat /etc/apt/sources.list.d/*.sources 2>/dev/null || true; echo; } | awk -v release="$release" '
        /^[ \t]*$/ { if (uris != "" && index(" " suites " ", " " release " ")) { print uris; exit } uris = ""; suites = ""; next }
        tolower($1) == "uris:" { uris = $2 }
        tolower($1) == "suites:" { $1 = ""; suites = $0 }')
    [[ -n $mirror ]] || mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        sed -E 's/\[[^]]*\]//' | awk -v release="$release" '$1 == "deb" && $3 == release { print $2; exit }')
    echo "$mirror"
}

# Makes the base system unless the build tree has it already.
chroot_make_base()
{
    [[ $(id -u) == 0 ]] || skip "a clean system needs root (debootstrap, chroot)"
    command -v debootstrap >/dev/null || skip "debootstrap is not installed"
    [[ -f $chroot_base/.complete ]] && return 0
    local release mirror
    release=$(chroot_release) || skip "this machine's Debian release is unknown"
    mirror=$(chroot_mirror "$release")
    [[ -n $mirror ]] || skip "no Debian mirror for $release in the apt sources"
    rm -rf "$chroot_base"
    mkdir -p "$chroot_cache/archives/partial"
    echo "chroot: making a minimal $release system from $mirror"
    debootstrap --variant=minbase "$release" "$chroot_base" "$mirror" >"$chroot_cache/debootstrap.log" 2>&1 ||
        { tail -n 30 "$chroot_cache/debootstrap.log"; echo "FAIL: debootstrap"; exit 1; }
    # No recommended packages: Depends alone must bring what the program needs.
    echo 'APT::Install-Recommends "false";' >"$chroot_base/etc/apt/apt.conf.d/90no-recommends"
    touch "$chroot_base/.complete"
}

# chroot_share_file FILE DIR: FILE in DIR, linked where both are on one
# file system, else copied under a name of its own and renamed into
# place, so that nobody sees half a file. One already there is left.
chroot_share_file()
{
    local file=$1 dir=$2 name
    name=$(basename "$file")
    [[ -e $dir/$name ]] && return 0
    ln "$file" "$dir/$name" 2>/dev/null && return 0
    cp "$file" "$dir/.$name.$$" && mv -n "$dir/.$name.$$" "$dir/$name"
    rm -f "$dir/.$name.$$"
}

# Adds what the copies downloaded to the shared package cache.
chroot_keep_downloads()
{
    local dir package
    for dir in "${chroot_copies[@]}"; do
        for package in "$dir"/var/cache/apt/archives/*.deb; do
            [[ -f $package ]] && chroot_share_file "$package" "$chroot_cache/archives" || true
        done
    done
    chroot_copies=()
}

# Unmounts what chroot_copy mounted. Fails, saying so, when anything stays
# mounted: a copy must then not be deleted, since deleting it would reach
# through the bound directories into the machine's own.
chroot_unmount_all()
{
    local i left=()
    chroot_keep_downloads
    for ((i = ${#chroot_mounts[@]} - 1; i >= 0; i--)); do
        umount -l "${chroot_mounts[i]}" 2>/dev/null || true
        if awk -v path="${chroot_mounts[i]}" '$2 == path { found = 1 } END { exit !found }' /proc/mounts; then
            left+=("${chroot_mounts[i]}")
        fi
    done
    chroot_mounts=()
    if ((${#left[@]})); then
        echo "chroot: still mounted, so left in place: ${left[*]}" >&2
        return 1
    fi
}

# chroot_remove DIR: unmounts, then deletes DIR if nothing stays mounted.
chroot_remove()
{
    chroot_unmount_all && rm -rf "$1"
}

chroot_mount()
{
    mkdir -p "$2"
    mount "${@:3}" "$1" "$2"
    chroot_mounts+=("$2")
}

# chroot_copy DIR: a fresh copy of the base system at DIR, mounted.
chroot_copy()
{
    local dir=$1
    chroot_make_base
    cp -a "$chroot_base" "$dir"
    chroot_mount proc "$dir/proc" -t proc
    chroot_mount sysfs "$dir/sys" -t sysfs
    chroot_mount devpts "$dir/dev/pts" -t devpts -o newinstance,ptmxmode=0666
    chroot_mount tmpfs "$dir/dev/shm" -t tmpfs
    # Made as an X server makes it, should none have run here yet.
    [[ -d /tmp/.X11-unix ]] || mkdir -m 1777 /tmp/.X11-unix
    chroot_mount /tmp/.X11-unix "$dir/tmp/.X11-unix" --bind
    mkdir -p "$chroot_cache/archives" "$dir/var/cache/apt/archives/partial"
    local package
    for package in "$chroot_cache/archives"/*.deb; do
        [[ -f $package ]] && chroot_share_file "$package" "$dir/var/cache/apt/archives"
    done
    chroot_copies+=("$dir")
}

# in_chroot DIR COMMAND...: runs COMMAND there, noninteractive, in the C locale.
in_chroot()
{
    local dir=$1
    shift
    chroot "$dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C \
        DEBIAN_FRONTEND=noninteractive "$@"
}

# chroot_apt DIR LOG ARG...: apt-get ARG... in the copy at DIR, its output
# appended to LOG; on a failure the end of LOG is shown and the test fails.
chroot_apt()
{
    local dir=$1 log=$2
    shift 2
    in_chroot "$dir" apt-get -q -y -o Dpkg::Use-Pty=0 "$@" >>"$log" 2>&1 ||
        { tail -n 40 "$log"; fail "apt-get $* in the clean system"; }
}

# The FullName of the font Ghostscript there gives for NAME.
chroot_font_full_name()
{
    in_chroot "$1" gs -q -dNODISPLAY -dBATCH -dNOPAUSE -c "/$2 findfont /FontInfo get /FullName get =" 2>/dev/null
}

# SPDX-License-Identifier: GPL-3.0-or-later
# The source package built as Debian's build daemons build it: in a fresh
# copy of the clean system holding only build-essential, with apt-get
# build-dep bringing the Build-Depends and nothing else, then
# dpkg-buildpackage -b. A Build-Depends that is missing, or a build step
# that needs a tool only this machine has, fails it. The package it gives
# must install on a fresh copy and its programs run there: where it is the
# same bytes as the package built on this machine, the clean-system test
# of that package has shown it; else it is installed on a fresh copy here
# (diffoscope shows where they differ; the bytes are not asserted, since
# the clean system may have newer tools than this machine).
#   source_build.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1
source_dir=$2
version=$3
source "$source_dir/tests/install/chroot_lib.sh" "$build"
chroot_require dpkg-source
work=$(mktemp -d)
trap 'chroot_remove "$work"' EXIT

packages=$build/tests/package
arch=$(dpkg --print-architecture)
dsc=stillframe_$version.dsc
deb=stillframe_${version}_$arch.deb
[[ -f $packages/$dsc && -f $packages/$deb ]] || fail "no $dsc and $deb: install.package builds them"

builder=$work/builder
chroot_copy "$builder"
mkdir "$builder/root/src"
cp "$packages/$dsc" "$packages"/stillframe_"$version".tar.* "$builder/root/src/"
chroot_apt "$builder" "$work/apt.log" update
chroot_apt "$builder" "$work/apt.log" install build-essential
in_chroot "$builder" sh -c "cd /root/src && dpkg-source -x $dsc stillframe" >"$work/unpack.log" 2>&1 ||
    { cat "$work/unpack.log"; fail "the source package does not unpack"; }
chroot_apt "$builder" "$work/apt.log" build-dep /root/src/stillframe
status=0
in_chroot "$builder" sh -c 'cd /root/src/stillframe && dpkg-buildpackage -b -us -uc' >"$work/build.log" 2>&1 ||
    status=$?
((status == 0)) || { tail -n 60 "$work/build.log"; fail "the source package does not build from its Build-Depends"; }
[[ -f $builder/root/src/$deb ]] || fail "the build made no $deb: $(ls "$builder/root/src")"
cp "$builder/root/src/$deb" "$work/$deb"
chroot_unmount_all || fail "the build system stays mounted"

# The package it gives must install with its dependencies alone and run.
# Where it is the very bytes of the package built on this machine, that is
# what install.clean_system_package installs and runs on a fresh copy;
# only a package that differs needs a fresh copy of its own here.
if cmp -s "$work/$deb" "$packages/$deb"; then
    echo "the package built from source is the same bytes as the one built on this machine," \
        "which install.clean_system_package installs and runs"
else
    echo "the package built from source differs from the one built on this machine:"
    diffoscope "$packages/$deb" "$work/$deb" 2>&1 | head -n 80 || true
    system=$work/system
    chroot_copy "$system"
    cp "$work/$deb" "$system/root/"
    chroot_apt "$system" "$work/apt.log" update
    chroot_apt "$system" "$work/apt.log" install "/root/$deb"
    [[ $(in_chroot "$system" dpkg-query -W -f='${Status}' stillframe) == "install ok installed" ]] ||
        fail "the package built from source is not installed"
    version_line=$(in_chroot "$system" stillframe-export --version | head -n 1)
    [[ $version_line == "stillframe-export (stillframe) $version" ]] || fail "stillframe-export --version: $version_line"
    in_chroot "$system" sh -c 'command -v stillframe' >/dev/null || fail "no stillframe on the PATH"
fi
echo "ok: the source package builds from its Build-Depends alone, and its package installs"

# SPDX-License-Identifier: GPL-3.0-or-later
# The package and the set-up script on a clean, minimal Debian system (a
# fresh copy of the cached base, see chroot_lib.sh):
#   clean_system.sh BUILD_DIR SOURCE_DIR VERSION package   apt installs the
#       package with everything it needs; Ghostscript then resolves the
#       caption's font name to DejaVu Sans Condensed; the installed program,
#       on an X server outside reached through the bound socket directory,
#       draws the picture, checked on screen; the installed exporter, with
#       no display variables, writes the same pixels as the exporter built
#       here (which the export tests hold to the golden), at a size small
#       enough to cost no second whole render; remove leaves the alias (a
#       conffile) in place and still resolving; purge leaves nothing of
#       the package, and the name no longer resolves
#   clean_system.sh BUILD_DIR SOURCE_DIR VERSION setup_font   on a system
#       with Ghostscript and the fonts where the name does not resolve,
#       scripts/setup.sh's font step makes it resolve
set -euo pipefail
build=$1
source_dir=$2
version=$3
mode=$4
e2e=$source_dir/tests/e2e
source "$source_dir/tests/install/chroot_lib.sh" "$build"
chroot_make_base
# The window test helpers run the program through chroot(8), whose pid is
# the program's own once it has exec'd.
source "$e2e/lib.sh" chroot "$build/tests/install"
# The copy goes with the test's scratch folder, once nothing is mounted in it.
trap 'chroot_unmount_all || work=; cleanup' EXIT

font=DejaVu-Sans-Semi-Condensed
condensed="DejaVu Sans Condensed"
alias=/etc/ghostscript/fontmap.d/50stillframe-dejavu.conf
system=$work/system

apt_in_chroot() { chroot_apt "$system" "$work/apt.log" "$@"; }

if [[ $mode == setup_font ]]; then
    chroot_copy "$system"
    apt_in_chroot update
    apt_in_chroot install ghostscript fonts-dejavu-extra
    [[ $(chroot_font_full_name "$system" "$font") != "$condensed" ]] ||
        fail "the name resolves before set-up: the system is not the one to test on"
    mkdir -p "$system/root/src/scripts" "$system/root/src/data"
    cp "$source_dir/scripts/setup.sh" "$system/root/src/scripts/"
    cp "$source_dir/data/50stillframe-dejavu.conf" "$system/root/src/data/"
    in_chroot "$system" /root/src/scripts/setup.sh --font || fail "set-up failed"
    got=$(chroot_font_full_name "$system" "$font")
    [[ $got == "$condensed" ]] || fail "after set-up the name resolves to '$got'"
    cmp "$system$alias" "$source_dir/data/50stillframe-dejavu.conf" || fail "set-up wrote another alias"
    echo "ok: set-up made $font resolve to $condensed"
    exit 0
fi

[[ $mode == package ]] || fail "unknown mode $mode"
deb=stillframe_${version}_$(dpkg --print-architecture).deb
[[ -f $build/tests/package/$deb ]] || fail "no $deb: install.package builds it"

xsession_start 1920x1080
chroot_copy "$system"
cp "$build/tests/package/$deb" "$system/root/"
apt_in_chroot update
apt_in_chroot install "/root/$deb"
files=$(in_chroot "$system" dpkg-query -L stillframe)
got=$(chroot_font_full_name "$system" "$font")
[[ $got == "$condensed" ]] || fail "after install the name resolves to '$got'"

start_program -- "$system" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root LC_ALL=C NO_AT_BRIDGE=1 \
    DISPLAY="$DISPLAY" /usr/bin/stillframe
wait_window
expect_geometry 0,0 1920x1080
wait_timing_line
wait_picture "$artifacts/clean_system.png"
check_picture "$artifacts/clean_system.png"
press Escape
expect_exit 0 30
echo "installed program: $(cat "$work/out")"

# The exporter, the one program that loads EGL on X11 too, with no display
# variables at all: libegl1 and a driver must have come with the package.
# Its pixels are those of the exporter built here, caption and all.
size=480x270
in_chroot "$system" stillframe-export -q --size "$size" -o /root/export.png >"$work/export.out" \
    2>"$work/export.err" || { cat "$work/export.err" >&2; fail "the installed exporter failed"; }
[[ ! -s $work/export.err ]] || fail "the installed exporter wrote on standard error: $(cat "$work/export.err")"
cp "$system/root/export.png" "$artifacts/clean_system_export.png"
"$build/stillframe-export" -q --size "$size" -o "$work/built_export.png" >/dev/null ||
    fail "the exporter built here failed"
differing=$(compare -metric AE "$work/built_export.png" "$artifacts/clean_system_export.png" null: 2>&1 || true)
[[ $differing == 0 ]] ||
    fail "the installed exporter's picture differs from the built one's at $differing pixels of $size"
echo "installed exporter: $(cat "$work/export.out")"

# Remove: the conffile stays, and with it the alias, naming a font that
# stays installed; the program goes.
apt_in_chroot remove stillframe
[[ -f $system$alias ]] || fail "remove deleted the alias, a conffile"
cmp "$system$alias" "$source_dir/data/50stillframe-dejavu.conf" || fail "remove changed the alias"
[[ $(in_chroot "$system" dpkg-query -W -f='${Status}' stillframe) == "deinstall ok config-files" ]] ||
    fail "after remove the package is $(in_chroot "$system" dpkg-query -W -f='${Status}' stillframe)"
[[ ! -e $system/usr/bin/stillframe ]] || fail "remove left the program"
got=$(chroot_font_full_name "$system" "$font")
[[ $got == "$condensed" ]] || fail "after remove the name resolves to '$got'"

# Purge: nothing of the package is left, and the font map has lost the alias.
apt_in_chroot purge stillframe
! in_chroot "$system" dpkg-query -W stillframe >/dev/null 2>&1 || fail "dpkg still knows the package after purge"
while IFS= read -r file; do
    [[ -d $system$file ]] && continue
    [[ ! -e $system$file ]] || fail "purge left $file"
done <<<"$files"
[[ ! -e $system$alias ]] || fail "purge left the alias"
got=$(chroot_font_full_name "$system" "$font")
[[ $got != "$condensed" ]] || fail "after purge the name still resolves to $condensed"
echo "ok: installed, drawn, removed and purged on a clean system"

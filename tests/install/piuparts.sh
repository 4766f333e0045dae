# SPDX-License-Identifier: GPL-3.0-or-later
# piuparts on the package that install.package built: install, remove,
# purge and reinstall in a copy of the clean base system, with nothing left
# behind and no file of another package touched. The base system leaves six
# directories of its own after any purge (systemd's and root's, the same for
# every package that pulls systemd in), which are ignored.
#   piuparts.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1
source_dir=$2
version=$3
source "$source_dir/tests/install/chroot_lib.sh" "$build"
chroot_require piuparts

deb=$build/tests/package/stillframe_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no $(basename "$deb"): install.package builds it"
release=$(chroot_release)
base_leftovers=(/root/.ssh/ /var/cache/private/ /var/lib/private/ /var/lib/systemd/coredump/
                /var/lib/systemd/pstore/ /var/log/private/)
ignores=()
for path in "${base_leftovers[@]}"; do
    ignores+=(--ignore="$path")
done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
piuparts --existing-chroot="$chroot_base" --distribution="$release" --mirror="$(chroot_mirror "$release")" \
    "${ignores[@]}" --log-file="$log" "$deb" >/dev/null 2>&1 || status=$?
grep -E 'ERROR|FAIL|PASS|left files|not owned' "$log" | cut -c1-300
((status == 0)) || { tail -n 60 "$log"; fail "piuparts ended with status $status"; }
grep -q 'PASS: All tests' "$log" || fail "piuparts did not pass all its tests"
echo "ok: piuparts passes"

# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package as scripts/package.sh does (dpkg-buildpackage,
# debhelper) and checks it: control fields, contents, the font alias as a
# conffile, hardening, lintian at full strength on the binary and the
# source package, and a second build from a copy of the source at another
# path, under another umask and a few seconds later, which must give the
# same bytes. Leaves the binary and source packages in BUILD_DIR/tests/package
# for the tests that install them.
#   package.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1
source_dir=$2
version=$3
out=$build/tests/package
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$out"
(umask 0022 && "$source_dir/scripts/package.sh" "$out") >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "the package does not build"; }
arch=$(dpkg --print-architecture)
deb=$out/stillframe_${version}_$arch.deb
[[ -f $deb ]] || fail "no $(basename "$deb"); the build made: $(ls "$out")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == stillframe ]] || fail "package name $(field Package)"
[[ $(field Version) == "$version" ]] || fail "version $(field Version)"
[[ $(field Section) == graphics ]] || fail "section $(field Section)"
grep -Eq '^.+ <[^@ ]+@[^> ]+>$' <<<"$(field Maintainer)" || fail "maintainer $(field Maintainer)"
[[ $(field Description | wc -l) -gt 3 ]] || fail "no extended description"
# A search for the exporter by name finds the package.
grep -qw 'stillframe-export' <<<"$(field Description)" || fail "the description does not name stillframe-export"
# libepoxy opens libGL (X11) and libEGL (Wayland) at run time, where the
# shared library dependencies cannot see them. GTK's package is named as
# this release names it: libgtk-3-0 on Debian 12, libgtk-3-0t64 since the
# 64-bit time_t transition (Debian 13).
depends=$(field Depends)
gtk=$(dpkg-query -S "$(realpath "$(ldconfig -p | awk '$1 == "libgtk-3.so.0" { print $NF; exit }')")" | cut -d: -f1)
[[ $gtk == libgtk-3-0* ]] || fail "the package holding libgtk-3.so.0 here is '$gtk', not libgtk-3-0 or its renamed one"
for package in libgl1 libegl1 "$gtk" libspectre1 libepoxy0 libxrandr2 ghostscript fonts-dejavu-extra libc6; do
    grep -Eq "(^|, )$package( \(|,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done

# The exporter's advice for other image formats converts with ImageMagick.
grep -Eq '(^|, )imagemagick(,|$)' <<<"$(field Suggests)" || fail "Suggests lacks imagemagick: $(field Suggests)"

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
alias=/etc/ghostscript/fontmap.d/50stillframe-dejavu.conf
for file in ./usr/bin/stillframe ./usr/bin/stillframe-export ./usr/share/man/man1/stillframe-export.1.gz \
    ./usr/bin/stillframe-wallpaper ./usr/share/man/man1/stillframe-wallpaper.1.gz \
    ./usr/share/applications/org.stillframe.stillframe.desktop \
    ./usr/share/metainfo/org.stillframe.stillframe.metainfo.xml ./usr/share/man/man1/stillframe.1.gz \
    ./usr/share/icons/hicolor/48x48/apps/org.stillframe.stillframe.png ./usr/share/doc/stillframe/copyright \
    ./usr/share/doc/stillframe/changelog.gz ".$alias"; do
    grep -qx "$file" <<<"$contents" || fail "the package lacks $file"
done
! grep -q '^./usr/local' <<<"$contents" || fail "the package installs into /usr/local"
dpkg-deb -e "$deb" "$work/control"
[[ $(cat "$work/control/conffiles") == "$alias" ]] || fail "conffiles: $(cat "$work/control/conffiles")"
dpkg-deb -x "$deb" "$work/root"
cmp "$work/root$alias" "$source_dir/data/50stillframe-dejavu.conf" || fail "the alias is not data/'s"
cmp "$work/root/usr/share/doc/stillframe/copyright" "$source_dir/debian/copyright" || fail "another copyright file"
grep -q '^License: GPL-3+$' "$work/root/usr/share/doc/stillframe/copyright" || fail "the copyright file names no GPL-3+"

# Hardened and stripped as Debian's build flags make them.
for program in stillframe stillframe-wallpaper; do
    binary=$work/root/usr/bin/$program
    dynamic=$(readelf -dW "$binary")
    headers=$(readelf -lW "$binary")
    symbols=$(readelf -sW --dyn-syms "$binary")
    sections=$(readelf -SW "$binary")
    grep -q 'BIND_NOW' <<<"$dynamic" || fail "$program: not linked with -z now"
    grep -q 'GNU_RELRO' <<<"$headers" || fail "$program: not linked with -z relro"
    grep -q '__[a-z]*_chk@' <<<"$symbols" || fail "$program: no fortified function calls"
    grep -q '__stack_chk_fail@' <<<"$symbols" || fail "$program: no stack protector"
    ! grep -Eq '\.(comment|debug_)' <<<"$sections" || fail "$program: not stripped"
done

# At full strength: any tag at all, even an informational or pedantic one,
# or an override, fails, but for two that say what a release's tools lack,
# each expected exactly where those tools give it, and nowhere else:
# - The package follows policy 4.7.2, Debian 13's; Debian 12's lintian
#   knows policy up to 4.6.2 and says the source's is newer than it knows.
#   (No version is clean on both: Debian 13's lintian calls 4.6.2 out of
#   date for a package dated after 4.7.0.)
# - The project has no public homepage and names none. AppStream 1.0
#   (Debian 13) warns of a component without one, so its validate-tree,
#   which Debian 13's lintian runs, fails on that warning alone; 0.16
#   (Debian 12) does not warn of it. Any other issue of the installed
#   tree's fails here.
expected_tags=()
standards=$(sed -n 's/^Standards-Version: //p' "$source_dir/debian/control")
policy=$(/usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["releases"][0]["version"])' \
    /usr/share/lintian/data/debian-policy/releases.json)
if dpkg --compare-versions "$standards" gt "$policy"; then
    expected_tags+=("W: stillframe source: newer-standards-version $standards (current is $(cut -d. -f1-3 <<<"$policy"))")
fi
appstream=$(appstreamcli validate-tree --format=yaml --no-net "$work/root" 2>&1 || true)
failing=$(awk '/^- tag: / { tag = $3 } /^  severity: (error|warning)$/ { print tag }' <<<"$appstream" | sort -u |
    tr '\n' ' ')
case $failing in
    "") ;;
    "url-homepage-missing ")
        expected_tags+=('W: stillframe: appstream-metadata-validation-failed Problems reported by "appstreamcli validate-tree".')
        ;;
    *) echo "$appstream"; fail "the installed files fail AppStream's validation: $failing" ;;
esac
# expect_tags LOG KIND: the log's tags for the binary or the source package
# are those expected for it, each there, and nothing else.
expect_tags()
{
    local tag kind
    for tag in "${expected_tags[@]}"; do
        kind=binary
        [[ $tag != *" source: "* ]] || kind=source
        [[ $kind != "$2" ]] || grep -qxF "$tag" "$1" || fail "lintian does not say, as expected here: $tag"
    done
    ! grep -E '^[EWIPXO]: ' "$1" | grep -qvxF -f <(printf '%s\n' "${expected_tags[@]}") ||
        fail "lintian reports tags on the $2 package"
}
echo "--- lintian:"
lintian -i -I -E --pedantic --display-experimental --show-overrides "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
expect_tags "$work/lintian.log" binary

# The source package builds, and is as clean.
(umask 0022 && "$source_dir/scripts/package.sh" -S "$out") >"$work/source.log" 2>&1 ||
    { cat "$work/source.log"; fail "the source package does not build"; }
lintian -i -I -E --pedantic --display-experimental --show-overrides "$out/stillframe_$version.dsc" \
    >"$work/lintian_source.log" 2>&1 || true
cat "$work/lintian_source.log"
expect_tags "$work/lintian_source.log" source

# The same source elsewhere, later, under a umask that leaves group write.
sleep 2
"$source_dir/scripts/package.sh" --copy "$work/elsewhere/stillframe-src"
(cd "$work/elsewhere/stillframe-src" && umask 0002 && scripts/package.sh "$work/again") >"$work/again.log" 2>&1 ||
    { cat "$work/again.log"; fail "the second build failed"; }
for file in stillframe_${version}_$arch.deb stillframe-dbgsym_${version}_$arch.deb; do
    if ! cmp "$out/$file" "$work/again/$file"; then
        diffoscope "$out/$file" "$work/again/$file" 2>&1 | head -n 200 || true
        fail "$file differs between two builds of the same source"
    fi
done
echo "ok: $(basename "$deb"), hardened, lintian clean, the same bytes from two builds"

# Builds the Debian package from the build tree and checks it: its file
# name, control fields, contents, the font alias as a conffile with the
# scripts that register it with Ghostscript, and lintian's verdict.
#   package.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1
source_dir=$2
version=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; fail "cpack"; }
deb=$out/stillframe_${version}-1_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no $(basename "$deb"); cpack made: $(ls "$out")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == stillframe ]] || fail "package name $(field Package)"
[[ $(field Version) == "$version-1" ]] || fail "version $(field Version)"
[[ $(field Section) == graphics ]] || fail "section $(field Section)"
grep -Eq '^.+ <[^@ ]+@[^> ]+>$' <<<"$(field Maintainer)" || fail "maintainer $(field Maintainer)"
[[ $(field Description | wc -l) -gt 3 ]] || fail "no extended description"
depends=$(field Depends)
for package in libgtk-3-0 libspectre1 libepoxy0 ghostscript fonts-dejavu-extra libc6; do
    grep -Eq "(^|, )$package( \(|,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
alias=/etc/ghostscript/fontmap.d/50stillframe-dejavu.conf
for file in ./usr/bin/stillframe ./usr/share/applications/org.stillframe.stillframe.desktop \
    ./usr/share/metainfo/org.stillframe.stillframe.metainfo.xml ./usr/share/man/man1/stillframe.1.gz \
    ./usr/share/icons/hicolor/48x48/apps/org.stillframe.stillframe.png ./usr/share/doc/stillframe/copyright \
    ".$alias"; do
    grep -qx "$file" <<<"$contents" || fail "the package lacks $file"
done
! grep -q '^./usr/local' <<<"$contents" || fail "the package installs into /usr/local"

dpkg-deb -e "$deb" "$out/control"
[[ $(cat "$out/control/conffiles") == "$alias" ]] || fail "conffiles: $(cat "$out/control/conffiles")"
for script in preinst postinst postrm; do
    [[ -x $out/control/$script ]] || fail "no executable $script"
    sh -n "$out/control/$script" || fail "$script is not valid sh"
done
grep -q update-gsfontmap "$out/control/postinst" || fail "postinst does not update the font map"
grep -q update-gsfontmap "$out/control/postrm" || fail "postrm does not update the font map"

# The alias the package ships is the one set-up writes for a source build,
# and names a font file that is there.
dpkg-deb -x "$deb" "$out/root"
cmp "$out/root$alias" "$source_dir/data/50stillframe-dejavu.conf" || fail "the alias is not data/'s"
font=$(sed -n 's/^\/DejaVu-Sans-Semi-Condensed (\(.*\)) ;$/\1/p' "$out/root$alias")
[[ -f $font ]] || fail "the alias names $font, which is not there"

lintian --info "$deb" >"$out/lintian.log" 2>&1 || true
cat "$out/lintian.log"
! grep -Eq '^[EW]: ' "$out/lintian.log" || fail "lintian reports errors or warnings"
echo "ok: $(basename "$deb"), lintian clean"

# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a staging DESTDIR, as a distribution or
# `sudo cmake --install build` would, and checks what lands there: every
# file in its place, and the menu entry, the metadata and the manual page
# valid under their own tools.
#   install_files.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source_dir=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

id=org.stillframe.stillframe
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null

expected=(usr/bin/stillframe usr/bin/stillframe-export usr/bin/stillframe-wallpaper
          usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml
          usr/share/man/man1/stillframe.1.gz usr/share/man/man1/stillframe-export.1.gz
          usr/share/man/man1/stillframe-wallpaper.1.gz)
for size in 16 22 24 32 48 64 128 256; do
    expected+=(usr/share/icons/hicolor/${size}x$size/apps/$id.png)
done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$stage" && find . -type f -printf '%P\n' | sort) ||
    fail "the installed files differ from those expected (< expected, > installed)"
# The font alias belongs in /etc and to the package alone.
[[ ! -e $stage/etc ]] || fail "an install from source wrote into /etc"

[[ -x $stage/usr/bin/stillframe && -x $stage/usr/bin/stillframe-export && -x $stage/usr/bin/stillframe-wallpaper ]] ||
    fail "a program is not executable"
for size in 16 22 24 32 48 64 128 256; do
    got=$(identify -format '%m %wx%h' "$stage/usr/share/icons/hicolor/${size}x$size/apps/$id.png")
    [[ $got == "PNG ${size}x$size" ]] || fail "the ${size}x$size icon is $got"
done

desktop=$stage/usr/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry names another icon"
grep -qx 'Exec=stillframe' "$desktop" || fail "the desktop entry runs something else"
grep -qx 'Terminal=false' "$desktop" || fail "the desktop entry asks for a terminal"
# The "Set as Wallpaper" action runs the wallpaper program.
[[ $(sed -n '/^\[Desktop Action set-wallpaper\]$/,/^$/{/^$/d;p}' "$desktop") == "[Desktop Action set-wallpaper]
Name=Set as Wallpaper
Exec=stillframe-wallpaper" ]] || fail "the desktop entry has no Set as Wallpaper action running stillframe-wallpaper"
# "Set as Wallpaper at Every Login" has it follow the monitors now and at
# each login.
[[ $(sed -n '/^\[Desktop Action follow-wallpaper\]$/,/^$/{/^$/d;p}' "$desktop") == "[Desktop Action follow-wallpaper]
Name=Set as Wallpaper at Every Login
Exec=stillframe-wallpaper --autostart --follow" ]] ||
    fail "the desktop entry has no Set as Wallpaper at Every Login action running stillframe-wallpaper --autostart --follow"
grep -qx 'Actions=set-wallpaper;follow-wallpaper;' "$desktop" || fail "the desktop entry does not list its actions"

metainfo=$stage/usr/share/metainfo/$id.metainfo.xml
# The project has no public homepage and names none rather than invent
# one. AppStream 1.0 (Debian 13) warns of a component without a homepage
# URL, which is said here as an info, as for every project in that case;
# 0.16 (Debian 12) neither warns of it nor knows the tag to override.
validate=(appstreamcli validate --no-net --pedantic)
appstream=$(appstreamcli --version | sed -n 's/^AppStream version: //p')
! dpkg --compare-versions "$appstream" ge 1.0 || validate+=(--override=url-homepage-missing=info)
"${validate[@]}" "$metainfo" || fail "the metadata is not valid"
grep -q "<id>$id</id>" "$metainfo" || fail "the metadata has another id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metadata launches another desktop entry"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" || fail "the metadata has another licence"
# The programs can be found by the command they provide.
for binary in stillframe stillframe-export stillframe-wallpaper; do
    grep -q "<binary>$binary</binary>" "$metainfo" || fail "the metadata does not provide $binary"
done
# The display requirement is on the longest side: a 1920x1080 screen has it.
# (appstreamcli cannot tell whether a display satisfies it without a GUI
# toolkit's help, so only the attribute is checked.)
grep -q '<display_length compare="ge" side="longest">1920</display_length>' "$metainfo" ||
    fail "the display requirement is not 1920 on the longest side"
# The release is the version of the newest changelog entry, and its date.
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
date=$(date -u -d "$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Date)" +%F)
grep -q "<release version=\"$version\" date=\"$date\">" "$metainfo" ||
    fail "the metadata's release is not $version of $date: $(grep '<release ' "$metainfo")"

# Each manual page of this version and date, rendered as a terminal would
# with every warning groff can give, with its sections.
declare -A sections=([stillframe]="NAME SYNOPSIS DESCRIPTION OPTIONS KEYS OUTPUT EXIT_STATUS ENVIRONMENT FILES"
                     [stillframe-export]="NAME SYNOPSIS DESCRIPTION OPTIONS OUTPUT EXIT_STATUS"
                     [stillframe-wallpaper]="NAME SYNOPSIS DESCRIPTION DESKTOPS OPTIONS OUTPUT EXIT_STATUS ENVIRONMENT FILES")
for name in stillframe stillframe-export stillframe-wallpaper; do
    man_page=$stage/usr/share/man/man1/$name.1.gz
    title=$(tr a-z A-Z <<<"$name")
    zcat "$man_page" | grep -qx ".TH $title 1 $date \"stillframe $version\" \"User Commands\"" ||
        fail "the manual page $name.1 is not of $version and $date: $(zcat "$man_page" | head -n 1)"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "the manual page $name.1 renders with warnings: $warnings"
    page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man_page" 2>/dev/null)
    for section in ${sections[$name]}; do
        grep -qx "${section//_/ }" <<<"$page" || fail "the manual page $name.1 has no ${section//_/ } section"
    done
done
# Each program's page leads to the others'.
for pair in stillframe:stillframe-export stillframe-export:stillframe stillframe:stillframe-wallpaper \
    stillframe-export:stillframe-wallpaper stillframe-wallpaper:stillframe stillframe-wallpaper:stillframe-export; do
    from=${pair%%:*} to=${pair#*:}
    # The page's source writes a name's hyphen as \-.
    see_also=$(zcat "$stage/usr/share/man/man1/$from.1.gz" | sed -n '/^\.SH SEE ALSO/,$p')
    grep -qF ".BR ${to//-/\\-} (1)" <<<"$see_also" || fail "the manual page $from.1 does not name $to(1) under SEE ALSO"
done
echo "ok: ${#expected[@]} files installed, all valid"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing on Debian or Ubuntu (through sudo when not root)
# and makes Ghostscript find the caption's font by the name the page uses.
#   scripts/setup.sh           what building and running the program needs
#   scripts/setup.sh --package also what building the Debian package needs
#   scripts/setup.sh --tests   also what the test suite and benchmark need
#   scripts/setup.sh --font    only the font name set-up, with Ghostscript and
#                              the font when missing
set -euo pipefail

as_root()
{
    if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

packages=(build-essential cmake pkgconf libgtk-3-dev libepoxy-dev libspectre-dev libpng-dev libx11-dev libxrandr-dev
          libwayland-dev wayland-protocols libglib2.0-dev
          ghostscript fonts-dejavu-core fonts-dejavu-extra libgl1-mesa-dri libegl-mesa0)
# The virtual X session, for running without a display and for the tests.
session=(xvfb xauth openbox xdotool wmctrl imagemagick)
# Debian's own build tooling for the package.
package=(debhelper dpkg-dev)
# The tests add the validators of the installed files, Wayland
# compositors (cage, whose kiosk runs nested in a headless sway, wants
# Xwayland), grim for sway's screenshots and swaybg for its backgrounds, more window managers (with xwininfo to tell when those that
# give no EWMH name have started), Xorg's dummy driver with xrandr and cvt
# for several monitors, python3-xlib for the tests' own scripted window
# manager, a D-Bus daemon for the desktop notifications' private session
# bus, GNOME's, MATE's and Cinnamon's settings schemas with GLib's tools,
# dconf, and gjs with gnome-desktop's background library (which file each
# monitor gets), xfconf's daemon for Xfce's wallpaper settings and
# xfdesktop to show them, python3-dbus and python3-gi for the stand-in of
# Plasma's shell and node for the scripts it is sent, and Debian's tools
# for testing a package on a clean system.
tests=(libgtest-dev libegl-dev libpng-dev libxfixes-dev binutils desktop-file-utils appstream lintian man-db
       apitrace python3 python3-xlib time dbus-daemon dunst xfconf python3-dbus python3-gi nodejs xfdesktop4
       weston sway cage xwayland grim swaybg i3-wm fluxbox ratpoison awesome dwm xmonad twm ctwm evilwm bspwm herbstluftwm
       matchbox-window-manager x11-utils xserver-xorg-core xserver-xorg-video-dummy
       x11-xserver-utils xcvt
       libglib2.0-bin dconf-gsettings-backend dconf-service gsettings-desktop-schemas mate-desktop-common
       cinnamon-desktop-data gjs gir1.2-gnomebg-4.0
       debootstrap autopkgtest piuparts diffoscope-minimal)

case ${1:-} in
    --tests) packages+=("${session[@]}" "${package[@]}" "${tests[@]}") ;;
    --package) packages+=("${package[@]}") ;;
    --font) packages=(ghostscript fonts-dejavu-extra) ;;
    "") [[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]] || packages+=("${session[@]}") ;;
    *) echo "usage: $0 [--tests | --package | --font]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
        || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

# The caption page asks for DejaVu-Sans-Semi-Condensed. Ghostscript (which
# the PostScript library renders with) may not know that name, and then it
# silently substitutes Helvetica-Narrow. The standard Debian remedy is a
# Fontmap alias in /etc/ghostscript/fontmap.d/ naming DejaVu Sans Condensed
# from fonts-dejavu-extra, merged by update-gsfontmap. Nothing is done when
# the name already resolves, and no other font is touched.
font=DejaVu-Sans-Semi-Condensed
font_resolves()
{
    gs -q -dNODISPLAY -dBATCH -dNOPAUSE -c "/$font findfont /FontInfo get /FullName get =" \
        2>/dev/null | grep -qx 'DejaVu Sans Condensed'
}
if ! font_resolves; then
    file=$(dpkg -L fonts-dejavu-extra | grep '/DejaVuSansCondensed\.ttf$' | head -n 1)
    if [[ -z $file ]]; then
        echo "setup: DejaVuSansCondensed.ttf not found in fonts-dejavu-extra" >&2
        exit 1
    fi
    echo "setup: aliasing the font name $font to $file for Ghostscript"
    # The same file, by name and content, as the Debian package ships, so a
    # later install of the package takes it over as it is.
    sed "s|(.*)|($file)|" "$(dirname "$0")/../data/50stillframe-dejavu.conf" |
        as_root tee /etc/ghostscript/fontmap.d/50stillframe-dejavu.conf >/dev/null
    as_root update-gsfontmap
    if ! font_resolves; then
        echo "setup: Ghostscript still does not resolve $font" >&2
        exit 1
    fi
fi

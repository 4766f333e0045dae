#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing on Debian or Ubuntu (through sudo when not root)
# and makes Ghostscript find the caption's font by the name the page uses,
# saying first which packages it installs and what it writes in /etc.
# Where sudo cannot run (not installed, no rights, a password and no
# terminal to ask it on), it prints the one command an administrator
# would run instead, and stops with status 1.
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
# monitor gets), dconf's tool for a locked key, GNOME's shell (with the
# WebP loader for its own picture), caja with
# marco (and the MATE settings schemas marco needs) and Cinnamon's session
# with its settings daemon, each run headless, xfconf's daemon for Xfce's wallpaper settings and
# xfdesktop to show them, python3-dbus and python3-gi for the stand-in of
# Plasma's shell and node for the scripts it is sent, mutter for GNOME's
# own monitor layout, locales for a locale whose decimal point is a comma,
# Plasma itself (its shell, and KWin on Wayland and X11, whose screenshots
# GdkPixbuf's typelib writes), and Debian's tools for testing a package on
# a clean system, and sudo, whose refusal the set-up's own test meets.
tests=(libgtest-dev sudo libegl-dev libpng-dev libxfixes-dev binutils desktop-file-utils appstream lintian man-db
       apitrace python3 python3-xlib time dbus-daemon dunst xfconf python3-dbus python3-gi nodejs xfdesktop4
       weston sway cage xwayland grim swaybg i3-wm fluxbox ratpoison awesome dwm xmonad twm ctwm evilwm bspwm herbstluftwm
       matchbox-window-manager x11-utils xserver-xorg-core xserver-xorg-video-dummy
       x11-xserver-utils xcvt
       libglib2.0-bin dconf-gsettings-backend dconf-service gsettings-desktop-schemas mate-desktop-common
       cinnamon-desktop-data gjs gir1.2-gnomebg-4.0
       mutter locales
       plasma-desktop plasma-workspace kwin-wayland kwin-x11 gir1.2-gdkpixbuf-2.0
       dconf-cli gnome-shell webp-pixbuf-loader caja marco mate-settings-daemon-common
       cinnamon-session cinnamon-settings-daemon
       debootstrap autopkgtest piuparts diffoscope-minimal)
# kscreen-doctor, which sets the Plasma tests' outputs' scales: KF5's on
# Debian 12, Plasma 6's own package from Debian 13 on.
if [[ $(. /etc/os-release 2>/dev/null && echo "${VERSION_ID:-}") == 12 ]]; then
    tests+=(libkf5screen-bin)
else
    tests+=(libkscreen-bin)
fi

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

# The caption page asks for DejaVu-Sans-Semi-Condensed. Ghostscript (which
# the PostScript library renders with) may not know that name, and then it
# silently substitutes Helvetica-Narrow. The standard Debian remedy is a
# Fontmap alias in /etc/ghostscript/fontmap.d/ naming DejaVu Sans Condensed
# from fonts-dejavu-extra, merged by update-gsfontmap. Nothing is done when
# the name already resolves, and no other font is touched.
font=DejaVu-Sans-Semi-Condensed
alias_file=/etc/ghostscript/fontmap.d/50stillframe-dejavu.conf
font_resolves()
{
    gs -q -dNODISPLAY -dBATCH -dNOPAUSE -c "/$font findfont /FontInfo get /FullName get =" \
        2>/dev/null | grep -qx 'DejaVu Sans Condensed'
}
# Whether the alias is to be written: known now where Ghostscript is
# there, else only once it is installed.
if ! command -v gs >/dev/null; then
    alias_needed=maybe
elif font_resolves; then
    alias_needed=no
else
    alias_needed=yes
fi

# Whether sudo can run here; where not, the reason. Root needs none; a
# user whose sudo asks for a password needs a terminal for it, and is asked
# now, before anything is done.
sudo_refused()
{
    [[ $(id -u) -ne 0 ]] || return 1
    if ! command -v sudo >/dev/null; then
        reason="sudo is not installed"
    elif sudo -n true 2>/dev/null; then
        return 1
    elif ! { : </dev/tty; } 2>/dev/null; then
        reason="sudo needs a password, and there is no terminal to ask for it"
    elif sudo -v; then
        return 1
    else
        reason="sudo refused"
    fi
    return 0
}

# What this will change on the system, said before anything is done.
if ((${#missing[@]})) || [[ $alias_needed != no ]]; then
    way=
    [[ $(id -u) -eq 0 ]] || way=", through sudo"
    if ((${#missing[@]})); then
        echo "setup: this installs these Debian packages with apt-get$way: ${missing[*]}"
    fi
    case $alias_needed in
        yes) echo "setup: this writes $alias_file$way, an alias by which Ghostscript finds the caption's font $font, and runs update-gsfontmap" ;;
        maybe) echo "setup: where Ghostscript, once installed, does not find the caption's font $font, this writes $alias_file$way, an alias for it, and runs update-gsfontmap" ;;
    esac
    if sudo_refused; then
        # The one command an administrator runs for the same: apt-get
        # where packages alone are missing, else this script as root.
        if [[ $alias_needed == no ]]; then
            command=(sudo apt-get install -y "${missing[@]}")
        else
            command=(sudo "$(cd "$(dirname "$0")" && pwd)/$(basename "$0")" "$@")
        fi
        echo "setup: cannot do it as $(id -un): $reason; an administrator can, with:" >&2
        echo "    $(printf '%q ' "${command[@]}" | sed 's/ $//')" >&2
        exit 1
    fi
fi

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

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
        as_root tee "$alias_file" >/dev/null
    as_root update-gsfontmap
    if ! font_resolves; then
        echo "setup: Ghostscript still does not resolve $font" >&2
        exit 1
    fi
fi

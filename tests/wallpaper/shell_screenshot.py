#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Screenshots of GNOME's shell for the wallpaper tests, through the
# shell's own org.gnome.Shell.Screenshot interface, as gnome-screenshot
# takes them, without its start-up for each: it takes the name the shell
# lets take screenshots (org.gnome.Screenshot), then for each path read on
# standard input saves the whole screen there, with no cursor and no
# flash, and answers "ok" or "failed: WHY" on a line of its own.
import sys

from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
reply = bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'RequestName',
                      GLib.Variant('(su)', ('org.gnome.Screenshot', 4)), GLib.VariantType('(u)'),
                      Gio.DBusCallFlags.NONE, -1, None)
if reply.unpack()[0] != 1:
    sys.exit('shell_screenshot: the name org.gnome.Screenshot is taken')
print('ready', flush=True)
for line in sys.stdin:
    path = line.rstrip('\n')
    try:
        done, = bus.call_sync('org.gnome.Shell.Screenshot', '/org/gnome/Shell/Screenshot',
                              'org.gnome.Shell.Screenshot', 'Screenshot', GLib.Variant('(bbs)', (False, False, path)),
                              GLib.VariantType('(bs)'), Gio.DBusCallFlags.NONE, 30000, None).unpack()[:1]
        print('ok' if done else 'failed: the shell did not take it', flush=True)
    except GLib.Error as error:
        print('failed: ' + error.message, flush=True)

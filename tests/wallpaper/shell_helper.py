#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# GNOME's shell's test's own program on the session's bus, kept for the
# whole test across the shell's restarts. It holds the name the shell lets
# take screenshots (org.gnome.Screenshot), as gnome-screenshot does,
# without its start-up for each, and asks mutter for other monitor modes
# as GNOME's display settings do.
# Commands on standard input, one a line, each answered on a line of its
# own, "ok" or "failed: WHY", once it has said "ready":
#   shot PATH          the whole screen saved at PATH (no cursor, no flash)
#   monitors SIZE...   the monitors, in the order mutter lists them, each
#                      given its mode of that size (WIDTHxHEIGHT), left to
#                      right, as GNOME's display settings apply them
#                      (mutter's ApplyMonitorsConfig, temporary: no dialog)
import sys

from gi.repository import Gio, GLib

# Every call to the shell waits this long at most.
TIMEOUT_MS = 30000

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
loop = GLib.MainLoop()


def own(name):
    reply = bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'RequestName',
                          GLib.Variant('(su)', (name, 4)), GLib.VariantType('(u)'), Gio.DBusCallFlags.NONE,
                          TIMEOUT_MS, None)
    if reply.unpack()[0] != 1:
        sys.exit('shell_helper: the name %s is taken' % name)


def answer(line):
    print(line, flush=True)


def shot(path):
    def done(source, result):
        try:
            taken, = bus.call_finish(result).unpack()[:1]
            answer('ok' if taken else 'failed: the shell did not take it')
        except GLib.Error as error:
            answer('failed: ' + error.message)
    bus.call('org.gnome.Shell.Screenshot', '/org/gnome/Shell/Screenshot', 'org.gnome.Shell.Screenshot', 'Screenshot',
             GLib.Variant('(bbs)', (False, False, path)), GLib.VariantType('(bs)'), Gio.DBusCallFlags.NONE,
             TIMEOUT_MS, None, done)


def display_config(method, parameters, reply_type):
    return bus.call_sync('org.gnome.Mutter.DisplayConfig', '/org/gnome/Mutter/DisplayConfig',
                         'org.gnome.Mutter.DisplayConfig', method, parameters,
                         GLib.VariantType(reply_type) if reply_type else None, Gio.DBusCallFlags.NONE,
                         TIMEOUT_MS, None)


def monitors(sizes):
    try:
        serial, found, _, _ = display_config('GetCurrentState', None, '(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})').unpack()
        if len(found) != len(sizes):
            return answer('failed: mutter has %d monitors, not %d' % (len(found), len(sizes)))
        logical = []
        x = 0
        for (names, modes, _), size in zip(found, sizes):
            width, height = map(int, size.split('x'))
            mode = [m for m in modes if m[1] == width and m[2] == height]
            if not mode:
                return answer('failed: %s has no mode of %s' % (names[0], size))
            logical.append((x, 0, 1.0, 0, x == 0, [(names[0], mode[0][0], {})]))
            x += width
        display_config('ApplyMonitorsConfig', GLib.Variant('(uua(iiduba(ssa{sv}))a{sv})', (serial, 1, logical, {})),
                       None)
        answer('ok')
    except GLib.Error as error:
        answer('failed: ' + error.message)


def command(stream, result):
    line, _ = stream.read_line_finish_utf8(result)
    if line is None:
        loop.quit()
        return
    words = line.split(' ', 1)
    if words[0] == 'shot' and len(words) == 2:
        shot(words[1])
    elif words[0] == 'monitors' and len(words) == 2:
        monitors(words[1].split())
    else:
        answer('failed: not a command: ' + line)
    stream.read_line_async(GLib.PRIORITY_DEFAULT, None, command)


own('org.gnome.Screenshot')
answer('ready')
stdin = Gio.DataInputStream.new(Gio.UnixInputStream.new(sys.stdin.fileno(), False))
stdin.read_line_async(GLib.PRIORITY_DEFAULT, None, command)
loop.run()

#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A stand-in for Plasma's shell on a private session bus, for what the
# real shell (tests/wallpaper/plasma.sh) cannot be brought to: a desktop
# that refuses a change half-way through a script, a shell that goes away
# half-way, scripts checked text by text. It owns org.kde.plasmashell,
# takes evaluateScript on /PlasmaShell, keeps each script it gets in
# RECORDS/script-N.js, and runs it with node against a mock of the shell's
# scripting API (desktops and their wallpaper settings, kept in STATE). It answers with what the script
# printed, or with the error the script raised, as the shell does. With
# VANISH_AT, a number, it runs that script (counted from 0) and then ends
# without answering, as a shell that goes away half-way.
# Usage: plasma_shell_stand_in.py NODE MOCK_JS STATE RECORDS [VANISH_AT]
# It prints "ready" once it owns the name.
import os
import subprocess
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

node, mock, state, records = sys.argv[1:5]
vanish_at = int(sys.argv[5]) if len(sys.argv) > 5 else -1


class PlasmaShell(dbus.service.Object):
    count = 0

    @dbus.service.method("org.kde.PlasmaShell", in_signature="s", out_signature="s")
    def evaluateScript(self, script):
        path = "%s/script-%d.js" % (records, PlasmaShell.count)
        PlasmaShell.count += 1
        with open(path, "w", encoding="utf-8") as f:
            f.write(script)
        run = subprocess.run([node, mock, state, path], capture_output=True, text=True)
        if PlasmaShell.count - 1 == vanish_at:
            os._exit(0)
        if run.returncode != 0:
            raise dbus.exceptions.DBusException(run.stderr.strip(), name="org.freedesktop.DBus.Error.Failed")
        return run.stdout


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
shell = PlasmaShell(bus, "/PlasmaShell")
name = dbus.service.BusName("org.kde.plasmashell", bus, do_not_queue=True)
print("ready", flush=True)
GLib.MainLoop().run()

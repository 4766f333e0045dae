#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The tests' hands on a real Plasma session, through its session bus:
#   plasma_shell.py script          runs the script on standard input in
#       Plasma's shell (org.kde.PlasmaShell's evaluateScript), as the user
#       would from the desktop's own scripting console; prints what it
#       printed, or the shell's error on standard error, status 1
#   plasma_shell.py screenshot NAME FILE   the output NAME as KWin shows it,
#       at its own pixels, as a PNG (KWin's ScreenShot2, which a session
#       started with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 answers)
#   plasma_shell.py screenshot X,Y,WIDTHxHEIGHT FILE   that part of the
#       screen: kwin_x11 answers no capture of an output but its first
import os
import sys

import dbus
import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib  # noqa: E402


def script():
    shell = dbus.Interface(dbus.SessionBus().get_object("org.kde.plasmashell", "/PlasmaShell"),
                           "org.kde.PlasmaShell")
    try:
        sys.stdout.write(str(shell.evaluateScript(sys.stdin.read())))
    except dbus.exceptions.DBusException as failure:
        print(failure.get_dbus_message(), file=sys.stderr)
        return 1
    return 0


def screenshot(name, path):
    shot = dbus.Interface(dbus.SessionBus().get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
                          "org.kde.KWin.ScreenShot2")
    read_end, write_end = os.pipe()
    options = {"native-resolution": dbus.Boolean(True), "include-cursor": dbus.Boolean(False)}
    if "," in name:
        x, y, size = name.split(",")
        width, height = size.split("x")
        answer = shot.CaptureArea(int(x), int(y), dbus.UInt32(int(width)), dbus.UInt32(int(height)), options,
                                  dbus.types.UnixFd(write_end))
    else:
        answer = shot.CaptureScreen(name, options, dbus.types.UnixFd(write_end))
    os.close(write_end)
    chunks = []
    while True:
        chunk = os.read(read_end, 1 << 20)
        if not chunk:
            break
        chunks.append(chunk)
    os.close(read_end)
    data = b"".join(chunks)
    width, height, stride = int(answer["width"]), int(answer["height"]), int(answer["stride"])
    # QImage's 32-bit formats (RGB32, ARGB32 and its premultiplied form):
    # blue, green, red, alpha in memory on this little-endian machine. The
    # desktop is opaque, so premultiplying changed nothing.
    if int(answer["format"]) not in (4, 5, 6) or len(data) < stride * height:
        print("KWin's screenshot is not in a format read here: %s" % dict(answer), file=sys.stderr)
        return 1
    if stride != width * 4:
        data = b"".join(data[y * stride:y * stride + width * 4] for y in range(height))
    data = data[:width * height * 4]
    rgb = bytearray(width * height * 3)
    rgb[0::3] = data[2::4]
    rgb[1::3] = data[1::4]
    rgb[2::3] = data[0::4]
    image = GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(bytes(rgb)), GdkPixbuf.Colorspace.RGB, False, 8, width,
                                            height, width * 3)
    # The fastest compression: the file is compared and thrown away.
    image.savev(path, "png", ["compression"], ["1"])
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["script"]:
        sys.exit(script())
    if sys.argv[1:2] == ["screenshot"] and len(sys.argv) == 4:
        sys.exit(screenshot(sys.argv[2], sys.argv[3]))
    print("usage: plasma_shell.py script | screenshot NAME FILE", file=sys.stderr)
    sys.exit(2)

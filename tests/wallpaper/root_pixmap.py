# SPDX-License-Identifier: GPL-3.0-or-later
"""The root window's background pixmap, as the wallpaper tests look at it.

  /usr/bin/python3 root_pixmap.py ids
      prints the pixmaps that _XROOTPMAP_ID and ESETROOT_PMAP_ID name, in
      hexadecimal, "none" for a property that is not there
  /usr/bin/python3 root_pixmap.py geometry ID
      prints the pixmap's WIDTHxHEIGHT and depth; status 1 where the
      server has no such pixmap
  /usr/bin/python3 root_pixmap.py set GREY [PROPERTY...]
      sets a background as another setter would: a pixmap of the root
      window's size, all of it GREY (0 to 255 in each channel), in the
      properties named (both where none is) and as the root window's
      background, kept after exit; prints its id
  /usr/bin/python3 root_pixmap.py clear
      removes both properties and gives the root window the server's own
      background, freeing nothing
"""
import sys

from Xlib import X, Xatom, display, error


def pixmap_of(d, name):
    reply = d.screen().root.get_full_property(d.intern_atom(name), Xatom.PIXMAP)
    return reply.value[0] if reply and len(reply.value) == 1 else None


def main():
    d = display.Display()
    root = d.screen().root
    if sys.argv[1] == "ids":
        for name in ("_XROOTPMAP_ID", "ESETROOT_PMAP_ID"):
            pixmap = pixmap_of(d, name)
            print("none" if pixmap is None else "0x%x" % pixmap)
    elif sys.argv[1] == "geometry":
        try:
            geometry = d.create_resource_object("pixmap", int(sys.argv[2], 16)).get_geometry()
        except error.XError:
            return 1
        print("%dx%d %d" % (geometry.width, geometry.height, geometry.depth))
    elif sys.argv[1] == "set":
        grey = int(sys.argv[2])
        screen = d.screen()
        pixmap = root.create_pixmap(screen.width_in_pixels, screen.height_in_pixels, screen.root_depth)
        gc = pixmap.create_gc(foreground=grey << 16 | grey << 8 | grey)
        pixmap.fill_rectangle(gc, 0, 0, screen.width_in_pixels, screen.height_in_pixels)
        for name in sys.argv[3:] or ("_XROOTPMAP_ID", "ESETROOT_PMAP_ID"):
            root.change_property(d.intern_atom(name), Xatom.PIXMAP, 32, [pixmap.id])
        root.change_attributes(background_pixmap=pixmap)
        root.clear_area()
        d.set_close_down_mode(X.RetainPermanent)
        d.sync()
        print("0x%x" % pixmap.id)
    elif sys.argv[1] == "clear":
        for name in ("_XROOTPMAP_ID", "ESETROOT_PMAP_ID"):
            root.delete_property(d.intern_atom(name))
        root.change_attributes(background_pixmap=X.NONE)
        root.clear_area()
        d.sync()
    else:
        return 2
    d.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())

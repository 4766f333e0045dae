# SPDX-License-Identifier: GPL-3.0-or-later
"""A burst of monitor changes, as a dock brings: one output's mode set to
each of MODE... in turn, as fast as the X server takes the requests, the
output kept where it is.

  /usr/bin/python3 randr_burst.py OUTPUT MODE...
      MODE is a mode's name, as xrandr lists it; the output must be on
"""
import sys

from Xlib import X, display
from Xlib.ext import randr


def main():
    d = display.Display()
    root = d.screen().root
    resources = randr.get_screen_resources(root)
    names, at = {}, 0
    for mode in resources.modes:
        names[resources.mode_names[at:at + mode.name_length]] = mode.id
        at += mode.name_length
    for output in resources.outputs:
        info = randr.get_output_info(d, output, resources.config_timestamp)
        if info.name == sys.argv[1]:
            break
    else:
        print("no output %s" % sys.argv[1], file=sys.stderr)
        return 1
    crtc = randr.get_crtc_info(d, info.crtc, resources.config_timestamp)
    for name in sys.argv[2:]:
        randr.set_crtc_config(d, info.crtc, resources.config_timestamp, crtc.x, crtc.y, names[name],
                              crtc.rotation, [output])
    d.sync()
    return 0


if __name__ == "__main__":
    sys.exit(main())

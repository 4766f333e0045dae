# SPDX-License-Identifier: GPL-3.0-or-later
"""A window manager for the window tests, driven by a script.

It is a test tool, not a desktop: no decorations, no keys, no focus policy
beyond giving the newest window the focus. It places each new window where
it is told to, answers full-screen requests as it is told to, moves or
resizes a window when a command comes on its command pipe, and logs every
request it receives, with the time it came (seconds since the epoch), so
that a test can check what a client asked, how often and when, and not
only where its window ended up.

  /usr/bin/python3 scripted_wm.py --log FILE --commands FIFO
                 [--place asked | MON | MON+X+Y]
                 [--fullscreen never | from:M | on:K | from:M,on:K]
                 [--configure honour | ignore]

--place: where a new window goes: where it asked to be (the default); over
  the whole of monitor MON, as a tiling window manager puts it; or at X,Y
  within monitor MON, at its own size. Monitors are numbered as the X
  server's RandR monitor list orders them, the primary first.
--fullscreen: which of a window's full-screen requests are granted: from
  the Mth on (the first M-1 ignored; from:1, the default, grants every
  one), or none; and where: a window that asks before it is mapped goes
  full-screen where it is placed, a later request on the monitor its last
  requested position lies on (the client moves its window there first, as
  the toolkit does), or with on:K always on monitor K.
--configure: whether a mapped window that is not full-screen is moved and
  resized as it asks (the default) or kept where it is. A window not yet
  mapped is always configured as it asks; a full-screen one never is.

Commands, one a line: "move ID X Y", "resize ID WIDTH HEIGHT" (ID a window
id, or "newest" for the last window mapped), "mark TEXT" (a line in the
log). The log's lines are "TIME KIND key=value...", among them
"TIME ready ..." once the window manager runs.
"""
import argparse
import os
import select
import sys
import time

from Xlib import X, Xatom, display, error
from Xlib.ext import randr
from Xlib.protocol import event

STATE_REMOVE, STATE_ADD, STATE_TOGGLE = 0, 1, 2
SUPPORTED = ["_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME", "_NET_WM_STATE",
             "_NET_WM_STATE_FULLSCREEN", "_NET_WM_FULLSCREEN_MONITORS", "_NET_ACTIVE_WINDOW",
             "_NET_CLIENT_LIST"]


def parse_args():
    parser = argparse.ArgumentParser(description="A scripted window manager for the window tests.")
    parser.add_argument("--log", required=True)
    parser.add_argument("--commands", required=True)
    parser.add_argument("--place", default="asked")
    parser.add_argument("--fullscreen", default="from:1")
    parser.add_argument("--configure", choices=["honour", "ignore"], default="honour")
    args = parser.parse_args()
    args.grant_from, args.grant_on = 1, None
    for part in args.fullscreen.split(","):
        key, _, value = part.partition(":")
        if key == "never":
            args.grant_from = None
        elif key == "from":
            args.grant_from = int(value)
        elif key == "on":
            args.grant_on = int(value)
        else:
            parser.error("bad --fullscreen " + args.fullscreen)
    return args


class Client:
    def __init__(self, window):
        self.window = window
        self.geometry = (0, 0, 1, 1)  # x, y, width, height
        self.managed = False          # mapped by us
        self.fullscreen = False
        self.restore = None           # the geometry before full-screen mode
        self.asked_at = None          # the last position the client asked for
        self.requests = 0             # its full-screen requests so far
        self.states = set()           # the atoms of its _NET_WM_STATE


class WindowManager:
    def __init__(self, args):
        self.args = args
        self.log_file = open(args.log, "a", buffering=1)
        self.display = display.Display()
        self.root = self.display.screen().root
        self.clients = {}
        self.newest = None
        self.atoms = {name: self.display.intern_atom(name) for name in SUPPORTED + ["UTF8_STRING", "WM_STATE"]}
        self.display.set_error_handler(self.x_error)

    def log(self, kind, **fields):
        text = " ".join("%s=%s" % item for item in fields.items())
        self.log_file.write("%.6f %s%s\n" % (time.time(), kind, " " + text if text else ""))

    def x_error(self, err, request):
        # A window that goes away between its request and the answer.
        self.log("x_error", error=type(err).__name__, resource="0x%x" % err.resource_id)

    def atom_name(self, atom):
        try:
            return self.display.get_atom_name(atom)
        except error.XError:
            return str(atom)

    # Monitors, as the X server lists them.
    def read_monitors(self):
        reply = self.root.xrandr_get_monitors(is_active=True)
        self.monitors = [(m.x, m.y, m.width_in_pixels, m.height_in_pixels) for m in reply.monitors]
        primary = [i for i, m in enumerate(reply.monitors) if m.primary]
        self.log("monitors", list=",".join("%d:%dx%d+%d+%d" % (i, w, h, x, y)
                                           for i, (x, y, w, h) in enumerate(self.monitors)),
                 primary=primary[0] if primary else "-")

    def monitor_at(self, x, y):
        for i, (mx, my, mw, mh) in enumerate(self.monitors):
            if mx <= x < mx + mw and my <= y < my + mh:
                return i
        return None

    def start(self):
        catch = error.CatchError(error.BadAccess)
        self.root.change_attributes(event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask,
                                    onerror=catch)
        self.display.sync()
        if catch.get_error():
            sys.exit("scripted_wm: another window manager is running")
        self.root.xrandr_select_input(randr.RRScreenChangeNotifyMask)
        self.read_monitors()
        check = self.root.create_window(-1, -1, 1, 1, 0, X.CopyFromParent, override_redirect=True)
        self.own = check.id
        for window in (self.root, check):
            window.change_property(self.atoms["_NET_SUPPORTING_WM_CHECK"], Xatom.WINDOW, 32, [check.id])
        check.change_property(self.atoms["_NET_WM_NAME"], self.atoms["UTF8_STRING"], 8, b"scripted")
        self.root.change_property(self.atoms["_NET_SUPPORTED"], Xatom.ATOM, 32,
                                  [self.atoms[name] for name in SUPPORTED])
        self.update_client_list()
        self.display.sync()
        self.log("ready", place=self.args.place, fullscreen=self.args.fullscreen,
                 configure=self.args.configure)

    def client(self, window):
        if window.id not in self.clients:
            self.clients[window.id] = Client(window)
        return self.clients[window.id]

    def update_client_list(self):
        ids = [c.window.id for c in self.clients.values() if c.managed]
        self.root.change_property(self.atoms["_NET_CLIENT_LIST"], Xatom.WINDOW, 32, ids)

    def set_geometry(self, c, x, y, width, height):
        c.geometry = (x, y, width, height)
        c.window.configure(x=x, y=y, width=width, height=height, border_width=0)

    # ICCCM: a configure request that is not carried out as asked gets a
    # synthetic ConfigureNotify with the window's real place.
    def tell_geometry(self, c):
        x, y, width, height = c.geometry
        c.window.send_event(event.ConfigureNotify(window=c.window, event=c.window, above_sibling=X.NONE,
                                                  x=x, y=y, width=width, height=height, border_width=0,
                                                  override=0),
                            event_mask=X.StructureNotifyMask)

    def write_state(self, c):
        full = self.atoms["_NET_WM_STATE_FULLSCREEN"]
        c.states.discard(full)
        if c.fullscreen:
            c.states.add(full)
        c.window.change_property(self.atoms["_NET_WM_STATE"], Xatom.ATOM, 32, sorted(c.states))

    def focus(self, c):
        c.window.set_input_focus(X.RevertToPointerRoot, X.CurrentTime)
        c.window.configure(stack_mode=X.Above)
        self.root.change_property(self.atoms["_NET_ACTIVE_WINDOW"], Xatom.WINDOW, 32, [c.window.id])

    def go_fullscreen(self, c, monitor):
        if not c.fullscreen:
            c.restore = c.geometry
        c.fullscreen = True
        self.set_geometry(c, *self.monitors[monitor])
        self.write_state(c)

    def leave_fullscreen(self, c):
        if c.fullscreen:
            c.fullscreen = False
            self.set_geometry(c, *(c.restore or c.geometry))
            self.write_state(c)

    # The answer to a request for full-screen mode; where names the
    # monitor a granted request goes on unless the script says otherwise.
    def fullscreen_request(self, c, at, where):
        c.requests += 1
        names = self.monitor_at(*at)
        granted = self.args.grant_from is not None and c.requests >= self.args.grant_from
        if self.args.grant_on is not None:
            where = self.args.grant_on
        if granted and where is not None and where < len(self.monitors):
            self.go_fullscreen(c, where)
            answer = "granted on=%d" % where
        else:
            answer = "ignored"
        self.log("fullscreen", window="0x%x" % c.window.id, request=c.requests,
                 at="%d,%d" % at, names="-" if names is None else names, answer=answer)

    def on_create(self, ev):
        c = self.client(ev.window)
        c.geometry = (ev.x, ev.y, ev.width, ev.height)
        self.log("create", window="0x%x" % ev.window.id, x=ev.x, y=ev.y, width=ev.width, height=ev.height)

    def on_configure_request(self, ev):
        c = self.client(ev.window)
        asked = {}
        for name, bit in (("x", X.CWX), ("y", X.CWY), ("width", X.CWWidth), ("height", X.CWHeight),
                          ("border_width", X.CWBorderWidth), ("stack_mode", X.CWStackMode)):
            if ev.value_mask & bit:
                asked[name] = getattr(ev, name)
        x, y, width, height = c.geometry
        if "x" in asked or "y" in asked:
            c.asked_at = (asked.get("x", x), asked.get("y", y))
        carried_out = not c.managed or (not c.fullscreen and self.args.configure == "honour")
        self.log("configure_request", window="0x%x" % c.window.id, **asked,
                 answer="done" if carried_out else "kept")
        if carried_out:
            self.set_geometry(c, asked.get("x", x), asked.get("y", y), asked.get("width", width),
                              asked.get("height", height))
        self.tell_geometry(c)

    def on_map_request(self, ev):
        c = self.client(ev.window)
        g = ev.window.get_geometry()
        c.geometry = (g.x, g.y, g.width, g.height)
        state = ev.window.get_full_property(self.atoms["_NET_WM_STATE"], Xatom.ATOM)
        c.states = set(state.value) if state else set()
        wants_fullscreen = self.atoms["_NET_WM_STATE_FULLSCREEN"] in c.states
        self.log("map_request", window="0x%x" % c.window.id, x=g.x, y=g.y, width=g.width, height=g.height,
                 state=",".join(self.atom_name(a) for a in sorted(c.states)) or "-")
        place = self.args.place
        if place != "asked":
            monitor, _, offset = place.partition("+")
            mx, my, mw, mh = self.monitors[int(monitor)]
            if offset:
                dx, dy = (int(v) for v in offset.split("+"))
                self.set_geometry(c, mx + dx, my + dy, g.width, g.height)
            else:
                self.set_geometry(c, mx, my, mw, mh)
        x, y, width, height = c.geometry
        self.log("placed", window="0x%x" % c.window.id, x=x, y=y, width=width, height=height)
        c.managed = True
        c.fullscreen = False
        if wants_fullscreen:
            # Asked as the window was made: at the place it asked for, and
            # granted where it has been placed.
            self.fullscreen_request(c, (g.x, g.y), self.monitor_at(x + width // 2, y + height // 2))
        self.write_state(c)
        c.window.change_property(self.atoms["WM_STATE"], self.atoms["WM_STATE"], 32, [1, X.NONE])
        c.window.map()
        self.focus(c)
        self.newest = c
        self.update_client_list()

    def on_client_message(self, ev):
        c = self.clients.get(ev.window.id)
        kind = self.atom_name(ev.client_type)
        data = list(ev.data[1])
        if kind == "_NET_WM_STATE":
            names = [self.atom_name(a) for a in data[1:3] if a]
            self.log("state_request", window="0x%x" % ev.window.id,
                     action={STATE_REMOVE: "remove", STATE_ADD: "add", STATE_TOGGLE: "toggle"}.get(data[0]),
                     atoms=",".join(names) or "-")
            if c and c.managed and "_NET_WM_STATE_FULLSCREEN" in names:
                if data[0] == STATE_ADD or (data[0] == STATE_TOGGLE and not c.fullscreen):
                    at = c.asked_at or c.geometry[:2]
                    c.asked_at = None
                    self.fullscreen_request(c, at, self.monitor_at(*at))
                else:
                    self.leave_fullscreen(c)
                    self.log("fullscreen_left", window="0x%x" % ev.window.id)
        elif kind == "_NET_WM_FULLSCREEN_MONITORS":
            self.log("fullscreen_monitors_request", window="0x%x" % ev.window.id, top=data[0], bottom=data[1],
                     left=data[2], right=data[3])
        else:
            self.log("client_message", window="0x%x" % ev.window.id, type=kind,
                     data=",".join(str(v) for v in data))
            if kind == "_NET_ACTIVE_WINDOW" and c and c.managed:
                self.focus(c)

    def on_gone(self, ev):
        c = self.clients.pop(ev.window.id, None)
        if c:
            self.log("gone", window="0x%x" % ev.window.id)
            if self.newest is c:
                self.newest = None
            self.update_client_list()

    def command(self, line):
        words = line.split()
        if not words:
            return
        if words[0] == "mark":
            self.log("mark", text="_".join(words[1:]))
            return
        if words[0] not in ("move", "resize") or len(words) != 4:
            self.log("bad_command", text="_".join(words))
            return
        try:
            c = self.newest if words[1] == "newest" else self.clients.get(int(words[1], 0))
            a, b = int(words[2]), int(words[3])
        except ValueError:
            c = None
        if not c:
            self.log("bad_command", text="_".join(words))
            return
        x, y, width, height = c.geometry
        if words[0] == "move":
            self.set_geometry(c, a, b, width, height)
            self.tell_geometry(c)
        else:
            self.set_geometry(c, x, y, a, b)
        self.log(words[0], window="0x%x" % c.window.id, **({"x": a, "y": b} if words[0] == "move"
                                                          else {"width": a, "height": b}))

    def handle(self, ev):
        if ev.type == X.CreateNotify and ev.parent == self.root and ev.window.id != self.own:
            self.on_create(ev)
        elif ev.type == X.ConfigureRequest:
            self.on_configure_request(ev)
        elif ev.type == X.MapRequest:
            self.on_map_request(ev)
        elif ev.type == X.ClientMessage:
            self.on_client_message(ev)
        elif ev.type == X.DestroyNotify:
            self.on_gone(ev)
        elif ev.type == X.UnmapNotify and ev.event == self.root:
            c = self.clients.get(ev.window.id)
            if c and c.managed:
                c.managed = False
                self.log("unmapped", window="0x%x" % ev.window.id)
                self.update_client_list()
        elif ev.type == self.display.extension_event.ScreenChangeNotify:
            self.read_monitors()

    def run(self):
        # Held open for reading and writing, so that it never reads an end
        # of file when a writer closes it.
        commands = os.open(self.args.commands, os.O_RDWR | os.O_NONBLOCK)
        pending = b""
        while True:
            while self.display.pending_events():
                self.handle(self.display.next_event())
            self.display.flush()
            ready, _, _ = select.select([self.display.fileno(), commands], [], [])
            if commands in ready:
                pending += os.read(commands, 4096)
                *lines, pending = pending.split(b"\n")
                for line in lines:
                    self.command(line.decode(errors="replace"))
                self.display.flush()


def main():
    wm = WindowManager(parse_args())
    wm.start()
    wm.run()


if __name__ == "__main__":
    main()

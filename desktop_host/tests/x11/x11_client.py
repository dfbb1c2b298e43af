#!/usr/bin/python3
"""Another program on the test's X display, through python3-xlib.

  x11_client.py grab
      grabs Ctrl+Shift+Space on the root window (with every Caps Lock and
      Num Lock mix), prints "grabbed" and holds it until killed.
  x11_client.py window TITLE CLASS PID RRGGBB
      maps a window titled TITLE with WM_CLASS ("title", CLASS), _NET_WM_PID
      PID ("self" for its own) and a 16 and a 32 px _NET_WM_ICON, the 32 px
      one filled with RRGGBB; prints the window id and stays until killed.
  x11_client.py close WINDOW
      asks the window manager to close WINDOW (_NET_CLOSE_WINDOW, as a
      close box or a taskbar does), prints "asked" and ends.
"""
import os
import sys
import time

from Xlib import X, XK, display
from Xlib.error import CatchError
from Xlib.protocol import event


def grab(d):
    root = d.screen().root
    keycode = d.keysym_to_keycode(XK.string_to_keysym("space"))
    catch = CatchError()
    for locks in (0, X.LockMask, X.Mod2Mask, X.LockMask | X.Mod2Mask):
        root.grab_key(keycode, X.ControlMask | X.ShiftMask | locks, True, X.GrabModeAsync, X.GrabModeAsync,
                      onerror=catch)
    d.sync()
    if catch.get_error():
        print("refused", flush=True)
        return 1
    print("grabbed", flush=True)
    while True:
        time.sleep(1)


def icon_words(side, argb):
    return [side, side] + [argb] * (side * side)


def window(d, title, wm_class, pid, colour):
    screen = d.screen()
    win = screen.root.create_window(100, 100, 300, 200, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
                                    background_pixel=screen.white_pixel, event_mask=X.ExposureMask)
    win.set_wm_name(title)
    win.set_wm_class(title, wm_class)
    atom = d.intern_atom
    cardinal = atom("CARDINAL")
    win.change_property(atom("_NET_WM_PID"), cardinal, 32, [os.getpid() if pid == "self" else int(pid)])
    argb = 0xFF000000 | int(colour, 16)
    win.change_property(atom("_NET_WM_ICON"), cardinal, 32, icon_words(16, 0xFF0000FF) + icon_words(32, argb))
    win.map()
    d.sync()
    print(hex(win.id), flush=True)
    while True:
        d.next_event()


def close(d, window_id):
    root = d.screen().root
    target = d.create_resource_object("window", int(window_id, 0))
    # Source indication 2: a pager or taskbar acting for the user.
    request = event.ClientMessage(window=target, client_type=d.intern_atom("_NET_CLOSE_WINDOW"),
                                  data=(32, [X.CurrentTime, 2, 0, 0, 0]))
    root.send_event(request, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    d.sync()
    print("asked", flush=True)
    return 0


def main():
    d = display.Display()
    if sys.argv[1] == "grab":
        return grab(d)
    if sys.argv[1] == "close":
        return close(d, sys.argv[2])
    return window(d, *sys.argv[2:6])


if __name__ == "__main__":
    sys.exit(main())

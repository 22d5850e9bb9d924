#!/usr/bin/env python3
"""The show's desk tests' stand-ins for a window manager, on the X display of $DISPLAY:
  stale        leaves behind what a manager that ended may leave: the root window's
               _NET_SUPPORTING_WM_CHECK naming a window that is gone, and the focus nowhere
               (None); then ends
  late         a manager that comes while the show runs and never takes a window over: it takes
               the focus away (None), names itself, and then does what it is asked by the
               client messages to the root: the focus (_NET_ACTIVE_WINDOW) and the full-screen
               state (_NET_WM_STATE); prints "active" and "fullscreen" once each as it does them
  drop SECONDS a manager that is starting: it redirects the root's maps and drops every one
               it is asked for during SECONDS, printing "dropped" for each, then ends
"""
import sys
import time

from Xlib import X, Xatom, display


def main():
    d = display.Display()
    root = d.screen().root
    check_atom = d.intern_atom("_NET_SUPPORTING_WM_CHECK")
    mode = sys.argv[1]
    if mode == "stale":
        gone = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        gone.change_property(check_atom, Xatom.WINDOW, 32, [gone.id])
        root.change_property(check_atom, Xatom.WINDOW, 32, [gone.id])
        gone.destroy()
        d.set_input_focus(X.NONE, X.RevertToNone, X.CurrentTime)
        d.sync()
    elif mode == "late":
        active = d.intern_atom("_NET_ACTIVE_WINDOW")
        state = d.intern_atom("_NET_WM_STATE")
        fullscreen = d.intern_atom("_NET_WM_STATE_FULLSCREEN")
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        d.set_input_focus(X.NONE, X.RevertToNone, X.CurrentTime)
        check = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        check.change_property(check_atom, Xatom.WINDOW, 32, [check.id])
        root.change_property(check_atom, Xatom.WINDOW, 32, [check.id])
        d.sync()
        print("named", flush=True)
        done = set()
        while True:
            event = d.next_event()
            if event.type != X.ClientMessage:
                continue
            window = event.window
            if event.client_type == active:
                d.set_input_focus(window, X.RevertToParent, X.CurrentTime)
                what = "active"
            elif event.client_type == state and fullscreen in event.data[1][1:3]:
                window.change_property(state, Xatom.ATOM, 32, [fullscreen])
                what = "fullscreen"
            else:
                continue
            d.sync()
            if what not in done:
                done.add(what)
                print(what, flush=True)
    elif mode == "drop":
        root.change_attributes(event_mask=X.SubstructureRedirectMask)
        d.sync()
        print("redirecting", flush=True)
        end = time.monotonic() + float(sys.argv[2])
        while time.monotonic() < end:
            while d.pending_events():
                if d.next_event().type == X.MapRequest:
                    print("dropped", flush=True)
            time.sleep(0.01)
    else:
        sys.exit("usage: show_desk.py stale | late | drop SECONDS")


main()

#!/usr/bin/env python3
"""The saver tests' hand on the X server: makes, resizes, closes and destroys windows the way a
screensaver daemon would, and reads back what is drawn in them.

Reads one command a line on stdin and answers each with one line on stdout:
  create X Y W H [B]   a mapped window at (X, Y) on the root, its background B black (the
                       default), white, or none (what was on the screen stays until its owner
                       draws); answers its id in decimal
  create32 X Y W H     the same in a visual of depth 32, with an alpha channel
  move ID X Y W H      moves and resizes it; "ok"
  storm ID N W H       resizes it N times in a row, to a new size each time and last to W x H,
                       then waits until the server has done all; "ok"
  clear ID             paints it black again; "ok"
  close ID             asks the window's owner to close it (WM_DELETE_WINDOW); "ok"
  destroy ID           "ok"
  masks ID             the events that all clients together have selected on the window
  lit ID X Y W H       how many pixels of the area are not black
  colours ID X Y W H   how many different colours the area holds
  dump ID X Y W H FILE   the area's pixels into FILE, 3 bytes each (red, green, blue), row by row
  foreign ID X Y W H FILE   how many pixels of the area have a colour that is not in FILE (a dump)
  clear_alpha ID X Y W H   how many pixels of a depth-32 window's area are not opaque
  reds ID X Y W H      how many pixels of the area are saturated red, as a flash analyser counts
  size ID              the window's width and height
  record ID X Y W H S R FILE   the area's pictures R times a second for S seconds into FILE
                       (a FIFO will do), each 4 bytes a pixel in the server's order; answers how
                       many and how many a second it kept up
  grab                 whether the keyboard and the pointer can be grabbed (then lets them go)
ID "root" is the root window.
"""
import sys
import time

from Xlib import X, display, protocol


def main():
    d = display.Display()
    screen = d.screen()

    def window(text):
        if text == "root":
            return screen.root
        return d.create_resource_object("window", int(text, 0))

    def pixels(args):
        w = window(args[0])
        x, y, width, height = (int(v) for v in args[1:5])
        image = w.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        data = memoryview(image.data).cast("I")
        return [v & 0xFFFFFF for v in data]

    def rgb(args):
        # Pixels of 32 bits in the server's order, blue first on this little-endian test server.
        w = window(args[0])
        x, y, width, height = (int(v) for v in args[1:5])
        data = w.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data
        out = bytearray(len(data) // 4 * 3)
        out[0::3], out[1::3], out[2::3] = data[2::4], data[1::4], data[0::4]
        return bytes(out)

    def alphas(args):
        w = window(args[0])
        x, y, width, height = (int(v) for v in args[1:5])
        image = w.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        return [v >> 24 for v in memoryview(image.data).cast("I")]

    for line in sys.stdin:
        args = line.split()
        if not args:
            continue
        command, args = args[0], args[1:]
        try:
            if command == "create":
                x, y, width, height = (int(v) for v in args[:4])
                background = {
                    "black": {"background_pixel": screen.black_pixel},
                    "white": {"background_pixel": screen.white_pixel},
                    "none": {"background_pixmap": X.NONE},
                }[args[4] if len(args) > 4 else "black"]
                w = screen.root.create_window(
                    x, y, width, height, 0, screen.root_depth, override_redirect=True,
                    **background)
                w.map()
                d.sync()
                answer = str(w.id)
            elif command == "create32":
                x, y, width, height = (int(v) for v in args)
                visual = next(v.visual_id for depth in screen.allowed_depths if depth.depth == 32
                              for v in depth.visuals if v.visual_class == X.TrueColor)
                colormap = screen.root.create_colormap(visual, X.AllocNone)
                w = screen.root.create_window(
                    x, y, width, height, 0, 32, visual=visual, colormap=colormap,
                    background_pixel=0, border_pixel=0, override_redirect=True)
                w.map()
                d.sync()
                answer = str(w.id)
            elif command == "move":
                x, y, width, height = (int(v) for v in args[1:5])
                window(args[0]).configure(x=x, y=y, width=width, height=height)
                d.sync()
                answer = "ok"
            elif command == "storm":
                w = window(args[0])
                count, width, height = (int(v) for v in args[1:4])
                for i in range(count - 1):
                    w.configure(width=320 + i * 37 % 960, height=240 + i * 29 % 720)
                w.configure(width=width, height=height)
                d.sync()
                answer = "ok"
            elif command == "clear":
                window(args[0]).clear_area()
                d.sync()
                answer = "ok"
            elif command == "close":
                w = window(args[0])
                protocols = d.intern_atom("WM_PROTOCOLS")
                delete = d.intern_atom("WM_DELETE_WINDOW")
                event = protocol.event.ClientMessage(
                    window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
                w.send_event(event)
                d.sync()
                answer = "ok"
            elif command == "destroy":
                window(args[0]).destroy()
                d.sync()
                answer = "ok"
            elif command == "masks":
                answer = str(window(args[0]).get_attributes().all_event_masks)
            elif command == "lit":
                answer = str(sum(1 for v in pixels(args) if v))
            elif command == "colours":
                answer = str(len(set(pixels(args))))
            elif command == "dump":
                with open(args[5], "wb") as f:
                    f.write(rgb(args))
                answer = "ok"
            elif command == "foreign":
                with open(args[5], "rb") as f:
                    known = f.read()
                colours = {known[i:i + 3] for i in range(0, len(known), 3)}
                seen = rgb(args)
                answer = str(sum(1 for i in range(0, len(seen), 3) if seen[i:i + 3] not in colours))
            elif command == "reds":
                # Pixels of saturated red that a flash analyser counts: R >= 0.8 (R + G + B) in
                # linear light, with a red value (R - G - B) * 320 of 20 or more.
                seen = rgb(args)
                linear = [v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
                          for v in (i / 255 for i in range(256))]
                count = 0
                for i in range(0, len(seen), 3):
                    r, g, b = linear[seen[i]], linear[seen[i + 1]], linear[seen[i + 2]]
                    count += r >= 4 * (g + b) and (r - g - b) * 320 >= 20
                answer = str(count)
            elif command == "clear_alpha":
                answer = str(sum(1 for v in alphas(args) if v != 0xFF))
            elif command == "grab":
                keyboard = screen.root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync,
                                                     X.CurrentTime)
                pointer = screen.root.grab_pointer(False, X.ButtonPressMask, X.GrabModeAsync,
                                                   X.GrabModeAsync, X.NONE, X.NONE, X.CurrentTime)
                d.ungrab_keyboard(X.CurrentTime)
                d.ungrab_pointer(X.CurrentTime)
                d.sync()
                ok = keyboard == X.GrabSuccess and pointer == X.GrabSuccess
                answer = "free" if ok else f"taken {keyboard} {pointer}"
            elif command == "record":
                w = window(args[0])
                x, y, width, height = (int(v) for v in args[1:5])
                seconds, rate = float(args[5]), float(args[6])
                count = 0
                with open(args[7], "wb") as f:
                    start = time.monotonic()
                    while count < seconds * rate:
                        wait = start + count / rate - time.monotonic()
                        if wait > 0:
                            time.sleep(wait)
                        f.write(w.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data)
                        count += 1
                    took = time.monotonic() - start
                answer = f"{count} {count / took:.2f}"
            elif command == "size":
                g = window(args[0]).get_geometry()
                answer = f"{g.width} {g.height}"
            else:
                answer = "error unknown command " + command
        except Exception as e:  # a window gone, a bad id: the test sees the answer
            answer = "error " + type(e).__name__
        print(answer, flush=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A second, deliberately plain model of the show, written apart from the C++ code and sharing
nothing with it, for checking octascope-render frame by frame.

  show_model.py SEED FRAMES [--pattern R] [--trace FILE] [--screen FILE] [--dac FILE]
                [--palette FILE]

writes what octascope-render writes with the same options (the trace to a file).
"""
import argparse
import math
import sys


def w16(v):
    """v wrapped to a signed 16-bit value."""
    return ((v + 0x8000) & 0xFFFF) - 0x8000


def tdiv(a, b):
    """Division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


WIDTH, HEIGHT = 640, 480
H = HEIGHT // 2  # 240

# The trace's first line, which names the columns of its three kinds of line.
TRACE_HEADER = "# pick N ROW DURATION CLEAR | frame N X Y COLOUR | rng STATE"

GLYPHS = [
    ["00011000", "00011000", "00001100", "11000111", "11100011", "00110000", "00011000", "00011000"],
    ["00011000", "00011000", "00110000", "11100011", "11000111", "00001100", "00011000", "00011000"],
    ["00011000", "00011000", "00011000", "11011011", "11011011", "00011000", "00011000", "00011000"],
    ["00011000", "00011000", "00000000", "11111111", "11111111", "00000000", "00011000", "00011000"],
]
GLYPH_TABLE = [int(c) for glyph in GLYPHS for row in glyph for c in row]


class Show:
    def __init__(self):
        self.state = 1
        self.pen_x = self.pen_y = self.pen_colour = 0
        self.palette = [0] * 768
        self.dac = [0] * 768
        self.timer = 0
        self.screen = bytearray(WIDTH * HEIGHT)
        self.v = {}  # every generator's private variables, zero at start

    def g(self, name):
        return self.v.get(name, 0)

    def s(self, name, value):
        self.v[name] = w16(value)

    # --- random source
    def rand(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF

    # --- palette
    def drift(self, k):
        red, green, blue = self.palette[3 * k:3 * k + 3]
        r = self.rand()
        out = []
        for value, shift in ((red, 0), (green, 4), (blue, 8)):
            m = (r >> shift) & 7
            value = value + m if (r >> (shift + 3)) & 1 else value - m
            out.append(min(64, max(1, value)))
        return out

    def mutate(self):
        k = self.rand() % 255 + 1
        self.palette[3 * k:3 * k + 3] = self.drift(k)

    def upload(self):
        self.dac = [b & 63 for b in self.palette]

    def generate_palette(self):
        self.palette[0:3] = [0, 0, 0]
        for c in range(3):
            self.palette[3 + c] = self.rand() % 59 + 5
        self.pen_colour = 2
        while self.pen_colour < 256:
            self.palette[3 * self.pen_colour:3 * self.pen_colour + 3] = self.drift(self.pen_colour - 1)
            self.pen_colour += 1
        self.upload()

    def cycle_palette(self):
        old = self.palette[:]
        for i in range(1, 256):
            j = 1 + (i - 1 + 1) % 255
            self.palette[3 * i:3 * i + 3] = old[3 * j:3 * j + 3]
        self.upload()
        self.timer = 100

    def advance_colour(self):
        self.pen_colour = w16(self.pen_colour + 1)
        if self.pen_colour > 255:
            self.pen_colour = 1

    def set_colour(self, c):
        self.pen_colour = 1 if c == 0 else w16(c)

    def mode_set(self):
        self.screen = bytearray(WIDTH * HEIGHT)

    # --- generators, rows 0 to 18
    def parabola_field(self, flag):
        if flag or self.pen_y > H:
            self.pen_y, self.pen_x = 0, -1
            self.s("rs", self.rand() % 2 + 1)
            self.s("mul", self.rand() % 3 + 1)
            self.s("cs", self.rand() % 4 + 2)
        old = self.pen_x
        self.pen_x = w16(old + 1)
        if old > self.pen_y:
            self.pen_y = w16(self.pen_y + 1)
            self.pen_x = 0
        p = w16(self.pen_x * self.pen_x)
        p = w16(p * self.g("mul"))
        q = w16(self.pen_y << self.g("rs"))
        v = w16(p - q) >> self.g("cs")
        self.set_colour(v)

    def scatter(self, flag):
        self.pen_y = self.rand() % (H + 1)
        self.pen_x = self.rand() % (H + 1)
        self.mutate()

    def blades_common(self, flag, pre, striped):
        if flag:
            self.s(pre + "len", 0)
            self.s(pre + "cnt", 0)
            self.s(pre + "lim", H // 4)
        k = self.g(pre + "cnt")
        self.s(pre + "cnt", k + 1)
        if k > self.g(pre + "len"):
            self.pen_y = w16(self.pen_y - self.g(pre + "len"))
            self.s(pre + "cnt", 0)
            self.s(pre + "len", self.g(pre + "len") + 1)
            if self.g(pre + "len") > self.g(pre + "lim"):
                self.s(pre + "len", 0)
                self.s(pre + "lim", self.g(pre + "lim") + self.rand() % 4)
                if self.g(pre + "lim") > H // 2:
                    self.s(pre + "lim", 0)
            if striped:
                self.advance_colour()
            x = self.pen_x
            self.pen_x = w16(x + 1)
            if x >= H:
                self.pen_x = 0
        y = self.pen_y
        self.pen_y = w16(y + 1)
        if y >= H:
            self.pen_y = 0
        if self.rand() % 1000 == 0:
            self.mutate()

    def blades(self, flag):
        self.blades_common(flag, "b_", False)

    def striped_blades(self, flag):
        self.blades_common(flag, "sb_", True)

    def coordinate(self, phase):
        angle = float(phase) * 0.0005
        t = int(math.sin(angle) * float(H // 2 - 2))
        return w16(t + H // 2 - 2)

    def lissajous(self, flag):
        if flag:
            self.s("l_tick", 0)
            self.s("l_px", 0)
            self.s("l_py", 0)
            self.s("l_sy", self.rand() % 64 + 20)
            self.s("l_sx", self.rand() % 64 + 20)
            self.mutate()
        self.s("l_tick", (self.g("l_tick") + 1) & 15)
        if self.g("l_tick") != 0:
            self.pen_y = w16(self.pen_y + 1)
            return
        self.pen_y = self.coordinate(self.g("l_py"))
        self.pen_x = self.coordinate(self.g("l_px"))
        self.s("l_py", self.g("l_py") + self.g("l_sy"))
        self.s("l_px", self.g("l_px") + self.g("l_sx"))
        if self.g("l_py") > 32000:
            self.s("l_py", 0)
        if self.g("l_px") > 32000:
            self.s("l_px", 0)
        self.advance_colour()

    def billiard(self, flag):
        if flag:
            self.s("bi_track", 0)
            self.s("bi_tick", 0)
            self.s("bi_ts", 1)
            self.s("bi_ys", 1)
        self.s("bi_tick", (self.g("bi_tick") + 1) & 3)
        if self.g("bi_tick") != 0:
            self.pen_x = w16(self.pen_x + 1)
            return
        self.pen_y = w16(self.pen_y + self.g("bi_ys"))
        self.s("bi_track", self.g("bi_track") + self.g("bi_ts"))
        if self.pen_y < 0:
            self.s("bi_ys", 1)
            self.pen_y = 0
            if self.rand() % 3 == 0:
                self.mutate()
        if self.g("bi_track") < 0:
            self.s("bi_ts", self.rand() % 4 + 1)
            self.s("bi_track", 0)
        if self.pen_y >= H + 1:
            self.s("bi_ys", -1)
            self.pen_y = H
        if self.g("bi_track") >= H - 2:
            self.s("bi_ts", -(self.rand() % 4 + 1))
            self.s("bi_track", H - 3)
        self.pen_x = self.g("bi_track")

    def blocks(self, flag):
        if flag:
            self.s("bl_left", 0)
        span = HEIGHT * 16 // 2 // 25
        if self.g("bl_left") != 0:
            self.pen_y = w16(self.pen_y + 1)
            if self.pen_y > self.g("bl_last"):
                self.pen_y = self.g("bl_first")
                self.pen_x = w16(self.pen_x + 1)
                self.s("bl_left", self.g("bl_left") - 1)
                if self.pen_x > H:
                    self.s("bl_left", 0)
                self.advance_colour()
        if self.g("bl_left") == 0:
            self.s("bl_left", self.rand() % 10 + 8)
            self.s("bl_first", self.rand() % span)
            self.pen_y = self.g("bl_first")
            self.s("bl_last", self.rand() % span + self.g("bl_first") + 8)
            if self.g("bl_last") > H:
                self.s("bl_last", H)
            self.pen_x = self.rand() % (H + H // 4)
            while self.pen_x > H:
                self.pen_x = self.rand() % (H + H // 4)
            self.mutate()

    def wedges(self, flag):
        if flag:
            self.s("w_act", 0)
        if self.g("w_act") != 0:
            self.pen_y = w16(self.pen_y + 1)
            if self.pen_y > self.g("w_last"):
                self.advance_colour()
                self.s("w_first", self.g("w_first") + 1)
                self.s("w_last", self.g("w_last") - 1)
                if self.g("w_first") >= self.g("w_last"):
                    self.s("w_act", 0)
                else:
                    self.pen_y = self.g("w_first")
                    self.pen_x = w16(self.pen_x + 1)
                    if self.pen_x > H:
                        self.s("w_act", 0)
        if self.g("w_act") == 0:
            span = HEIGHT * 16 // 2 // 25
            self.s("w_act", 1)
            self.s("w_first", self.rand() % span)
            self.pen_y = self.g("w_first")
            self.s("w_last", self.rand() % span + self.g("w_first") + 8)
            if self.g("w_last") > H:
                self.s("w_last", H)
            self.pen_x = self.rand() % (H + 1)
            self.mutate()

    def bouncing_walk(self, flag):
        if flag:
            self.s("wk_hold", -1)
        h = self.g("wk_hold")
        self.s("wk_hold", h - 1)
        if h <= 0:
            self.s("wk_sy", self.rand() % 3 - 1)
            self.s("wk_sx", self.rand() % 3 - 1)
            self.s("wk_hold", self.rand() % 15)
            self.mutate()
        self.pen_y = w16(self.pen_y + self.g("wk_sy"))
        self.pen_x = w16(self.pen_x + self.g("wk_sx"))
        if self.pen_y <= 0 or self.pen_y >= H:
            self.s("wk_sy", -self.g("wk_sy"))
        if self.pen_x <= 0 or self.pen_x >= H:
            self.s("wk_sx", -self.g("wk_sx"))

    def glyph_tiles(self, flag):
        if (self.g("gl_cur") & 63) == 0 or flag:
            glyph = self.rand() % 4
            self.pen_y = self.rand() % (H - 11)
            self.s("gl_first", self.pen_y)
            self.s("gl_last", self.pen_y + 7)
            self.pen_x = self.rand() % (H - 11)
            self.s("gl_cur", glyph * 64)
            if self.rand() % 25 == 0:
                self.mutate()
                self.s("gl_col", self.rand() % (H // 4) + 5)
            self.pen_y = w16(self.pen_y - 1)
        self.pen_y = w16(self.pen_y + 1)
        if self.pen_y > self.g("gl_last"):
            self.pen_y = self.g("gl_first")
            self.pen_x = w16(self.pen_x + 1)
        byte = GLYPH_TABLE[self.g("gl_cur")]
        self.s("gl_cur", self.g("gl_cur") + 1)
        self.pen_colour = self.g("gl_col") if byte else 0

    def sweep(self, step):
        self.pen_x = w16(self.pen_x + step)
        y = self.pen_y
        self.pen_y = w16(y + 1)
        if y > H - 1:
            self.pen_y = 0
            self.pen_x = w16(self.pen_x - step)
            return True
        return False

    def antidiagonal_stripes(self, flag):
        if self.sweep(-1):
            self.advance_colour()
        if self.pen_x < 0:
            self.pen_x = H

    def diagonal_stripes(self, flag):
        if self.sweep(+1):
            self.advance_colour()
        if self.pen_x > H:
            self.pen_x = 0

    def banded_diagonals(self, flag):
        if flag:
            self.s("d_bw", 0)
            self.s("d_bc", 0)
        if self.sweep(+1):
            self.pen_colour = 4
            self.s("d_bw", self.g("d_bw") + 1)
            if self.g("d_bw") > 20:
                self.s("d_bw", 0)
        n = self.g("d_bc")
        self.s("d_bc", n + 1)
        if n > self.g("d_bw"):
            self.s("d_bc", 0)
            p = self.pen_colour
            self.pen_colour = w16(p + 1)
            if p > 255:
                self.pen_colour = 4
        if self.pen_x > H:
            self.pen_x = 0

    def product_moire(self, flag):
        self.sweep(-1)
        if self.pen_x < 0:
            self.pen_x = H
        self.set_colour((w16(self.pen_y * self.pen_x) >> 4) & 31)

    def ray_fan(self, flag):
        if flag or self.g("f_str") > H // 2 + 7:
            self.pen_x = self.pen_y = 0
            self.s("f_cnt", 0)
            self.s("f_str", 0)
        old = self.g("f_cnt")
        self.s("f_cnt", old + 1)
        if old > self.g("f_str"):
            self.pen_x = w16(self.pen_x + 1)
            self.s("f_cnt", 0)
        oy = self.pen_y
        self.pen_y = w16(oy + 1)
        if oy >= H:
            self.advance_colour()
            self.s("f_str", self.g("f_str") + 1)
            self.pen_x = self.pen_y = 0

    def ratio_dots(self, flag):
        self.pen_y = self.rand() % H + 1
        self.pen_x = self.rand() % H + 1
        self.set_colour(tdiv(self.pen_y, self.pen_x))

    def walk_restart(self, pre):
        self.s(pre + "pos", H)
        self.s(pre + "len", 0)
        self.s(pre + "dir", 0)
        self.pen_y = self.rand() % H
        self.pen_x = self.rand() % H

    def square_spiral(self, flag):
        if flag or self.pen_y >= H or self.pen_x >= H:
            self.walk_restart("sp_")
            self.s("sp_tick", 0)
        old = self.g("sp_pos")
        self.s("sp_pos", old + 1)
        if old >= self.g("sp_len"):
            self.s("sp_pos", 0)
            self.s("sp_dir", (self.g("sp_dir") + 1) & 3)
            if self.g("sp_dir") % 2 == 0:
                self.s("sp_len", self.g("sp_len") + 1)
            d = self.g("sp_dir")
            self.s("sp_sy", [0, 1, 0, -1][d])
            self.s("sp_sx", [1, 0, -1, 0][d])
        self.pen_y = w16(self.pen_y + self.g("sp_sy"))
        self.pen_x = w16(self.pen_x + self.g("sp_sx"))
        ot = self.g("sp_tick")
        self.s("sp_tick", ot + 1)
        if ot & 3 == 0:
            self.advance_colour()

    def diamond_rings(self, flag):
        if flag or self.pen_y >= H or self.pen_x >= H or self.g("dm_len") >= self.g("dm_lim"):
            self.walk_restart("dm_")
            self.s("dm_lim", self.rand() % (7 * HEIGHT // 2 // 10))
        old = self.g("dm_pos")
        self.s("dm_pos", old + 1)
        if old >= self.g("dm_len"):
            self.s("dm_pos", 0)
            self.s("dm_dir", self.g("dm_dir") + 1)
            if self.g("dm_dir") > 3:
                self.s("dm_len", self.g("dm_len") + 1)
                self.pen_y = w16(self.pen_y - 1)
                self.s("dm_dir", 0)
                self.advance_colour()
            d = self.g("dm_dir")
            self.s("dm_sy", [1, 1, -1, -1][d])
            self.s("dm_sx", [1, -1, -1, 1][d])
        self.pen_y = w16(self.pen_y + self.g("dm_sy"))
        self.pen_x = w16(self.pen_x + self.g("dm_sx"))

    def staircase(self, flag):
        if flag or self.pen_y >= H or self.pen_x >= H:
            self.walk_restart("st_")
            self.s("st_tick", 0)
            self.set_colour(4)
        old = self.g("st_pos")
        self.s("st_pos", old + 1)
        if old >= self.g("st_len"):
            self.s("st_pos", 0)
            self.s("st_dir", self.g("st_dir") + 1)
            if self.g("st_dir") % 2 == 0:
                self.s("st_len", self.g("st_len") + 1)
                self.s("st_dir", 0)
            d = self.g("st_dir")
            self.s("st_sy", [0, 1][d])
            self.s("st_sx", [1, 0][d])
        self.pen_y = w16(self.pen_y + self.g("st_sy"))
        self.pen_x = w16(self.pen_x + self.g("st_sx"))
        ot = self.g("st_tick")
        self.s("st_tick", ot + 1)
        if ot & 3 == 0:
            self.advance_colour()

    def table(self):
        return [
            (self.parabola_field, 15000), (self.scatter, 2000), (self.blades, 6000),
            (self.striped_blades, 6000), (self.lissajous, -6000), (self.billiard, 4000),
            (self.blocks, 6000), (self.wedges, 8000), (self.bouncing_walk, 6000),
            (self.glyph_tiles, 6000), (self.antidiagonal_stripes, 8000),
            (self.diagonal_stripes, 8000), (self.banded_diagonals, 12000),
            (self.product_moire, 12000), (self.ray_fan, 3000), (self.ratio_dots, 15000),
            (self.square_spiral, 15000), (self.diamond_rings, 15000), (self.staircase, 10000),
        ]

    def plot(self, x, y, c):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            self.screen[y * WIDTH + x] = c & 0xFF

    def run(self, seed, frames, forced, out):
        # The start-up: mode set, banner, first palette from the unseeded source, mode set, seed.
        self.mode_set()
        self.generate_palette()
        self.mode_set()
        self.state = seed
        table = self.table()
        self.mutate()
        self.pen_x = self.pen_y = 0
        self.timer = 0
        counter, duration, gen = 100, 10, None
        for n in range(1, frames + 1):
            c = counter
            counter = w16(c + 1)
            if c > duration:
                row = self.rand() % 19
                if forced is not None:
                    row = forced
                gen, weight = table[row]
                counter = 0
                if weight < 0:
                    duration = self.rand() % -weight
                else:
                    duration = w16((self.rand() % weight) * 2)
                clear = self.rand() % 5 == 0
                if clear:
                    self.mode_set()
                    self.generate_palette()
                    self.mutate()
                out.append("pick %d %d %d %d" % (n, row, duration, 1 if clear else 0))
                gen(1)
            gen(0)
            if self.pen_y > H:
                self.pen_y = H
            if self.pen_x > H:
                self.pen_x = H
            t = self.timer
            self.timer = w16(t - 1)
            if t <= 0:
                self.cycle_palette()
            x, y, col = self.pen_x, self.pen_y, self.pen_colour
            out.append("frame %d %d %d %d" % (n, x, y, col))
            cx, cy = WIDTH // 2, H
            for px, py in ((cx + x, cy + y), (cx + x, cy - y), (cx - x, cy + y), (cx - x, cy - y),
                           (cx + y, cy + x), (cx + y, cy - x), (cx - y, cy + x), (cx - y, cy - x)):
                self.plot(w16(px), w16(py), col)
        out.append("rng %d" % self.state)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("seed", type=int)
    ap.add_argument("frames", type=int)
    ap.add_argument("--pattern", type=int)
    ap.add_argument("--trace")
    ap.add_argument("--screen")
    ap.add_argument("--dac")
    ap.add_argument("--palette")
    a = ap.parse_args()
    show = Show()
    out = []
    show.run(a.seed, a.frames, a.pattern, out)
    if a.trace:
        with open(a.trace, "w") as f:
            f.write(TRACE_HEADER + "\n" + "\n".join(out) + "\n")
    for path, data in ((a.screen, show.screen), (a.dac, bytes(show.dac)),
                       (a.palette, bytes(show.palette))):
        if path:
            with open(path, "wb") as f:
                f.write(bytes(data))


if __name__ == "__main__":
    sys.exit(main())

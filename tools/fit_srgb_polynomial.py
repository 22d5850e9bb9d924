#!/usr/bin/python3
"""The AVX2 unit's encoding polynomial (SrgbFloat in src/picture/rgb_vector.cpp), derived again.

For each linear component c from 16 to 4095, c = m 2^e with 1 <= m < 2, the unit computes
floor(octave[e] * p(m) + offset), which must be the table's 8-bit value n of c. That bounds p(m)
to an interval of its own for each c; a linear program finds the polynomial of the given degree
that lies deepest inside all of them (the margin, in steps of the 8-bit value). The unit holds p
divided by its leading coefficient, and octave[e] times it: those are rounded to float and every
input is tried again in float arithmetic, as the unit computes it. Needs Debian's python3-numpy
and python3-scipy; not part of the build.

Usage: fit_srgb_polynomial.py [DEGREE]   (default 4; 3 has no solution)
"""
import math
import sys

import numpy as np
from scipy.optimize import linprog


def srgb_encode(v):
    return v * 12.92 if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055


def main():
    degree = int(sys.argv[1]) if len(sys.argv) > 1 else 4
    table = [math.floor(srgb_encode(c / 4095) * 255 + 0.5) for c in range(4096)]
    offset = 0.5 - 255 * 0.055
    octave = {e: 255 * 1.055 * (2**e / 4095) ** (5 / 12) for e in range(4, 12)}
    inputs = range(16, 4096)
    mantissas, lows, highs, steps = [], [], [], []
    for c in inputs:
        e = c.bit_length() - 1
        mantissas.append(c / 2**e)
        lows.append((table[c] - offset) / octave[e])
        highs.append((table[c] + 1 - offset) / octave[e])
        steps.append(1 / octave[e])
    # In powers of m - 1.5, which keeps the program well conditioned; expanded in m afterwards.
    powers = np.array([[(m - 1.5) ** j for j in range(degree + 1)] for m in mantissas])
    steps = np.array(steps)[:, None]
    # Maximise the margin s: low + s step <= p(m) <= high - s step for every input.
    program = linprog(
        c=[0] * (degree + 1) + [-1],
        A_ub=np.vstack([np.hstack([-powers, steps]), np.hstack([powers, steps])]),
        b_ub=np.concatenate([-np.array(lows), np.array(highs)]),
        bounds=[(None, None)] * (degree + 1) + [(None, 1)],
        method="highs",
    )
    if not program.success or program.x[-1] <= 0:
        sys.exit(f"degree {degree}: no polynomial gives every input its value")
    centred = np.polynomial.Polynomial(program.x[:-1])
    expanded = centred(np.polynomial.Polynomial([-1.5, 1])).coef
    # The unit takes the polynomial divided by its leading coefficient, whose first step is then
    # an addition, and the leading coefficient into each octave's scale.
    lead = expanded[-1]
    coefficients = [np.float32(a / lead) for a in expanded[:-1]]
    scales = {e: np.float32(octave[e] * lead) for e in octave}
    print(f"degree {degree}, margin {program.x[-1]:.2e} of a step")

    # Horner's scheme in float with fused multiply-adds, as the unit runs it (a product of two
    # floats is exact in a double, so one rounding to float makes the fused result).
    def fma(a, b, c):
        return np.float32(float(a) * float(b) + float(c))

    wrong, nearest = 0, 1.0
    for c in inputs:
        e = c.bit_length() - 1
        m = np.float32(c / 2**e)
        p = np.float32(float(m) + float(coefficients[-1]))
        for a in reversed(coefficients[:-1]):
            p = fma(p, m, a)
        v = float(fma(scales[e], p, np.float32(offset)))
        wrong += math.floor(v) != table[c]
        nearest = min(nearest, v - math.floor(v), math.ceil(v) - v or 1.0)
    print(f"in float: {wrong} inputs wrong, the nearest {nearest:.2e} of a step from a boundary")

    def hex_of(a):
        return f"{float(a).hex().replace('0000000p', 'p')}f"

    for j, a in enumerate(coefficients):
        print(f"c{j} {hex_of(a)}")
    # In the order of the unit's table: by the exponent's low 3 bits (e + 127) % 8.
    print("octave", ", ".join(hex_of(scales[e]) for e in sorted(octave, key=lambda e: (e + 127) % 8)))
    sys.exit(1 if wrong else 0)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the input files of the wendak16 golden runs (tests/wendak16/driver/golden/<case>/).

Deterministic: a small linear congruential generator, so the files do not depend on the
Python version. Expected files are produced by running the tests with WENDAK16_UPDATE_GOLDEN=1
and are then checked with check_contours.py before they are accepted."""
import math
from pathlib import Path

GOLDEN = Path(__file__).resolve().parent / "driver" / "golden"


class Lcg:
    def __init__(self, seed):
        self.state = seed

    def uniform(self):
        self.state = (self.state * 1103515245 + 12345) % 2**31
        return self.state / 2**31

    def normal(self):
        # Box-Muller on two uniforms.
        u1 = max(self.uniform(), 1e-12)
        u2 = self.uniform()
        return math.sqrt(-2.0 * math.log(u1)) * math.cos(2.0 * math.pi * u2)


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(text.encode("ascii"))


def two_centres():
    """60 fixes around two centres; commas, split pairs, trailing notes, CR LF lines."""
    r = Lcg(1989)
    lines = []
    for i in range(60):
        cx, cy, s = (634200.0, 5412800.0, 60.0) if i % 3 else (634650.0, 5413050.0, 35.0)
        x = round(cx + s * r.normal(), 1)
        y = round(cy + s * r.normal(), 1)
        if i % 11 == 5:
            lines.append(f"{x}")           # the northing follows on the next line
            lines.append(f"{y}")
        elif i % 7 == 3:
            lines.append(f"{x},{y}, fix {i + 1}")
        else:
            lines.append(f"  {x}   {y}")
    case = GOLDEN / "two_centres"
    write(case / "input" / "TWOC.DAT", "\r\n".join(lines) + "\r\n")
    write(case / "answers.txt", "TWOC.DAT\n5\n0.95 0.9 0.75\n0.5, 0.2\n")


def levels_file():
    """25 fixes with one outlier, in a directory whose name holds a point; levels from a file."""
    r = Lcg(7)
    lines = []
    for i in range(24):
        lines.append(f"{round(51200 + 80 * r.normal())} {round(460300 + 50 * r.normal())}")
    lines.append("51900 460900")
    case = GOLDEN / "levels_file"
    write(case / "input" / "sub.d" / "BIRD7.DAT", "\n".join(lines))  # last line unended
    write(case / "input" / "levels.txt", "0.5\n1.5\n0\n0.95\n")
    write(case / "answers.txt", "sub.d/BIRD7.DAT\nlevels.txt\n")


def from_argument():
    """12 fixes on an arc; the name comes from the command line, one typed level."""
    lines = []
    for i in range(12):
        a = 0.35 * i
        lines.append(f"{1000 + 300 * math.cos(a):.2f}\t{2000 + 200 * math.sin(a):.2f}")
    case = GOLDEN / "from_argument"
    write(case / "input" / "ARC", "\n".join(lines) + "\n")
    write(case / "answers.txt", "\n1\n.75\n")
    write(case / "argument.txt", "ARC")


if __name__ == "__main__":
    two_centres()
    levels_file()
    from_argument()

#!/usr/bin/env python3
"""Expected numbers of the statistics page, computed independently of zavel.

For each fixture this reads the points file at its columns and computes, in double precision
from the fixes rounded to single:
  - the count and the dates of the first and last fix,
  - the Schoener ratio (successive squared steps over squared distances from the mean, n - 1 both),
  - the Jennrich-Turner areas pi * chi2 * sqrt(sxx syy - sxy^2), moments divided by n - 2,
  - the minimum convex polygon area by a monotone-chain hull and the shoelace formula (exactly, then
    held as a single and divided in emulated extended precision, since it can fall on a tie),
all areas divided by (100 / unit size)^2 to give hectares. The kernel areas cannot be reproduced
here; they are checked for plausibility only: positive, falling with the level, the 0.95 area
within a factor of three of the hull, at least one polygon per level.

  expected_statistics.py                     prints the expected values of every fixture
  expected_statistics.py --check GOLDEN_DIR  compares them with the golden pages (exit 1 on a mismatch)
  expected_statistics.py --write-fixture     rewrites fixtures/HERON.DAT from its fixed seed
"""
import math
import os
import random
import re
import struct
import sys
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))

# Chi-square values with 2 degrees of freedom, held as singles: 0.95, 0.90, 0.75.
JT_LEVELS = [("   0.95", 5.99), ("   0.90", 4.61), ("   0.75", 2.77)]


def single(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


# name, points file, x columns, y columns, date columns (month, day, year) or None, unit size, golden stem
FIXTURES = [
    ("birds", os.path.join(SOURCE, "examples", "BIRDS.DAT"), (48, 53), (55, 61), ((15, 16), (11, 12), (20, 21)), 10.0,
     "birds_page.txt"),
    ("heron", os.path.join(HERE, "fixtures", "HERON.DAT"), (1, 6), (8, 14), None, 1.0, "heron_page.txt"),
]


def field(line, cols):
    return line[cols[0] - 1:cols[1]].replace(" ", "")


def read_fixes(path, xc, yc, dates):
    xs, ys, ds = [], [], []
    with open(path, newline="") as f:
        for line in f:
            line = line.rstrip("\r\n")
            try:
                x = single(float(field(line, xc)))
                y = single(float(field(line, yc)))
                if dates:
                    m, d, yr = (int(field(line, c)) for c in dates)
            except ValueError:
                break
            xs.append(x)
            ys.append(y)
            ds.append("%02d/%02d/%02d" % (m, d, yr) if dates else "00/00/00")
    return xs, ys, ds


def schoener(xs, ys):
    n = len(xs)
    mx = single(sum(xs) / n)
    my = single(sum(ys) / n)
    t2 = sum((xs[i + 1] - xs[i]) ** 2 + (ys[i + 1] - ys[i]) ** 2 for i in range(n - 1)) / (n - 1)
    r2 = sum((x - mx) ** 2 for x in xs) / (n - 1) + sum((y - my) ** 2 for y in ys) / (n - 1)
    return t2 / r2


def jt_areas(xs, ys):
    n = len(xs)
    mx, my = sum(xs) / n, sum(ys) / n
    sxx = sum((x - mx) ** 2 for x in xs) / (n - 2)
    syy = sum((y - my) ** 2 for y in ys) / (n - 2)
    sxy = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / (n - 2)
    root = math.sqrt(sxx * syy - sxy * sxy)
    return [(label, math.pi * single(chi2) * root) for label, chi2 in JT_LEVELS]


def extended(q):
    """The rational q rounded to the nearest value of a 64-bit significand (ties to even)."""
    if q == 0:
        return q
    sign = -1 if q < 0 else 1
    q = abs(q)
    e = q.numerator.bit_length() - q.denominator.bit_length()
    while q >= Fraction(2) ** (e + 1):
        e += 1
    while q < Fraction(2) ** e:
        e -= 1
    scale = Fraction(2) ** (63 - e)
    m = q * scale
    whole = m.numerator // m.denominator
    rest = m - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2):
        whole += 1
    return sign * whole / scale


def round_decimal(q, decimals):
    """The exact rational q as text with the given decimals, rounded to nearest (ties to even)."""
    scaled = q * 10 ** decimals
    whole = scaled.numerator // scaled.denominator
    rest = scaled - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2):
        whole += 1
    digits = "%0*d" % (decimals + 1, whole)
    return digits[:-decimals] + "." + digits[-decimals:]


def convex_hull(xs, ys):
    """The hull's vertices anticlockwise (monotone chain), collinear points left out, no repeat."""
    pts = sorted(set(zip(xs, ys)))

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    lower, upper = [], []
    for p in pts:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(pts):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


def hull_area(xs, ys):
    ring = convex_hull(xs, ys)
    s = Fraction(0)
    for i in range(len(ring)):
        x1, y1 = map(Fraction, ring[i])
        x2, y2 = map(Fraction, ring[(i + 1) % len(ring)])
        s += x1 * y2 - x2 * y1
    return abs(s) / 2


def expected(fixture):
    name, path, xc, yc, dates, unit, golden = fixture
    xs, ys, ds = read_fixes(path, xc, yc, dates)
    divisor = single((100.0 / unit) ** 2)
    return {
        "title": os.path.basename(path),
        "n": len(xs),
        "first_date": ds[0],
        "last_date": ds[-1],
        "schoener": schoener(xs, ys),
        "jt": [(label, a / divisor) for label, a in jt_areas(xs, ys)],
        # The hull area is held as a single, then divided in extended precision: exact rationals
        # here, because a hull of whole-unit corners can land on a rounding tie in hectares.
        "mcp": extended(Fraction(single(float(hull_area(xs, ys)))) / Fraction(divisor)),
    }


def fixed(v, width, decimals):
    return "%*.*f" % (width, decimals, v)


def near_tie(v, decimals):
    """True when v lies so close to a rounding boundary that double and zavel's arithmetic could differ."""
    scaled = v * 10 ** decimals
    return abs(scaled - math.floor(scaled) - 0.5) < 1e-3


def expected_lines(e):
    """(interior row, column, text) that the page must hold."""
    lines = [
        (1, 1, "The File : " + e["title"]),
        (2, 30, "The Starting Date : " + e["first_date"]),
        (3, 1, "Number of points : " + "%5d" % e["n"]),
        (3, 30, "The Ending   Date : " + e["last_date"]),
        (4, 1, "Schoener's Ratio : " + fixed(e["schoener"], 5, 2)),
        (6, 1, "Jennrich Turner"),
        (7, 1, "Contour      Area (ha)"),
        (7, 31, "Minimum Convex Polygon"),
        (8, 31, "Contour      Area (ha)"),
        (9, 31, "   1.00" + "%15s" % round_decimal(e["mcp"], 2)),
        (12, 1, "Adaptive Kernel"),
        (13, 1, "Contour      Area (ha)    #Polygons"),
    ]
    for row, (label, area) in enumerate(e["jt"]):
        lines.append((8 + row, 1, label + fixed(area, 15, 2)))
    return lines


def check(golden_dir):
    failures = 0
    for fixture in FIXTURES:
        e = expected(fixture)
        for v, d in [(e["schoener"], 2)] + [(a, 2) for _, a in e["jt"]]:
            if near_tie(v, d):
                print("%s: %r lies next to a rounding boundary: compare by hand" % (fixture[0], v))
                failures += 1
        with open(os.path.join(golden_dir, fixture[6]), encoding="utf-8") as f:
            window = f.read().split("\n")
        # The golden page is the window with its frame: interior row r is line r + 1, column c is c + 1.
        interior = [line[1:63] for line in window[1:19]]
        for row, col, text in expected_lines(e):
            got = interior[row - 1][col - 1:col - 1 + len(text)]
            if got != text:
                print("%s row %d col %d: expected %r, golden has %r" % (fixture[0], row, col, text, got))
                failures += 1
        areas, counts = [], []
        for row in range(14, 19):
            m = re.fullmatch(r"\s+(\d\.\d\d)\s+(\d+\.\d\d)\s+(\d+)\s*", interior[row - 1])
            if not m:
                print("%s kernel row %d unreadable: %r" % (fixture[0], row, interior[row - 1]))
                failures += 1
                continue
            areas.append(float(m.group(2)))
            counts.append(int(m.group(3)))
        plausible = (len(areas) == 5 and all(a > 0 for a in areas) and
                     all(areas[i] > areas[i + 1] for i in range(4)) and
                     float(e["mcp"]) / 3 < areas[0] < 3 * float(e["mcp"]) and all(c >= 1 for c in counts))
        if not plausible:
            print("%s kernel table implausible: areas %r polygons %r (MCP %.2f)" % (fixture[0], areas, counts, e["mcp"]))
            failures += 1
    return failures


def write_fixture():
    """60 fixes in metres, two centres of activity, no date or name columns: X in 1-6, Y in 8-14."""
    rng = random.Random(8)
    lines = []
    for i in range(60):
        cx, cy, sd = (431000, 5123000, 150) if i % 3 else (432200, 5123800, 100)
        lines.append("%6d %7d\r\n" % (round(rng.gauss(cx, sd)), round(rng.gauss(cy, sd))))
    with open(os.path.join(HERE, "fixtures", "HERON.DAT"), "w", newline="") as f:
        f.writelines(lines)


def main():
    if "--write-fixture" in sys.argv:
        write_fixture()
        return 0
    if "--check" in sys.argv:
        failures = check(sys.argv[sys.argv.index("--check") + 1])
        print("%d mismatches" % failures)
        return 1 if failures else 0
    for fixture in FIXTURES:
        e = expected(fixture)
        print(fixture[0], e["n"], e["first_date"], e["last_date"], "schoener %.6f" % e["schoener"])
        for label, a in e["jt"]:
            print("  JT %s %.6f ha" % (label, a))
        print("  MCP %s ha (%.9f)" % (round_decimal(e["mcp"], 2), float(e["mcp"])))
    return 0


if __name__ == "__main__":
    sys.exit(main())

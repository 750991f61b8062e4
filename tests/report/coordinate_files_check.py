#!/usr/bin/env python3
"""Independent checks of the golden coordinate files of HERON.DAT (10 m per coordinate unit).

  coordinate_files_check.py GOLDEN_DIR   exit 1 when any check fails

Every file: lines end in CR LF (*_dos.out) or LF alone (*_unix.out), and a UNIX file is its DOS twin
with LF line ends; rings are a number line, coordinate lines of two fixed 20.3 fields, "END"; the
file ends with one more "END".
  - MCP: one ring "1" holding the hull of the fixes (a monotone-chain hull here), clockwise from the
    fix of smallest northing (first in file order), its first vertex listed three times.
  - Jennrich-Turner: one ring of 102 coordinate lines; line 102 repeats line 1, lines 51 and 101
    come back to it within rounding; every point lies on the ellipse d' S^-1 d = chi-square of its
    level about the mean, moments divided by n - 2.
  - Adaptive kernel: closed rings with rising numbers; the shoelace area of each file is positive,
    falls with the level and matches the kernel area (ha) of the reviewed statistics page of the
    same fixes at 1 m per unit.
"""
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no cache beside the sources
from expected_statistics import convex_hull, read_fixes  # noqa: E402

UNIT = 10.0
JT_CHI2 = {"jt95": 5.99, "jt90": 4.61, "jt75": 2.77}
AK_LEVELS = ["ak95", "ak90", "ak75", "ak50", "ak20"]

failures = []


def fail(what):
    failures.append(what)
    print("FAIL: " + what)


def lines_of(path, dos):
    with open(path, "rb") as f:
        data = f.read()
    if dos:
        body = data.replace(b"\r\n", b"")
        if b"\r" in body or b"\n" in body or not data.endswith(b"\r\n"):
            fail("%s: a line does not end in CR LF" % path)
        text = data.decode("ascii")[:-2].split("\r\n")
    else:
        if b"\r" in data or not data.endswith(b"\n"):
            fail("%s: a line does not end in LF alone" % path)
        text = data.decode("ascii")[:-1].split("\n")
    return text


def rings_of(path, lines):
    """[(number, [(x, y), ...])] of a file, checking the layout."""
    rings = []
    i = 0
    while i < len(lines) and lines[i] != "END":
        if not re.fullmatch(r"[1-9][0-9]*", lines[i]):
            fail("%s line %d: ring number expected, got %r" % (path, i + 1, lines[i]))
            return rings
        number = int(lines[i])
        i += 1
        points = []
        while i < len(lines) and lines[i] != "END":
            line = lines[i]
            if len(line) != 40 or not re.fullmatch(r" *-?\d+\.\d{3}", line[:20]) or \
                    not re.fullmatch(r" *-?\d+\.\d{3}", line[20:]):
                fail("%s line %d: not two fixed 20.3 fields: %r" % (path, i + 1, line))
                return rings
            points.append((float(line[:20]), float(line[20:])))
            i += 1
        i += 1  # the ring's END
        rings.append((number, points))
    if lines[i:] != ["END"]:
        fail("%s: the file does not end with exactly one more END after its rings" % path)
    return rings


def hull_clockwise(xs, ys):
    ring = convex_hull(xs, ys)[::-1]
    start = min(range(len(xs)), key=lambda k: (ys[k], k))
    s = ring.index((xs[start], ys[start]))
    return ring[s:] + ring[:s]


def shoelace(points):
    return sum(points[k][0] * points[k + 1][1] - points[k + 1][0] * points[k][1] for k in range(len(points) - 1)) / 2


def check_mcp(path, rings, xs, ys):
    hull = hull_clockwise(xs, ys)
    expected = [(round(x * UNIT, 3), round(y * UNIT, 3)) for x, y in hull + [hull[0], hull[0]]]
    if len(rings) != 1 or rings[0][0] != 1:
        fail("%s: one ring numbered 1 expected" % path)
        return
    if rings[0][1] != expected:
        fail("%s: ring %r differs from the independent hull %r" % (path, rings[0][1], expected))


def check_jt(path, rings, xs, ys, chi2):
    if len(rings) != 1 or rings[0][0] != 1 or len(rings[0][1]) != 102:
        fail("%s: one ring numbered 1 of 102 coordinate lines expected" % path)
        return
    pts = [(x / UNIT, y / UNIT) for x, y in rings[0][1]]
    if rings[0][1][101] != rings[0][1][0]:
        fail("%s: line 102 does not repeat line 1" % path)
    for again in (50, 100):
        # Northings near 5.1 million units are held as singles in steps of 0.5 units.
        if math.dist(pts[again], pts[0]) > 0.5:
            fail("%s: line %d is %.3f units from line 1" % (path, again + 1, math.dist(pts[again], pts[0])))
    n = len(xs)
    mx, my = sum(xs) / n, sum(ys) / n
    sxx = sum((x - mx) ** 2 for x in xs) / (n - 2)
    syy = sum((y - my) ** 2 for y in ys) / (n - 2)
    sxy = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / (n - 2)
    det = sxx * syy - sxy * sxy
    for k, (x, y) in enumerate(pts):
        dx, dy = x - mx, y - my
        q = (syy * dx * dx - 2 * sxy * dx * dy + sxx * dy * dy) / det
        # Distance from the ellipse to first order: (q - chi2) / |grad q|, grad q = 2 S^-1 d. The
        # centre and the point are singles, whose northings (near 5.1 million units) come in steps
        # of 0.5 units: each may be 0.25 units off, eastings far less.
        gx = 2 * (syy * dx - sxy * dy) / det
        gy = 2 * (sxx * dy - sxy * dx) / det
        off = abs(q - chi2) / math.hypot(gx, gy)
        if off > 0.55:
            fail("%s line %d: %.3f units off the ellipse (q %.6f against %.2f)" % (path, k + 2, off, q, chi2))


def page_kernel_areas():
    with open(os.path.join(HERE, "golden", "heron_page.txt"), encoding="utf-8") as f:
        rows = f.read().split("\n")
    areas, counts = [], []
    for row in rows[14:19]:
        m = re.fullmatch(r".\s+(\d\.\d\d)\s+(\d+\.\d\d)\s+(\d+)\s*.", row)
        areas.append(float(m.group(2)))
        counts.append(int(m.group(3)))
    return areas, counts


def check_ak(golden_dir, rings_by_file):
    page_areas, page_counts = page_kernel_areas()
    areas = []
    for stem, page_area, page_count in zip(AK_LEVELS, page_areas, page_counts):
        path = os.path.join(golden_dir, stem + "_dos.out")
        rings = rings_by_file[path]
        numbers = [number for number, _ in rings]
        if not rings or numbers != sorted(set(numbers)) or numbers[0] < 1 or numbers[-1] > page_count:
            fail("%s: ring numbers %r do not rise within 1..%d" % (path, numbers, page_count))
        total = 0.0
        for number, points in rings:
            if len(points) < 3 or points[0] != points[-1]:
                fail("%s ring %d: not closed or too short" % (path, number))
            total += shoelace(points)
        # Square metres at 10 m per unit are 100 times the page's squared units: hectares * 10^6.
        ha = total / 100 / 10000
        areas.append(ha)
        if abs(ha - page_area) > 0.006:
            fail("%s: shoelace area %.4f ha, the statistics page shows %.2f" % (path, ha, page_area))
    if not (all(a > 0 for a in areas) and all(areas[k] > areas[k + 1] for k in range(len(areas) - 1))):
        fail("kernel areas %r are not positive and falling with the level" % areas)


def main():
    golden_dir = sys.argv[1]
    xs, ys, _ = read_fixes(os.path.join(HERE, "fixtures", "HERON.DAT"), (1, 6), (8, 14), None)
    rings_by_file = {}
    names = sorted(os.listdir(golden_dir))
    for name in names:
        path = os.path.join(golden_dir, name)
        dos = name.endswith("_dos.out")
        lines = lines_of(path, dos)
        rings_by_file[path] = rings_of(path, lines)
        if not dos:
            with open(path, "rb") as f, open(path.replace("_unix", "_dos"), "rb") as g:
                if f.read() != g.read().replace(b"\r\n", b"\n"):
                    fail("%s is not its DOS twin with LF line ends" % path)
    for path, rings in rings_by_file.items():
        stem = os.path.basename(path).split("_")[0]
        if stem == "mcp":
            check_mcp(path, rings, xs, ys)
        elif stem in JT_CHI2:
            check_jt(path, rings, xs, ys, JT_CHI2[stem])
    check_ak(golden_dir, rings_by_file)
    expected_names = sorted(["mcp_dos.out", "mcp_unix.out", "jt95_dos.out", "jt90_dos.out", "jt75_dos.out",
                             "jt95_unix.out", "ak95_unix.out"] + [s + "_dos.out" for s in AK_LEVELS])
    if names != expected_names:
        fail("golden files %r, expected %r" % (names, expected_names))
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

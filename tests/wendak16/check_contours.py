#!/usr/bin/env python3
"""Independent check of wendak16 contour files: parses each file, recomputes every polygon's
signed area with a shoelace over the written points and compares the total with the header,
checks the point ranges and that lower levels nest inside higher ones; with --fixes POINTS it
also recomputes the Schoener ratio and counts the fixes inside each contour (about ceil(n*p)).

Usage: check_contours.py [--fixes POINTS_FILE] CONTOUR_FILE..."""
import math
import re
import struct
import sys
from pathlib import Path


def parse(path):
    raw = Path(path).read_bytes()
    assert raw.endswith(b" done\r\n"), f"{path}: no done line"
    lines = raw.decode("ascii").split("\r\n")[:-1]
    assert all("\n" not in l and "\r" not in l for l in lines), f"{path}: bare line ends"
    name = lines[0][1:]
    head = lines[1][1:].split(",")
    level, schoener, n, count, area = float(head[0]), float(head[1]), int(head[2]), int(head[3]), float(head[4])
    polys = [tuple(int(v) for v in lines[2 + m][1:].split(",")) for m in range(count)]
    pts = [tuple(float(v) for v in l[1:].split(",")) for l in lines[2 + count:-1]]
    return dict(name=name, level=level, schoener=schoener, n=n, polys=polys, pts=pts, area=area)


def shoelace(ring):
    s = 0.0
    for (x0, y0), (x1, y1) in zip(ring, ring[1:] + ring[:1]):
        s += (x0 - x1) * (y0 + y1)
    return s / 2.0


def resolution(v):
    """Half a unit in the last of the 7 significant digits the file keeps."""
    v = abs(v)
    if v == 0.0:
        return 0.0
    e = 0
    while v >= 10.0 ** (e + 1):
        e += 1
    while v < 10.0 ** e:
        e -= 1
    return 0.5 * 10.0 ** (e - 6)


def point_in(ring, p):
    x, y = p
    inside = False
    for (x0, y0), (x1, y1) in zip(ring, ring[1:] + ring[:1]):
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            inside = not inside
    return inside


def check(path):
    c = parse(path)
    expected_first = 1
    total = 0.0
    rings = []
    for first, last in c["polys"]:
        assert first == expected_first, f"{path}: polygon starts at {first}, expected {expected_first}"
        ring = c["pts"][first - 1:last]
        expected_first = last + 1
        a = shoelace(ring)  # an open chain repeats its first point: no extra closing side
        total += a
        rings.append((ring, a))
    assert expected_first - 1 == len(c["pts"]), f"{path}: point count mismatch"
    # The written coordinates keep 7 significant digits: each may be off by half a unit of its
    # last digit, which moves the area by at most that much times the perimeter.
    tol = 1e-6 * abs(total) + 1e-9
    for ring, _ in rings:
        for (x0, y0), (x1, y1) in zip(ring, ring[1:] + ring[:1]):
            step = ((x1 - x0) ** 2 + (y1 - y0) ** 2) ** 0.5
            tol += step * (resolution(x0) + resolution(y0))
    assert abs(total - c["area"]) <= tol, f"{path}: area {c['area']} but shoelace gives {total}"
    return c, rings


def read_fixes(path):
    """Fixes of a points file in free format, each coordinate rounded to single precision."""
    out, nums = [], []
    for line in Path(path).read_text().splitlines():
        for tok in [t for t in re.split(r"[ ,\t\r]+", line) if t]:
            try:
                nums.append(struct.unpack("f", struct.pack("f", float(tok)))[0])
            except ValueError:
                break
            if len(nums) == 2:
                out.append(tuple(nums))
                nums = []
                break
    return out


def schoener(fixes):
    n = len(fixes)

    def terms(a):
        m = sum(a) / n
        t = sum((a[i + 1] - a[i]) ** 2 for i in range(n - 1)) / (n - 1)
        r = sum((v - m) ** 2 for v in a) / (n - 1)
        return t, r

    tx, rx = terms([p[0] for p in fixes])
    ty, ry = terms([p[1] for p in fixes])
    return (tx + ty) / (rx + ry)


def check_fixes(fixes, c, rings):
    """The header's n and Schoener ratio, and about ceil(n*p) fixes inside the contour."""
    assert c["n"] == len(fixes), "fix count"
    ratio = schoener(fixes)
    assert abs(ratio - c["schoener"]) <= 1e-6 * max(1.0, ratio), f"Schoener {c['schoener']} vs {ratio}"
    inside = 0
    for p in fixes:
        winding = sum(1 if a > 0 else -1 for r, a in rings if a != 0 and point_in(r, p))
        inside += winding > 0
    expected = math.ceil(len(fixes) * c["level"] - 1e-9)
    # Fixes at the threshold density lie on the contour itself: allow one either way.
    assert abs(inside - expected) <= 1, f"{inside} fixes inside, expected about {expected}"
    return inside, expected


def main(args):
    fixes = None
    if args and args[0] == "--fixes":
        fixes = read_fixes(args[1])
        args = args[2:]
    results = {}
    for p in args:
        c, rings = check(p)
        results[p] = (c, rings)
        print(f"{p}: level {c['level']:.2f}, {len(rings)} polygons, area {c['area']:.6f} "
              f"(shoelace {sum(a for _, a in rings):.6f}); polygon areas "
              + ", ".join(f"{a:.3f}" for _, a in rings))
        if fixes is not None:
            inside, expected = check_fixes(fixes, c, rings)
            print(f"  {inside} fixes inside (ceil(n*p) = {expected}); Schoener ratio agrees")
    # Lower probability levels lie inside higher ones: every point of a lower level's outer
    # (positive) ring lies inside some positive ring of each higher level.
    ordered = sorted(results.values(), key=lambda r: -r[0]["level"])
    for (hi, hi_rings), (lo, lo_rings) in zip(ordered, ordered[1:]):
        outer = [r for r, a in hi_rings if a > 0]
        for ring, a in lo_rings:
            if a <= 0:
                continue
            for p in ring[:: max(1, len(ring) // 8)]:
                assert any(point_in(o, p) for o in outer), \
                    f"level {lo['level']} point {p} outside level {hi['level']}"
        assert lo["area"] <= hi["area"] + 1e-6, "areas do not shrink with the level"
    print("all checks passed")


if __name__ == "__main__":
    main(sys.argv[1:])

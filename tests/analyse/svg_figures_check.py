#!/usr/bin/env python3
"""zavel analyse --figures in SVG: each figure parses as XML, is a 720 x 540 pt SVG page, and draws every fix as a
dot of its own, small and light beneath the outlines; text as glyph outlines defined once and placed; the inner kernel contours have the stronger lines; a north arrow stands beside the
scale bar; with --fixed-kernel the fixed kernel's outline is drawn dashed on the map and in the legend, and only
then."""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
# The fixed kernel's stroke: its colour and its dashes, unlike the MCP's.
FIXED_KERNEL_STROKE = ("stroke:rgb(90%,45%,2%)", "stroke-dasharray:7,2,1.5,2")


def drawn(root):
    """The page's drawn shapes (paths, circles, rectangles) in the order they are painted, each with its style and
    the styles of the groups around it; the definitions and clip shapes left out."""
    shapes = []

    def walk(element, inherited):
        style = inherited + (element.get("style") or "")
        if element.tag in (SVG + "path", SVG + "circle", SVG + "rect"):
            shapes.append((element, style))
        for child in element:
            if child.tag not in (SVG + "defs", SVG + "clipPath"):
                walk(child, style + ";")

    walk(root, "")
    return shapes


def fixed_kernel_paths(root):
    """The drawn paths with the fixed kernel's stroke, each as its number of vertices."""
    counts = []
    for path, style in drawn(root):
        if path.tag == SVG + "path" and all(part in style for part in FIXED_KERNEL_STROKE):
            counts.append(sum(1 for token in (path.get("d") or "").split() if token in ("M", "L")))
    return counts


# The fixes' dots, and the kernel contours' colours at the widest (0.95) and the core (0.20) level.
FIX_FILL = "fill:rgb(45%,45%,45%);fill-opacity:0.55"
WIDEST_KERNEL = "stroke:rgb(36.9%,78.8%,38.4%)"
CORE_KERNEL = "stroke:rgb(26.7%,0.5%,32.9%)"


def first_ring(path):
    """The tokens of a path up to its first close (cairo starts a new point after it)."""
    tokens = (path.get("d") or "").split()
    return tokens[:tokens.index("Z")] if "Z" in tokens else tokens


def vertex_count(path):
    return sum(1 for token in first_ring(path) if token in ("M", "L"))


def stroke_width(style):
    for part in style.split(";"):
        if part.startswith("stroke-width:"):
            return float(part[len("stroke-width:"):])
    return None


def layering_failures(name, root, fix_count):
    """What is wrong with the fixes, the contours' lines and the north arrow of one figure."""
    failures = []
    shapes = drawn(root)
    paths = [shape for shape, _ in shapes]
    styles = [style for _, style in shapes]
    dots = [k for k, (shape, style) in enumerate(shapes) if shape.tag == SVG + "circle" and FIX_FILL in style]
    fills = [k for k, style in enumerate(styles) if "fill-rule:evenodd" in style and "fill-opacity:0.1;" in style]
    # Every fix and the legend's dot; the map's dots before the first contour's fill.
    if len(dots) != fix_count + 1:
        failures.append("%s: %d light dots for %d fixes and the legend" % (name, len(dots), fix_count))
    if not fills or not dots or dots[fix_count - 1] > fills[0]:
        failures.append("%s: the fixes are not drawn beneath the contours" % name)
    widest = {stroke_width(style) for style in styles if WIDEST_KERNEL in style}
    core = {stroke_width(style) for style in styles if CORE_KERNEL in style}
    if len(widest) != 1 or len(core) != 1 or not min(core) > max(widest) + 0.5:
        failures.append("%s: contour lines %s at 0.95 and %s at 0.20, not stronger inside" % (name, widest, core))
    # The north arrow: a black four-cornered shape in the frame's bottom left, beside the scale bar.
    arrows = [p for p, style in zip(paths, styles)
              if "fill-rule:evenodd" in style and "fill:rgb(0%,0%,0%)" in style and vertex_count(p) == 4]
    if len(arrows) != 1:
        failures.append("%s: %d north arrows" % (name, len(arrows)))
    else:
        numbers = [float(t) for t in first_ring(arrows[0]) if t not in ("M", "L")]
        xs, ys = numbers[0::2], numbers[1::2]
        # Pointing up: its tip is its highest corner, in the frame's lower left quarter (frame 82..492, 60..480).
        if not (82 < min(xs) and max(xs) < 287 and 270 < min(ys) and max(ys) < 480 and ys[0] == min(ys)):
            failures.append("%s: north arrow at %s" % (name, list(zip(xs, ys))))
    return failures


def main():
    zavel, birds = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failures = []
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(birds, os.path.join(work, "BIRDS.DAT"))
        run = subprocess.run([zavel, "analyse", "--by-animal", "--figures", "maps", "BIRDS.DAT"], cwd=work,
                             stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if run.returncode != 0:
            failures.append("exit status %d: %s" % (run.returncode, run.stderr))
        names = sorted(os.listdir(os.path.join(work, "maps")))
        if names != ["BIRDS-A12.svg", "BIRDS-B07.svg"]:
            failures.append("figure files %s, not BIRDS-A12.svg and BIRDS-B07.svg alone" % names)
        fixes = {"BIRDS-A12.svg": 40, "BIRDS-B07.svg": 35}
        for name in names:
            try:
                root = ET.parse(os.path.join(work, "maps", name)).getroot()
            except ET.ParseError as error:
                failures.append("%s does not parse: %s" % (name, error))
                continue
            if root.tag != SVG + "svg":
                failures.append("%s: root element %s" % (name, root.tag))
            if (root.get("width"), root.get("height"), root.get("viewBox")) != ("720pt", "540pt", "0 0 720 540"):
                failures.append("%s: page %s x %s, view box %s" % (name, root.get("width"), root.get("height"),
                                                                  root.get("viewBox")))
            # Drawn shapes outside the glyph definitions: a dot per fix, the outlines, ticks and frame.
            shapes = drawn(root)
            if len(shapes) < fixes.get(name, 0) + 10:
                failures.append("%s: %d drawn shapes for %s fixes" % (name, len(shapes), fixes.get(name)))
            # The text (title, legend, ticks) is drawn with glyphs defined once each and placed by <use>.
            glyphs = {g.get("id"): g.get("d") for defs in root.iter(SVG + "defs") for g in defs.iter(SVG + "path")}
            uses = [u.get("{http://www.w3.org/1999/xlink}href") for u in root.iter(SVG + "use")]
            if len(uses) < 100 or not set(uses) <= {"#" + g for g in glyphs} or len(set(glyphs.values())) != len(glyphs):
                failures.append("%s: %d glyphs placed of %d defined, not every glyph defined once" %
                                (name, len(uses), len(glyphs)))
            if fixed_kernel_paths(root):
                failures.append("%s: a fixed kernel outline without --fixed-kernel" % name)
            failures += layering_failures(name, root, fixes.get(name, 0))

        # With the fixed kernel: its 0.95 outline on the map (a long dashed ring) and its line in the legend.
        run = subprocess.run([zavel, "analyse", "--by-animal", "--fixed-kernel", "href", "--figures", "fixed",
                              "BIRDS.DAT"], cwd=work, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if run.returncode != 0:
            failures.append("--fixed-kernel: exit status %d: %s" % (run.returncode, run.stderr))
        for name in sorted(os.listdir(os.path.join(work, "fixed"))):
            try:
                root = ET.parse(os.path.join(work, "fixed", name)).getroot()
            except ET.ParseError as error:
                failures.append("%s with the fixed kernel does not parse: %s" % (name, error))
                continue
            paths = fixed_kernel_paths(root)
            if not any(count > 20 for count in paths) or 2 not in paths:
                failures.append("%s: fixed kernel paths of %s vertices, not an outline and a legend line" %
                                (name, paths))
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

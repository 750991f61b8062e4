#!/usr/bin/env python3
"""zavel analyse --figures in SVG: each figure parses as XML, is a 720 x 540 pt SVG page, and draws every fix."""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"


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
            # Drawn paths outside the glyph definitions: a dot per fix, the outlines, ticks and frame.
            drawn = [p for p in root.iter(SVG + "path") if p.get("d")]
            glyphs = [p for p in root.iter(SVG + "symbol")]
            defs_paths = sum(len(list(s.iter(SVG + "path"))) for s in glyphs)
            if len(drawn) - defs_paths < fixes.get(name, 0) + 10:
                failures.append("%s: %d drawn paths for %s fixes" % (name, len(drawn) - defs_paths, fixes.get(name)))
            # The text (title, legend, ticks) is drawn with glyphs placed by <use>.
            if len(list(root.iter(SVG + "use"))) < 100:
                failures.append("%s: hardly any text" % name)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

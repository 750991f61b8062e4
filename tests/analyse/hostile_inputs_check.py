#!/usr/bin/env python3
"""Hostile inputs, outputs and signals through the real zavel, one table of cases: each run in a fresh directory
with a time and a memory limit, asserting its exit status, its message, that no input or earlier output changed
(every file there before the run that the case does not name as written is byte for byte as it was, links still
links) and that no temporary file is left.

Usage: hostile_inputs_check.py ZAVEL EXAMPLES-DIR"""
import json
import math
import os
import random
import re
import resource
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

TIME_LIMIT_S = float(os.environ.get("HOSTILE_TIME_LIMIT_S", "120"))
MEMORY_LIMIT_BYTES = 6 << 30
# Set by the build when zavel has AddressSanitizer.
SANITIZED = os.environ.get("HOSTILE_SANITIZED") == "1"
# A hidden temporary of our own naming: ".NAME.tmpPID-...".
TEMPORARY = re.compile(r"^\..*\.tmp\d+-")


# ---------------------------------------------------------------- fixtures

def square_with(outlier):
    """Five fixes of a 100 m square and its centre, then one far fix."""
    return "x,y\n0,0\n100,0\n100,100\n0,100\n50,50\n%s,%s\n" % (outlier, outlier)


def collar_rows(count, lon, lat, seed, spread=0.05):
    rng = random.Random(seed)
    return "lon,lat\n" + "".join("%.6f,%.6f\n" % (lon + rng.uniform(0, spread), lat + rng.uniform(0, spread))
                                 for _ in range(count))


def across_antimeridian():
    rng = random.Random(2)
    rows = []
    for _ in range(40):
        lon = 179.999 + rng.uniform(-0.02, 0.02)
        if lon > 180:
            lon -= 360
        rows.append("%.6f,%.6f\n" % (lon, -16.5 + rng.uniform(-0.02, 0.02)))
    return "lon,lat\n" + "".join(rows)


def point_shapefile(count, seed=4):
    """A point Shapefile (.shp, .shx, .dbf) of count fixes in metres with an id column: its three files' bytes."""
    rng = random.Random(seed)
    points = [(500000 + rng.uniform(0, 3000), 9850000 + rng.uniform(0, 3000)) for _ in range(count)]
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    box = struct.pack("<4d", min(xs), min(ys), max(xs), max(ys)) + struct.pack("<4d", 0, 0, 0, 0)

    def header(length_bytes):
        return struct.pack(">7i", 9994, 0, 0, 0, 0, 0, length_bytes // 2) + struct.pack("<2i", 1000, 1) + box

    records = b""
    index = b""
    offset = 100
    for k, (x, y) in enumerate(points):
        content = struct.pack("<i2d", 1, x, y)
        records += struct.pack(">2i", k + 1, len(content) // 2) + content
        index += struct.pack(">2i", offset // 2, len(content) // 2)
        offset += 8 + len(content)
    shp = header(100 + len(records)) + records
    shx = header(100 + len(index)) + index
    width = 8
    dbf = struct.pack("<4BIHH20x", 3, 121, 1, 1, count, 32 + 32 + 1, 1 + width)
    dbf += b"id".ljust(11, b"\0") + b"C" + b"\0" * 4 + bytes([width, 0]) + b"\0" * 14 + b"\r"
    dbf += b"".join(b" " + (b"a%d" % (k % 3)).ljust(width) for k in range(count)) + b"\x1a"
    return shp, shx, dbf


SHP, SHX, DBF = point_shapefile(240)


def fifo(path):
    os.mkfifo(path)


# ---------------------------------------------------------------- checks on what a run left

def table_rows(text):
    lines = [line for line in text.splitlines() if line]
    if not lines:
        return []
    names = lines[0].split(",")
    return [dict(zip(names, line.split(","))) for line in lines[1:]]


def check_areas_positive(work, run):
    rows = table_rows(run.stdout.decode())
    bad = [r for r in rows if r.get("area_ha") in ("", None) or float(r["area_ha"]) <= 0]
    return ["rows without a positive area: %s" % bad[:2]] if bad or not rows else []


def check_far_fix_withdrawn(work, run):
    rows = table_rows(run.stdout.decode())
    failures = []
    for r in rows:
        if r["estimator"] in ("jennrich_turner", "adaptive_kernel"):
            if r["area_ha"] != "" or "precision" not in r["note"]:
                failures.append("%s %s: area %r, note %r" % (r["estimator"], r["level"], r["area_ha"], r["note"]))
        elif r["estimator"] == "mcp" and not float(r["area_ha"]) > 0:
            failures.append("mcp area %r" % r["area_ha"])
    return failures or ([] if rows else ["no rows"])


def longitude_spans_geojson(work):
    with open(os.path.join(work, "f.geojson")) as f:
        layer = json.load(f)
    spans = []
    for feature in layer["features"]:
        for polygon in feature["geometry"]["coordinates"]:
            xs = [p[0] for ring in polygon for p in ring]
            spans.append(max(xs) - min(xs))
    return spans


def check_geojson_cut(work, run):
    spans = longitude_spans_geojson(work)
    wide = [s for s in spans if s > 1.0]
    return ["polygons spanning %s degrees of longitude" % wide[:3]] if wide or not spans else []


def check_kml_cut(work, run):
    tree = ET.parse(os.path.join(work, "f.kml"))
    spans = []
    for polygon in tree.iter("{http://www.opengis.net/kml/2.2}Polygon"):
        xs = []
        for coordinates in polygon.iter("{http://www.opengis.net/kml/2.2}coordinates"):
            xs += [float(t.split(",")[0]) for t in coordinates.text.split()]
        spans.append(max(xs) - min(xs))
    wide = [s for s in spans if s > 1.0]
    return ["polygons spanning %s degrees of longitude" % wide[:3]] if wide or not spans else []


def check_no_raw_escape(work, run):
    return ["a raw control character on standard error"] if re.search(rb"[\x00-\x08\x0b-\x1f\x7f]", run.stderr) else []


def check_names_alike(work, run):
    failures = []
    with open(os.path.join(work, "t.csv"), "rb") as f:
        csv_names = sorted({r["animal"] for r in table_rows(f.read().decode("utf-8", "replace"))})
    with open(os.path.join(work, "t.json"), encoding="utf-8") as f:
        json_names = sorted({r["animal"] for r in json.load(f)})
    db = sqlite3.connect(os.path.join(work, "t.gpkg"))
    table = db.execute("select table_name from gpkg_contents").fetchone()[0]
    layer_names = sorted({r[0] for r in db.execute('select animal from "%s"' % table)})
    db.close()
    expected = ["Jörgen", "Jürgen"]
    for what, names in (("table", csv_names), ("JSON", json_names), ("layer", layer_names)):
        if names != expected:
            failures.append("%s names %r, not %r" % (what, names, expected))
    return failures


def check_fixed_kernel_note(work, run):
    rows = [r for r in table_rows(run.stdout.decode()) if r["estimator"] == "fixed_kernel"]
    bad = [r["note"] for r in rows if not r["note"].startswith("the density underflowed")]
    return ["fixed kernel notes %r" % bad[:1]] if bad or not rows else []


def check_link_replaced(work, run):
    failures = []
    for link in ("t.csv", "dangling.csv"):
        path = os.path.join(work, link)
        if os.path.islink(path) or not os.path.isfile(path):
            failures.append("%s is not a file of its own" % link)
    if os.path.exists(os.path.join(work, "nowhere.csv")):
        failures.append("a file was made through the dangling link")
    figure = os.path.join(work, "maps", "in.svg")
    if os.path.islink(figure) or not open(figure, "rb").read().startswith(b"<?xml"):
        failures.append("the figure did not replace the link maps/in.svg")
    return failures


def check_stale_removed(work, run):
    left = [n for n in os.listdir(work) if n.startswith(".")]
    return ["stale temporaries left: %s" % left] if left else []


# ---------------------------------------------------------------- the table

def cases(examples):
    collars = open(os.path.join(examples, "collars.csv")).read()
    big = collars * 1
    dead_pid = next(p for p in range(4000000, 1, -7919) if not os.path.exists("/proc/%d" % p))
    many = {"in%03d.csv" % k: big for k in range(120)}
    return [
        # 1: far fixes
        dict(name="coordinate 3e38 skipped", files={"o.csv": square_with("3e38")}, args=["analyse", "o.csv"],
             status=0, err=r"o\.csv: note: 1 fix with too large coordinates skipped", check=check_areas_positive),
        dict(name="coordinate 1e20 skipped", files={"o.csv": square_with("1e20")}, args=["analyse", "o.csv"],
             status=0, err=r"1 fix with too large coordinates skipped", check=check_areas_positive),
        dict(name="far fix held but beyond the estimates' precision", files={"o.csv": square_with("1e14")},
             args=["analyse", "o.csv"], status=0, err=r"note: some rows have no area: the fixes spread too far",
             check=check_far_fix_withdrawn),
        # 2: outputs that are inputs or each other
        dict(name="table over its input", files={"in.csv": collars}, args=["analyse", "--table", "in.csv", "in.csv"],
             status=2, err=r"--table in\.csv would replace the input in\.csv"),
        dict(name="table over its input by another path", files={"in.csv": collars, "sub/keep": ""},
             args=["analyse", "--table", "sub/../in.csv", "in.csv"], status=2,
             err=r"--table sub/\.\./in\.csv would replace the input in\.csv"),
        dict(name="layer over its input", files={"f.gpkg": "not a layer"}, args=["analyse", "--gis", "f.gpkg", "f.gpkg"],
             status=2, err=r"--gis f\.gpkg would replace the input f\.gpkg"),
        dict(name="table over a Shapefile's .dbf", files={"p.shp": SHP, "p.shx": SHX, "p.dbf": DBF},
             args=["analyse", "--table", "p.dbf", "p.shp"], status=2,
             err=r"--table p\.dbf would replace p\.dbf, part of the input p\.shp"),
        dict(name="table and layer one file", files={"in.csv": collars, "x.gpkg": "earlier output"},
             args=["analyse", "--table", "x.gpkg", "--gis", "x.gpkg", "in.csv"], status=2,
             err=r"--table x\.gpkg and --gis x\.gpkg are one file"),
        dict(name="parameter and variogram tables over the table",
             files={"in.csv": collars, "t.csv": "earlier table"},
             args=["analyse", "--table", "t.csv", "--parameters", "./t.csv", "in.csv"], status=2,
             err=r"--table t\.csv and --parameters \./t\.csv are one file"),
        dict(name="variogram table over its input", files={"in.csv": collars},
             args=["analyse", "--variogram-table", "in.csv", "in.csv"], status=2,
             err=r"--variogram-table in\.csv would replace the input in\.csv"),
        dict(name="table among the figures", files={"in.csv": collars, "maps/a.svg": "earlier table"},
             args=["analyse", "--table", "maps/a.svg", "--figures", "maps", "in.csv"], status=2,
             err=r"--table maps/a\.svg lies in --figures maps with the figures' extension \.svg"),
        # 3: signals and stale temporaries
        *[dict(name="%s during a run" % signal.Signals(sig).name, files=dict(many, **{"out.gpkg": "earlier layer"}),
               args=["analyse", "--jobs", "4", "--figures", "maps", "--gis", "out.gpkg"] + sorted(many),
               signal=sig, status=-sig, writes=["maps"]) for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
          for _ in range(3)],
        dict(name="stale temporaries of a killed run removed",
             files={"in.csv": collars, ".t.csv.tmp%d-abc123" % dead_pid: "x" * 1000,
                    ".out.tmp%d-3-123456.gpkg" % dead_pid: "y" * 1000,
                    ".out.tmp%d-3-123456.gpkg-journal" % dead_pid: "z"},
             args=["analyse", "--table", "t.csv", "--gis", "out.gpkg", "in.csv"], status=0, err=None,
             writes=["t.csv", "out.gpkg", ".t.csv.tmp%d-abc123" % dead_pid, ".out.tmp%d-3-123456.gpkg" % dead_pid,
                     ".out.tmp%d-3-123456.gpkg-journal" % dead_pid], check=check_stale_removed),
        # 4: settings and key scripts
        dict(name="settings of /dev/zero", files={"in.csv": collars}, args=["analyse", "--settings", "/dev/zero", "in.csv"],
             status=2, err=r"--settings: /dev/zero is not a regular file"),
        dict(name="settings file a FIFO (analyse)", files={"BIRDS.DAT": open(os.path.join(examples, "BIRDS.DAT"), "rb").read()},
             fifo=["Sch10_28.SET"], args=["analyse", "BIRDS.DAT"], status=0,
             err=r"note: Sch10_28\.SET is not a regular file: the default settings are used"),
        dict(name="settings file too large", files={"BIRDS.DAT": open(os.path.join(examples, "BIRDS.DAT"), "rb").read(),
                                                    "Sch10_28.SET": b"\0" * 100000},
             args=["analyse", "BIRDS.DAT"], status=0, err=r"Sch10_28\.SET is larger than a settings file"),
        dict(name="settings file a FIFO (interactive)", files={"keys": ""}, fifo=["Sch10_28.SET"],
             args=["--script", "keys"], status=3, err=None),
        dict(name="key script /dev/zero", files={}, args=["--script", "/dev/zero"], status=2,
             err=r"zavel: /dev/zero is not a regular file or a pipe"),
        dict(name="key script beyond 16 MB", files={"keys": b"x" * (16 * 1024 * 1024 + 1)}, args=["--script", "keys"],
             status=2, err=r"keys is larger than a key script may be \(16 MB\)"),
        # 5: the antimeridian
        dict(name="GeoJSON across the antimeridian", files={"fiji.csv": across_antimeridian()},
             args=["analyse", "--gis", "f.geojson", "fiji.csv"], status=0, err=None, writes=["f.geojson"],
             check=check_geojson_cut),
        dict(name="KML across the antimeridian", files={"fiji.csv": across_antimeridian()},
             args=["analyse", "--gis", "f.kml", "fiji.csv"], status=0, err=None, writes=["f.kml"], check=check_kml_cut),
        # 6: control characters in messages
        dict(name="escape sequences in an animal name",
             files={"esc.csv": 'x,y,id\n0,0,"\x1b]0;PWNED\x07\x1b[2J"\n1,1,"\x1b]0;PWNED\x07\x1b[2J"\n'},
             args=["analyse", "--by-animal", "esc.csv"], status=1,
             err=r"esc\.csv, animal \\x1b\]0;PWNED\\x07\\x1b\[2J: too few points", check=check_no_raw_escape),
        dict(name="escape sequences in header names", files={"esc.csv": "a\x1b[2J,b\nq,r\n"},
             args=["analyse", "esc.csv"], status=1, err=r"No coordinate columns found: a\\x1b\[2J, b",
             check=check_no_raw_escape),
        # 7: a file read only in part
        dict(name="Shapefile cut at 2000 bytes", files={"c.shp": SHP[:2000], "c.shx": SHX, "c.dbf": DBF},
             args=["analyse", "c.shp"], status=1,
             err=r"c\.shp: read only in part: reading stopped at feature 68 of 240: .*--partial"),
        dict(name="Shapefile cut, --partial", files={"c.shp": SHP[:2000], "c.shx": SHX, "c.dbf": DBF},
             args=["analyse", "--partial", "c.shp"], status=0, err=r"c\.shp: note: read only in part"),
        # 9: the same bytes whatever the jobs (same_bytes_whatever_the_jobs, below)
        # 10: one spelling of a Latin-1 name
        dict(name="Latin-1 names alike in every output",
             files={"latin.csv": b"x,y,id\n" + b"".join(b"%d,%d,%s\n" % (random.Random(k).randint(0, 900), k * 37 % 1000, n)
                                                        for n in (b"J\xfcrgen", b"J\xf6rgen") for k in range(8))},
             args=["analyse", "--by-animal", "--table", "t.csv", "--gis", "t.gpkg", "latin.csv"], status=0, err=None,
             writes=["t.csv", "t.gpkg"], then=["analyse", "--by-animal", "--format", "json", "--table", "t.json", "latin.csv"],
             check=check_names_alike),
        # 11: notes naming the right cause
        dict(name="fixed kernel bandwidth 1e300", files={"in.csv": collars}, args=["analyse", "--fixed-kernel", "1e300", "in.csv"],
             status=0, err=None, check=check_fixed_kernel_note),
        # 12: one grid over two coordinate systems
        dict(name="--same-grid over UTM 37S and 60S",
             files={"east.csv": collar_rows(30, 39.0, -3.0, 1), "nz.csv": collar_rows(30, 175.0, -40.0, 2)},
             args=["analyse", "--fixed-kernel", "href", "--same-grid", "east.csv", "nz.csv"], status=2,
             err=r"--same-grid: the data sets are in different coordinate systems \(UTM 37S, UTM 60S\)"),
        # 13: links at output names are replaced
        dict(name="links at the table and figure names", files={"in.csv": collars, "target.csv": "kept", "maps/keep": ""},
             links={"t.csv": "target.csv", "dangling.csv": "nowhere.csv", "maps/in.svg": "../target.csv"},
             args=["analyse", "--table", "t.csv", "--figures", "maps", "in.csv"], status=0, err=None,
             writes=["t.csv", "maps/in.svg"], then=["analyse", "--table", "dangling.csv", "in.csv"],
             then_writes=["dangling.csv"], check=check_link_replaced),
    ]


# ---------------------------------------------------------------- running

def limits():
    # AddressSanitizer reserves terabytes of address space for its shadow at start, so under it the memory limit is
    # its allocator's (zavel_environment) instead of the address space's.
    if not SANITIZED:
        resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT_BYTES, MEMORY_LIMIT_BYTES))


def zavel_environment():
    """The environment of a run: under AddressSanitizer a malloc beyond the limit returns null as it would against the
    address space limit, a new beyond it (which the sanitizer never lets throw) ends the run with its report, and so
    does passing the limit in all."""
    environment = dict(os.environ)
    if SANITIZED:
        limit_mb = MEMORY_LIMIT_BYTES >> 20
        options = [environment.get("ASAN_OPTIONS", ""), "allocator_may_return_null=1",
                   "max_allocation_size_mb=%d" % limit_mb, "hard_rss_limit_mb=%d" % limit_mb]
        environment["ASAN_OPTIONS"] = ":".join(o for o in options if o)
    return environment


def snapshot(work):
    """Every entry under work: a file's bytes, a link's target, a FIFO or a directory."""
    state = {}
    for root, dirs, files in os.walk(work):
        for name in dirs + files:
            path = os.path.join(root, name)
            rel = os.path.relpath(path, work)
            if os.path.islink(path):
                state[rel] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                state[rel] = ("dir",)
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    state[rel] = ("file", f.read())
            else:
                state[rel] = ("other",)
    return state


def run_zavel(zavel, work, args, case):
    """Runs zavel ARGS in work with the limits; its output goes to files outside work, so that a long output never
    blocks it while a signal case watches for its temporaries."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen([zavel] + args, cwd=work, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                   preexec_fn=limits, env=zavel_environment())
        status = None
        if "signal" in case:
            # The signal comes while a temporary file of the run exists, as soon as one is seen.
            seen = None
            while seen is None and process.poll() is None:
                for root, dirs, files in os.walk(work):
                    seen = next((n for n in files if TEMPORARY.match(n)), seen)
                time.sleep(0.001)
            if seen is None:
                status = "ended before a temporary file was seen"
            else:
                process.send_signal(case["signal"])
        try:
            process.wait(timeout=TIME_LIMIT_S)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            status = "timeout"
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(args, status if status is not None else process.returncode, out.read(),
                                           err.read())


def run_case(zavel, case):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for rel, contents in case["files"].items():
            path = os.path.join(work, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(contents.encode() if isinstance(contents, str) else contents)
        for rel, target in case.get("links", {}).items():
            os.symlink(target, os.path.join(work, rel))
        for rel in case.get("fifo", []):
            fifo(os.path.join(work, rel))
        before = snapshot(work)
        run = run_zavel(zavel, work, case["args"], case)
        if run.returncode != case["status"]:
            failures.append("exit status %s, not %s; standard error: %r" % (run.returncode, case["status"],
                                                                             run.stderr[-600:]))
        if case.get("err") and not re.search(case["err"].encode(), run.stderr):
            failures.append("standard error %r lacks /%s/" % (run.stderr[-600:], case["err"]))
        writes = set(case.get("writes", []))
        if "then" in case:
            again = run_zavel(zavel, work, case["then"], {})
            if again.returncode != 0:
                failures.append("second run: exit status %s: %r" % (again.returncode, again.stderr[-400:]))
            writes |= set(case.get("then_writes", []))
        after = snapshot(work)
        for rel, was in before.items():
            if any(rel == w or rel.startswith(w + "/") for w in writes):
                continue
            if after.get(rel) != was:
                failures.append("%s changed (%s)" % (rel, "removed" if rel not in after else after[rel][0]))
        for rel in after:
            if TEMPORARY.match(os.path.basename(rel)) or os.path.basename(rel).startswith(".zavel-"):
                failures.append("temporary file %s left" % rel)
        if "check" in case and not any(f.startswith("exit status") for f in failures):
            failures += case["check"](work, run)
    return failures


def same_bytes_whatever_the_jobs(zavel, examples):
    """Six inputs' figures (SVG and PDF), their table and their GeoPackage layer, made with --jobs 1 and, more than a
    second later, with --jobs 6, are the same bytes."""
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for k in range(6):
            shutil.copy(os.path.join(examples, "collars.csv"), os.path.join(work, "c%d.csv" % k))
        inputs = ["c%d.csv" % k for k in range(6)]
        for figure_format in ("svg", "pdf"):
            outputs = {}
            for jobs in ("1", "6"):
                out = "out%s%s" % (figure_format, jobs)
                os.mkdir(os.path.join(work, out))
                run = run_zavel(zavel, work, ["analyse", "--by-animal", "--fixed-kernel", "href", "--jobs", jobs,
                                              "--figure-format", figure_format, "--table", out + "/t.csv",
                                              "--gis", out + "/ranges.gpkg", "--figures", out + "/maps"] + inputs, {})
                if run.returncode != 0:
                    return ["--jobs %s: exit status %s" % (jobs, run.returncode)]
                outputs[jobs] = {os.path.relpath(os.path.join(root, n), os.path.join(work, out)):
                                 open(os.path.join(root, n), "rb").read()
                                 for root, _, names in os.walk(os.path.join(work, out)) for n in names}
                time.sleep(1.1)
            if sorted(outputs["1"]) != sorted(outputs["6"]) or len(outputs["1"]) != 26:
                failures.append("%s: outputs %s against %s" % (figure_format, sorted(outputs["1"])[:3],
                                                               sorted(outputs["6"])[:3]))
                continue
            failures += ["%s differs between --jobs 1 and --jobs 6" % n for n in sorted(outputs["1"])
                         if outputs["1"][n] != outputs["6"][n]]
    return failures


def main():
    zavel, examples = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failed = 0
    for case in cases(examples):
        failures = run_case(zavel, case)
        for failure in failures:
            print("FAIL: %s: %s" % (case["name"], failure))
        failed += bool(failures)
    for failure in same_bytes_whatever_the_jobs(zavel, examples):
        print("FAIL: same input, same bytes: %s" % failure)
        failed += 1
    print("%d case(s) failed" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

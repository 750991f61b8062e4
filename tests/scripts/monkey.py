#!/usr/bin/env python3
"""Random ("monkey") key scripts against zavel, to find crashes, hangs and sanitizer reports.

Opt-in tool, not run by CI. Build the sanitizer preset first, then run for example:

    cmake --preset debug && cmake --build --preset debug -j8
    tests/scripts/monkey.py --runs 2000 --jobs 6 --out /tmp/monkey

Each run gets a fresh directory holding the fixtures (and sometimes a settings file), a random
script biased toward real use, and a timeout; a run whose exit status is not 0 or 3, that times
out, or that writes a sanitizer report is kept under OUT/findings/ with its script, settings and
stderr. `--replay DIR` runs one kept finding again; `--seed` makes a batch repeatable.
"""

import argparse
import concurrent.futures
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_ZAVEL = os.path.join(ROOT, "build-debug", "zavel", "shell", "zavel")


def fix_line(name, day, month, year, x, y):
    """One line of the default column layout (name 1-3, day 11-12, month 15-16, year 20-21,
    X 48-53, Y 55-61)."""
    line = [" "] * 61
    def put(col, text):
        for i, c in enumerate(text):
            line[col - 1 + i] = c
    put(1, name[:3].ljust(3))
    put(5, "FIX")
    put(11, day)
    put(15, month)
    put(20, year)
    put(48, x.rjust(6)[:6])
    put(55, y.rjust(7)[:7])
    return "".join(line).rstrip() + "\n"


def day_month(i):
    return "%02d" % (1 + (i * 3) % 28), "%02d" % (1 + (i // 10) % 12)


def make_fixtures(rng):
    """Name -> contents of the points files every run gets."""
    files = {}
    with open(os.path.join(ROOT, "examples", "BIRDS.DAT")) as f:
        files["BIRDS.DAT"] = f.read()
    files["TINY.DAT"] = "".join(
        fix_line("T01", "%02d" % (i + 1), "05", "90", str(34500 + 7 * i * i), str(451200 + 13 * i))
        for i in range(5))
    files["SPOT.DAT"] = "".join(
        fix_line("S%02d" % (i // 6), *day_month(i), "91", "34500", "451200") for i in range(12))
    files["LINE.DAT"] = "".join(
        fix_line("L01", *day_month(i), "91", str(34400 + 11 * i), "451200") for i in range(30))
    files["DIAG.DAT"] = "".join(
        fix_line("D01", *day_month(i), "91", str(34400 + 5 * i), str(451100 + 5 * i)) for i in range(25))
    files["VLINE.DAT"] = "".join(
        fix_line("V01", *day_month(i), "91", "34400", str(451100 + 3 * i)) for i in range(20))
    big = []
    for i in range(2300):
        d, m = day_month(i)
        big.append(fix_line("B%02d" % (i // 250), d, m, "92", "%d" % int(rng.gauss(34500, 150)),
                            "%d" % int(rng.gauss(451200, 150))))
    files["BIG.DAT"] = "".join(big)
    files["MANY.DAT"] = files["BIG.DAT"] + fix_line("B99", "01", "01", "93", "34500", "451200")
    files["RUNS.DAT"] = "".join(
        fix_line("R%02d" % (i % 2 if i % 3 else i % 120), *day_month(i), "93",
                 str(34400 + (i * 37) % 300), str(451100 + (i * 53) % 300)) for i in range(260))
    files["FEW.DAT"] = files["TINY.DAT"].splitlines(True)[0] * 4
    files["ODD.DAT"] = "".join(
        fix_line("O01", dd, mm, yy, x, y) for dd, mm, yy, x, y in [
            ("00", "00", "00", "-12345", "-451200"), ("31", "13", "99", "0", "0"),
            ("99", "99", "00", "99999", "9999999"), ("01", "01", "01", ".5", "1e3"),
            ("15", "02", "00", "1", "-1"), ("29", "02", "00", "-99999", "-999999"),
            ("01", "12", "99", "5E4", "5E6")])
    files["HUGE.DAT"] = "".join(
        fix_line("H%02d" % (i % 3), *day_month(i), "94", x, y) for i, (x, y) in enumerate([
            ("1.0E38", "3.0E38"), ("-1E38", "-3E38"), ("1E-38", "1E-38"), ("3E38", "1"),
            ("1", "3.4E38"), ("2E30", "2E30"), ("0", "0")]))
    files["WIDE.DAT"] = "".join(
        fix_line("E%02d" % (i % 2), *day_month(i), "94", x, y) for i, (x, y) in enumerate([
            ("-1E15", "1E15"), ("1E15", "-1E15"), ("5E14", "2E14"), ("-3E14", "-7E14"), ("1E14", "9E14"),
            ("0", "0"), ("1E-9", "1E-9")]))
    files["TWO.DAT"] = "".join(
        fix_line("W%02d" % (i % 2), *day_month(i), "95", "34500" if i % 2 else "34900",
                 "451200" if i % 2 else "451600") for i in range(40))
    files["BACK.DAT"] = "".join(
        fix_line("K01", "%02d" % (28 - i), "12", "%02d" % (99 - i // 28), str(34500 + (i * 17) % 90),
                 str(451200 + (i * 29) % 90)) for i in range(50))
    files["XY.TXT"] = "".join(
        "%10.2f %10.2f\n" % (rng.uniform(0, 5000), rng.uniform(0, 5000)) for _ in range(60))
    files["BLANK.DAT"] = files["BIRDS.DAT"].replace("\n", "\n\n", 1)
    return files


POINTS = ["BIRDS.DAT", "TINY.DAT", "SPOT.DAT", "LINE.DAT", "DIAG.DAT", "VLINE.DAT", "BIG.DAT",
          "MANY.DAT", "RUNS.DAT", "FEW.DAT", "ODD.DAT", "HUGE.DAT", "WIDE.DAT", "TWO.DAT", "BACK.DAT",
          "XY.TXT", "BLANK.DAT"]
FAVOURED = ["BIRDS.DAT", "TINY.DAT", "SPOT.DAT", "LINE.DAT", "BIG.DAT", "RUNS.DAT"]

# Noise keys: no Q and no Esc, which end the program from the main menu (the actions use them).
NAMED = ["<Enter>", "<Backspace>", "<Tab>", "<Up>", "<Down>", "<Left>", "<Right>",
         "<PgUp>", "<PgDn>", "<Home>", "<End>", "<F1>", "<F10>", "<Alt-P>", "<Alt-W>", "<Lt>",
         "<Alt-X>", "<Alt-S>"]
PLAIN = "FSI3TMRJAMSFCPUBNYN0123456789 .-xE*?\\/abcz"


def settings_record(rng):
    """A 17-byte settings record: one of a few real layouts, or garbage."""
    printer = rng.choice([0, 1, 2, 2, 1, rng.randrange(256)])
    unit = rng.choice([10.0, 10.0, 1.0, 20.0, 0.0, 100.0, 0.01, -5.0, 1e30, float("nan"),
                       float("inf"), 1e-30])
    kind = rng.random()
    if kind < 0.35:  # default layout
        cols = [1, 3, 15, 16, 11, 12, 20, 21, 48, 53, 55, 61]
    elif kind < 0.55:  # the XY.TXT layout, no name and no dates
        cols = [0, 3, 0, 16, 11, 12, 20, 21, 1, 10, 12, 21]
    elif kind < 0.7:  # default layout without names or without dates
        cols = [rng.choice([0, 1]), 3, rng.choice([0, 15]), 16, 11, 12, 20, 21, 48, 53, 55, 61]
    else:  # anything
        cols = [rng.choice([0, 1, 2, 60, 200, 255, rng.randrange(256)]) for _ in range(12)]
    return bytes([printer] + cols) + struct.pack("<f", unit if abs(unit) < 3.4e38 or unit != unit
                                                 else float("inf"))


def number(rng):
    return rng.choice(["", "0", "1", "2", "3", "5", "7", "10", "20", "21", "45", "48", "53", "55",
                       "61", "100", "255", "256", "999", "1000", "9999", "-1", "0.5", "0.01",
                       "99.99", "abc", " ", str(rng.randrange(1000))])


def full_input_dialog(rng):
    """A complete dialog with plausible values: a layout, a unit size, a printer, saved or not."""
    name = rng.choice(["N", "Y1<Enter>3<Enter>", "Y1<Enter>2<Enter>", "Y<Enter><Enter>"])
    date = rng.choice(["N", "Y15<Enter>16<Enter>11<Enter>12<Enter>20<Enter>21<Enter>",
                       "Y" + "<Enter>" * 6, "Y11<Enter>12<Enter>15<Enter>16<Enter>20<Enter>21<Enter>"])
    xy = rng.choice(["48<Enter>53<Enter>55<Enter>61<Enter>", "1<Enter>10<Enter>12<Enter>21<Enter>",
                     "<Enter>" * 4, "48<Enter>68<Enter>55<Enter>75<Enter>"])
    unit = rng.choice(["<Enter>", "10<Enter>", "1<Enter>", "0<Enter>", "0.01<Enter>", "100<Enter>",
                       "20<Enter>", "99.99<Enter>"])
    printer = rng.choice(["<Enter>", "0<Enter>", "1<Enter>", "2<Enter>"])
    return "I" + name + date + xy + unit + printer + rng.choice(["Y", "N"])


def input_dialog(rng):
    if rng.random() < 0.5:
        return full_input_dialog(rng) + (load(rng) if rng.random() < 0.8 else "")
    keys = ["I", rng.choice(["Y", "N", "y", "n", "x", "<Esc>"]), rng.choice(["Y", "N", "<Esc>"])]
    for _ in range(rng.randrange(14)):
        keys.append(number(rng) + rng.choice(["<Enter>"] * 6 + ["<Esc>", "<Backspace>", "<Tab>"]))
    keys.append(rng.choice(["Y", "N", "y", ""]))
    if rng.random() < 0.7:
        keys.append(load(rng))
    return "".join(keys)


def load(rng):
    r = rng.random()
    if r < 0.7:
        return "F" + rng.choice(FAVOURED if rng.random() < 0.6 else POINTS) + "<Enter>"
    if r < 0.85:
        moves = "".join(rng.choice(["<Down>", "<Up>", "<Left>", "<Right>", "<PgDn>", "<PgUp>",
                                    "<Home>", "<End>"]) for _ in range(rng.randrange(8)))
        return "F" + rng.choice(["", "*.DAT", "*.*", "*.TXT", "NOPE\\*.*"]) + "<Enter>" + moves \
            + rng.choice(["<Enter>"] * 5 + ["<Esc>"])
    return "F" + rng.choice(["NOPE.DAT", "", "..", ".", "/", "/dev/null", "A" * 90, "<Esc>",
                             "sub\\x.dat"]) + "<Enter>"


def range_menu(rng):
    sub = rng.choice("JAMSFJAMSF" + "x")
    keys = "R"
    if rng.random() < 0.2:
        keys += "".join(rng.choice(["<Down>", "<Up>"]) for _ in range(rng.randrange(6))) + "<Enter>"
    else:
        keys += sub
    if sub == "A":
        keys += rng.choice(["C", "P", "<Esc>", "<Down><Enter>", "<Enter>", "x"])
    elif sub == "F":
        for _ in range(rng.randrange(1, 5)):
            what = rng.choice("JMAUQ")
            keys += what
            if what in "JMA":
                keys += number(rng)[:2] + "<Enter>"
                keys += rng.choice(["OUT.TXT", "o", "nodir\\x", "", "/", "A" * 40]) + "<Enter>"
        keys += rng.choice(["Q", "<Esc>", ""])
    return keys + gap(rng) + any_keys(rng, 3)


def gap(rng):
    r = rng.random()
    if r < 0.4:
        return ""
    if r < 0.7:
        return "<Idle %d>" % rng.randrange(1, 50)
    if r < 0.9:
        return "<Idle %d>" % rng.randrange(50, 2000)
    return "<Snap>"


def any_keys(rng, most):
    out = []
    for _ in range(rng.randrange(most + 1)):
        if rng.random() < 0.5:
            out.append(rng.choice(NAMED))
        else:
            out.append(rng.choice(PLAIN))
    return "".join(out)


def valid_or_any(rng, low, high, width):
    """Mostly a value the field accepts (the keys go on to the display), sometimes anything."""
    if rng.random() < 0.75:
        return rng.choice(["", str(rng.randint(low, high))])
    return number(rng)[:width]


def time_path(rng):
    return ("T" + rng.choice(["B", "S", "N", "B", "S", "N", "<Enter>", "<Down><Enter>", "<Esc>", "x"])
            + valid_or_any(rng, 0, rng.choice([5, 50, 1000]), 4) + rng.choice(["<Enter>"] * 5 + ["<Esc>"]) + gap(rng)
            + rng.choice(["", "x", "<Esc>", "<Alt-P>", "x<Alt-W>x", "<Alt-S>x"]) + gap(rng))


def histogram(rng):
    keys = "3" + valid_or_any(rng, 5, 50, 3) + rng.choice(["<Enter>"] * 5 + ["<Esc>"])
    for _ in range(rng.randrange(6)):
        keys += rng.choice(["<PgUp>", "<PgDn>", "<Alt-P>", "x", "<Alt-W>", "<Alt-S>"])
    return keys + rng.choice(["<Esc>", "<Esc>", ""])


def action(rng):
    r = rng.random()
    if r < 0.14:
        return load(rng)
    if r < 0.36:
        return range_menu(rng)
    if r < 0.44:
        return "S" + gap(rng) + rng.choice(["x", "<Alt-P>x", "<Alt-W>x", ""])
    if r < 0.52:
        return histogram(rng)
    if r < 0.60:
        return time_path(rng)
    if r < 0.66:
        return "M"
    if r < 0.72:
        return input_dialog(rng)
    if r < 0.78:
        return gap(rng)
    return any_keys(rng, 4)


def make_case(rng, settings_rate=0.3):
    case = {"options": [], "settings": None}
    if rng.random() < settings_rate:
        case["settings"] = settings_record(rng)
    r = rng.random()
    if r < 0.15:
        case["options"].append("--mono")
    elif r < 0.3:
        case["options"].append("--ega")
    if rng.random() < 0.5:
        case["options"] += ["--printer", "out.prn"]
    keys = load(rng) if rng.random() < 0.9 else ""
    for _ in range(rng.randrange(1, 30)):
        keys += action(rng)
    if rng.random() < 0.1:
        keys += "Q"
    case["script"] = keys
    return case


SANITIZER_MARKS = ("AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer",
                   "runtime error:", "Assertion", "assert", "terminate called", "Aborted")


def run_case(zavel, fixtures_dir, case, timeout, keep_dir=None):
    """Runs one case; returns (verdict or None, stderr text, run directory when kept)."""
    work = keep_dir or tempfile.mkdtemp(prefix="monkey-")
    try:
        for name in os.listdir(fixtures_dir):
            shutil.copy(os.path.join(fixtures_dir, name), work)
        if case["settings"] is not None:
            with open(os.path.join(work, "Sch10_28.SET"), "wb") as f:
                f.write(case["settings"])
        with open(os.path.join(work, "script.keys"), "w") as f:
            f.write(case["script"])
        os.makedirs(os.path.join(work, "dump"), exist_ok=True)
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=1:abort_on_error=0",
                   UBSAN_OPTIONS="print_stacktrace=1")
        try:
            proc = subprocess.run([zavel, "--script", "script.keys", "--dump", "dump"] + case["options"],
                                  cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, timeout=timeout, env=env)
        except subprocess.TimeoutExpired as e:
            return "timeout", (e.stderr or b"").decode("utf-8", "replace")
        err = proc.stderr.decode("utf-8", "replace")
        if proc.returncode not in (0, 3):
            return "status %d" % proc.returncode, err
        rest = [l for l in err.splitlines() if l != "zavel: the keys ran out while waiting for a key"]
        if any(mark in err for mark in SANITIZER_MARKS) or rest:
            return "stderr", err
        return None, err
    finally:
        if keep_dir is None:
            shutil.rmtree(work, ignore_errors=True)


def save_finding(out, index, case, verdict, err):
    d = os.path.join(out, "findings", index)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "script.keys"), "w") as f:
        f.write(case["script"])
    with open(os.path.join(d, "options"), "w") as f:
        f.write(" ".join(case["options"]))
    if case["settings"] is not None:
        with open(os.path.join(d, "Sch10_28.SET"), "wb") as f:
            f.write(case["settings"])
    with open(os.path.join(d, "verdict"), "w") as f:
        f.write(verdict + "\n")
    with open(os.path.join(d, "stderr"), "w") as f:
        f.write(err)
    return d


def load_finding(d):
    case = {"settings": None}
    with open(os.path.join(d, "script.keys")) as f:
        case["script"] = f.read()
    with open(os.path.join(d, "options")) as f:
        case["options"] = f.read().split()
    s = os.path.join(d, "Sch10_28.SET")
    if os.path.exists(s):
        with open(s, "rb") as f:
            case["settings"] = f.read()
    return case


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--zavel", default=DEFAULT_ZAVEL)
    ap.add_argument("--runs", type=int, default=200)
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--timeout", type=float, default=90.0)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--out", default="/tmp/monkey")
    ap.add_argument("--settings-rate", type=float, default=0.3,
                    help="share of runs that start with a settings file written first")
    ap.add_argument("--replay", default=None, help="run one kept finding directory again")
    args = ap.parse_args()

    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    os.makedirs(args.out, exist_ok=True)
    fixtures_dir = os.path.join(args.out, "fixtures")
    os.makedirs(fixtures_dir, exist_ok=True)
    for name, text in make_fixtures(random.Random(1)).items():
        with open(os.path.join(fixtures_dir, name), "w") as f:
            f.write(text)

    if args.replay:
        verdict, err = run_case(args.zavel, fixtures_dir, load_finding(args.replay), args.timeout)
        print(verdict or "clean")
        sys.stdout.write(err)
        return 1 if verdict else 0

    print("seed %d" % seed, flush=True)
    rng = random.Random(seed)
    cases = [make_case(rng, args.settings_rate) for _ in range(args.runs)]
    findings = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(args.jobs, 6)) as pool:
        futures = {pool.submit(run_case, args.zavel, fixtures_dir, c, args.timeout): i
                   for i, c in enumerate(cases)}
        for done, fut in enumerate(concurrent.futures.as_completed(futures), 1):
            i = futures[fut]
            verdict, err = fut.result()
            if verdict:
                findings += 1
                d = save_finding(args.out, "%d-%05d" % (seed, i), cases[i], verdict, err)
                first = next((l for l in err.splitlines() if "ERROR" in l or "runtime error" in l), "")
                print("FINDING %s: %s %s" % (d, verdict, first[:160]), flush=True)
            if done % 100 == 0:
                print("%d/%d runs, %d findings" % (done, len(cases), findings), flush=True)
    print("done: %d runs, %d findings" % (len(cases), findings))
    return 0


if __name__ == "__main__":
    sys.exit(main())

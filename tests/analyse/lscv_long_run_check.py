#!/usr/bin/env python3
"""zavel analyse says at once when LSCV will take long (the pair count), and on a terminal shows how far the
criterion has come: a run of 45,000 fixes (over 10^9 pairs) is watched until both show, then stopped."""
import os
import random
import select
import subprocess
import sys
import tempfile
import time

FIXES = 45000
PAIRS = FIXES * (FIXES - 1) // 2
NOTE = "LSCV sums over %d pairs of %d fixes" % (PAIRS, FIXES)


def watch(process, fd, wanted, seconds):
    """What the process wrote on fd until every text in wanted was seen, or seconds passed."""
    seen = b""
    end = time.monotonic() + seconds
    while time.monotonic() < end and not all(w.encode() in seen for w in wanted):
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        elif process.poll() is not None:
            break
    return seen.decode("utf-8", "replace")


def main():
    zavel = os.path.abspath(sys.argv[1])
    failures = []
    rng = random.Random(3)
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "MANY.XY"), "w") as out:
            for k in range(FIXES):
                cx, cy = ((500000, 7000000), (503000, 7001500), (501000, 7004000))[k % 3]
                out.write("%d %d\n" % (cx + round(rng.gauss(0, 600)), cy + round(rng.gauss(0, 600))))
        args = [zavel, "analyse", "--unit-size", "1", "--fixed-kernel", "lscv", "MANY.XY"]

        # On a terminal: the note, then the bar with the criterion's progress.
        master, slave = os.openpty()
        process = subprocess.Popen(args, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=slave)
        os.close(slave)
        text = watch(process, master, [NOTE, "%% of %d pairs" % PAIRS], 120)
        process.kill()
        process.wait()
        os.close(master)
        if NOTE not in text or "--lscv-binned" not in text:
            failures.append("on a terminal: no note with the pair count and --lscv-binned: %r" % text[:300])
        if "LSCV " not in text or "%% of %d pairs" % PAIRS not in text:
            failures.append("on a terminal: no progress of the criterion: %r" % text[-300:])

        # On a pipe: the note alone, at once.
        process = subprocess.Popen(args, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        text = watch(process, process.stderr.fileno(), [NOTE], 60)
        process.kill()
        process.wait()
        process.stderr.close()
        if NOTE not in text:
            failures.append("on a pipe: no note: %r" % text[:300])
        if "% of" in text:
            failures.append("on a pipe: progress written: %r" % text[:300])
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

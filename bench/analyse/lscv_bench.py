#!/usr/bin/env python3
"""Wall times of whole `zavel analyse --fixed-kernel lscv` runs on collar tracks (the generator of
fixed_kernel_bench.py), free-format input: the exact criterion on 17,342 fixes on each vector unit
(ZAVEL_VECTOR_UNIT) on all cores, and with OMP_NUM_THREADS=1 on 5,766 fixes (one thread, which the run now
honours); the binned criterion (--lscv-binned) on 17,342 and 10^6 fixes, beside the same runs without the
fixed kernel; and the bandwidths both criteria choose.

Usage: bench/analyse/lscv_bench.py [PATH-TO-ZAVEL] [--repeat N]"""
import csv
import io
import os
import statistics
import subprocess
import sys
import tempfile
import time

from bench_runs import zavel_and_repeat
from fixed_kernel_bench import collar_track


def run(zavel, directory, args, env=None):
    """Wall time and standard output of one run; a failed run ends the script."""
    environment = dict(os.environ)
    environment.update(env or {})
    start = time.perf_counter()
    done = subprocess.run([zavel, "analyse"] + args, cwd=directory, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, env=environment)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("zavel analyse %s ended with %d: %s" % (" ".join(args), done.returncode, done.stderr))
    return elapsed, done.stdout


def bandwidth(table):
    for row in csv.DictReader(io.StringIO(table)):
        if row["estimator"] == "fixed_kernel" and row["bandwidth_m"]:
            return float(row["bandwidth_m"])
    return None


def main():
    zavel, repeat = zavel_and_repeat(3)
    with tempfile.TemporaryDirectory() as directory:
        for name, n in (("T5766", 5766), ("T17342", 17342), ("T1000000", 1000000)):
            with open(os.path.join(directory, name + ".XY"), "w", newline="") as out:
                out.write("".join("%d %d\r\n" % fix for fix in collar_track(n)))

        def median(args, env=None):
            return statistics.median(run(zavel, directory, args, env)[0] for _ in range(repeat))

        base = ["--unit-size", "1"]
        print("load average %.1f %.1f %.1f; median of %d runs" % (os.getloadavg() + (repeat,)))
        for unit in ("baseline", "avx2", "avx512"):
            t = median(base + ["--fixed-kernel", "lscv", "T17342.XY"], {"ZAVEL_VECTOR_UNIT": unit})
            print("exact LSCV, 17,342 fixes, all cores, %s: %.3f s" % (unit, t))
        print("without the fixed kernel, 17,342 fixes: %.3f s" % median(base + ["T17342.XY"]))
        for threads in ("1", None):
            env = {"OMP_NUM_THREADS": threads} if threads else {}
            t = median(base + ["--fixed-kernel", "lscv", "T5766.XY"], env)
            print("exact LSCV, 5,766 fixes, OMP_NUM_THREADS=%s: %.3f s" % (threads or "(unset)", t))
        for name in ("T17342", "T1000000"):
            t = median(base + ["--fixed-kernel", "lscv", "--lscv-binned", name + ".XY"])
            without = median(base + [name + ".XY"])
            print("binned LSCV, %s fixes: %.3f s (without the fixed kernel: %.3f s)" % (name[1:], t, without))
        exact = bandwidth(run(zavel, directory, base + ["--fixed-kernel", "lscv", "T17342.XY"])[1])
        binned = bandwidth(run(zavel, directory, base + ["--fixed-kernel", "lscv", "--lscv-binned", "T17342.XY"])[1])
        print("h on 17,342 fixes: exact %s m, binned %s m" % (exact, binned))


if __name__ == "__main__":
    main()

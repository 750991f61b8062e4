#!/usr/bin/env python3
"""Wall times of whole `zavel analyse` runs: 100 free-format files of 1000 fixes each, with --jobs set to the
number of cores and with --jobs 1, the table alone and with SVG figures; and the start-up of the program alone
(`zavel analyse --help`), which every run pays once.

Usage: bench/analyse/analyse_bench.py [PATH-TO-ZAVEL] [--repeat N]
(default build-bench/zavel/shell/zavel, else build/zavel/shell/zavel; 3 repetitions, the median reported)."""
import math
import os
import random
import statistics
import subprocess
import tempfile
import time

from bench_runs import time_analyse, zavel_and_repeat

FILES = 100
FIXES = 1000


def write_inputs(directory):
    """Three clusters of different spread per file at UTM-sized coordinates in metres, a different seed per file."""
    names = []
    for k in range(FILES):
        rng = random.Random(k)
        centres = [(612000.0 + rng.uniform(-500, 500), 5123000.0, 250.0), (611300.0, 5122500.0 + rng.uniform(-300, 300), 90.0),
                   (612600.0, 5122300.0, 150.0 + rng.uniform(0, 100))]
        lines = []
        for i in range(FIXES):
            cx, cy, spread = centres[i % 3]
            r = math.sqrt(-2.0 * math.log(1.0 - rng.random()))
            a = 2.0 * math.pi * rng.random()
            lines.append("%.1f %.1f\r\n" % (cx + spread * r * math.cos(a), cy + spread * r * math.sin(a)))
        name = "F%03d.XY" % k
        with open(os.path.join(directory, name), "w", newline="") as out:
            out.write("".join(lines))
        names.append(name)
    return names


def time_run(zavel, directory, names, jobs, figures):
    args = ["--unit-size", "1", "--jobs", str(jobs), "--table", "areas.csv"]
    if figures:
        args += ["--figures", "maps"]
    return time_analyse(zavel, directory, args + names)


def time_startup(zavel):
    start = time.perf_counter()
    subprocess.run([zavel, "analyse", "--help"], stdin=subprocess.DEVNULL, capture_output=True, check=True)
    return time.perf_counter() - start


def main():
    zavel, repeat = zavel_and_repeat(3)
    cores = os.cpu_count() or 1
    with tempfile.TemporaryDirectory() as directory:
        names = write_inputs(directory)
        print("%d files of %d fixes, %d cores, median of %d runs" % (FILES, FIXES, cores, repeat))
        startup = statistics.median(time_startup(zavel) for _ in range(repeat))
        print("| output | --jobs %d | --jobs 1 | speed-up | speed-up after the start-up of %.3f s |" % (cores, startup))
        print("|---|---|---|---|---|")
        for figures in (False, True):
            times = {}
            for jobs in (cores, 1):
                times[jobs] = statistics.median(time_run(zavel, directory, names, jobs, figures) for _ in range(repeat))
            label = "table and SVG figures" if figures else "table"
            print("| %s | %.3f s | %.3f s | %.1f x | %.1f x |" % (label, times[cores], times[1], times[1] / times[cores],
                                                           (times[1] - startup) / (times[cores] - startup)))


if __name__ == "__main__":
    main()

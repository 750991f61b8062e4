#!/usr/bin/env python3
"""Wall times of whole `zavel analyse --fixed-kernel` runs: href on a collar track of 17,342 fixes and LSCV on one
of 5,766, each with --jobs 1 (one thread for the estimate) and with --jobs set to the core count (the one file's
estimate gets every core); each input as a free-format file (.XY, the program's own reader) and as a CSV table
(field data, read through GDAL). Beside them the same runs without --fixed-kernel (the other estimates alone) and
the program's start-up (`zavel analyse --help`), which every run pays once.

Usage: bench/analyse/fixed_kernel_bench.py [PATH-TO-ZAVEL] [--repeat N]
(default build-bench/zavel/shell/zavel, else build/zavel/shell/zavel; 5 repetitions, the median reported)."""
import math
import os
import statistics
import tempfile

from bench_runs import time_analyse, zavel_and_repeat

MASK = (1 << 64) - 1


def collar_track(n):
    """Hourly fixes in UTM metres of an animal wandering between four activity centres a few kilometres apart
    (a pull towards the current centre, which changes about every hundred fixes), rounded to whole metres: the
    kind of track of bench/zavel/fixed_kernel_bench.cpp."""
    state = 20240601

    def next_bits():
        nonlocal state
        state = (state + 0x9E3779B97F4A7C15) & MASK
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def unit():
        return ((next_bits() >> 11) + 0.5) * 2.0 ** -53

    def normal():
        r = math.sqrt(-2.0 * math.log(unit()))
        return r * math.cos(2.0 * math.pi * unit())

    centres = [(362000, 7801000), (366500, 7803500), (359000, 7806000), (364000, 7808500)]
    centre = 0
    x, y = centres[0]
    fixes = []
    for _ in range(n):
        if unit() < 0.01:
            centre = next_bits() % 4
        x += 0.08 * (centres[centre][0] - x) + 180.0 * normal()
        y += 0.08 * (centres[centre][1] - y) + 180.0 * normal()
        fixes.append((round(x), round(y)))
    return fixes


def write_inputs(directory, name, fixes):
    with open(os.path.join(directory, name + ".XY"), "w", newline="") as out:
        out.write("".join("%d %d\r\n" % fix for fix in fixes))
    with open(os.path.join(directory, name + ".csv"), "w", newline="") as out:
        out.write("x,y\n" + "".join("%d,%d\n" % fix for fix in fixes))


def main():
    zavel, repeat = zavel_and_repeat(5)
    cores = os.cpu_count() or 1
    cases = [("href", "HREF", 17342, 0.100), ("lscv", "LSCV", 5766, 1.0)]

    def median(args):
        return statistics.median(
            time_analyse(zavel, directory, args, "zavel analyse " + " ".join(args)) for _ in range(repeat))

    with tempfile.TemporaryDirectory() as directory:
        for _, name, n, _ in cases:
            write_inputs(directory, name, collar_track(n))
        startup = median(["--help"])
        print("%d cores, median of %d runs; start-up (--help) %.3f s" % (cores, repeat, startup))
        print("| run | input | --jobs 1 | --jobs %d | target |" % cores)
        print("|---|---|---|---|---|")
        for bandwidth, name, n, target in cases:
            for extension, label in ((".XY", "free format"), (".csv", "CSV")):
                base = ["--unit-size", "1", "--table", "areas.csv", name + extension]
                with_fixed = ["--fixed-kernel", bandwidth] + base
                times = [median(["--jobs", str(jobs)] + with_fixed) for jobs in (1, cores)]
                without = [median(["--jobs", str(jobs)] + base) for jobs in (1, cores)]
                print("| %s, %d fixes | %s | %.3f s (without: %.3f s) | %.3f s (without: %.3f s) | %.3f s |" %
                      (bandwidth, n, label, times[0], without[0], times[1], without[1], target))


if __name__ == "__main__":
    main()

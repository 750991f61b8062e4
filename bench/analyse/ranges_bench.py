#!/usr/bin/env python3
"""Wall times of whole `zavel analyse` runs on the six Kruger buffalo of the shared data (17,342 fixes, hourly GPS,
the x, y, t, id columns: the package's own projection): --by-animal alone, with --kde, with --gaussian --kde,
and the variogram of all 17,342 fixes as one data set (--variogram-table, no --by-animal: irregular times, so the
binned pairs, 150 million of them) and of each animal; beside them the program's start-up (`zavel analyse --help`).

Usage: bench/analyse/ranges_bench.py [PATH-TO-ZAVEL] [--repeat N]
(default build-bench/zavel/shell/zavel, else build/zavel/shell/zavel; 5 repetitions, the median reported)."""
import os
import statistics
import sys
import tempfile

from bench_runs import time_analyse, zavel_and_repeat

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "..", "shared", "data", "kruger_buffalo.csv")


def kruger_table(path):
    """The x, y, t, id columns of the shared table (longitude and latitude left out, as they would win)."""
    with open(DATA) as source, open(path, "w") as out:
        header = source.readline().strip().split(",")
        columns = [header.index(name) for name in ("x", "y", "t", "id")]
        out.write("x,y,t,id\n")
        for line in source:
            fields = line.strip().split(",")
            out.write(",".join(fields[c] for c in columns) + "\n")


def main():
    zavel, repeat = zavel_and_repeat(5)
    if not os.path.exists(DATA):
        sys.exit("no shared data: " + DATA)
    with tempfile.TemporaryDirectory() as directory:
        kruger_table(os.path.join(directory, "kruger.csv"))
        runs = [
            ("start-up (--help)", ["--help"]),
            ("--by-animal", ["--by-animal", "kruger.csv"]),
            ("--by-animal --kde (target 1 s)", ["--by-animal", "--kde", "kruger.csv"]),
            ("--by-animal --gaussian --kde --parameters", ["--by-animal", "--gaussian", "--kde", "--parameters",
                                                         "p.csv", "kruger.csv"]),
            ("--by-animal --kde --figures (SVG)", ["--by-animal", "--kde", "--figures", "maps", "kruger.csv"]),
            ("variogram of 17,342 fixes as one data set", ["--variogram-table", "v.csv", "kruger.csv"]),
            ("--by-animal --variogram (SVG) --variogram-table", ["--by-animal", "--variogram", "vg",
                                                                "--variogram-table", "v.csv", "kruger.csv"]),
        ]
        for name, args in runs:
            times = [time_analyse(zavel, directory, args, name) for _ in range(repeat)]
            print("%-50s median %.3f s  (min %.3f, max %.3f)" % (name, statistics.median(times), min(times),
                                                                max(times)))


if __name__ == "__main__":
    main()

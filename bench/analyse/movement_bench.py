#!/usr/bin/env python3
"""Wall times of whole `zavel analyse` runs of the movement estimators on the shared tracks (../shared/data):
the Brownian bridge of the six Kruger buffalo by animal (17,342 fixes, sig1 by liker, grid 100; the package's own
metres, x,y,t,id), and BRB of the W National Park buffalo on a 200 x 200 grid (BRB.D per habitat class of
buffalo_habitat.asc, activity `act`, Tmax 3 h, Lmin 50 m), each under both rule sets. Beside them the same files
without the movement estimators and the program's start-up.

Usage: bench/analyse/movement_bench.py [PATH-TO-ZAVEL] [--repeat N]
(default build-bench/zavel/shell/zavel, else build/zavel/shell/zavel; 5 repetitions, the median reported)."""
import csv
import os
import shutil
import statistics
import tempfile

from bench_runs import time_analyse, zavel_and_repeat

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "data")


def main():
    zavel, repeat = zavel_and_repeat(5)
    with tempfile.TemporaryDirectory() as directory:
        # The Kruger buffalo without their degrees, which would win over the package's own metres.
        with open(os.path.join(DATA, "kruger_buffalo.csv"), newline="") as source, \
                open(os.path.join(directory, "kruger.csv"), "w", newline="") as target:
            writer = csv.writer(target)
            writer.writerow(["x", "y", "t", "id"])
            for row in csv.DictReader(source):
                writer.writerow([row["x"], row["y"], row["t"], row["id"]])
        for name in ("buffalo_track.csv", "buffalo_habitat.asc"):
            shutil.copy(os.path.join(DATA, name), directory)
        runs = [
            ("start-up (--help)", ["--help"]),
            ("Kruger, other estimates only", ["--by-animal", "kruger.csv"]),
            ("Kruger, Brownian bridge (liker, grid 100)",
             ["--by-animal", "--brownian-bridge", "--sig2", "30", "--grid", "100", "kruger.csv"]),
            ("Kruger, Brownian bridge, adehabitathr rules",
             ["--by-animal", "--brownian-bridge", "--sig2", "30", "--grid", "100", "--movement-rules",
              "adehabitathr", "kruger.csv"]),
            ("buffalo, other estimates only", ["buffalo_track.csv"]),
            ("buffalo, BRB (grid 200, habitat, activity)",
             ["--brb", "--tmax", "10800", "--lmin", "50", "--habitat", "buffalo_habitat.asc", "--activity", "act",
              "--grid", "200", "buffalo_track.csv"]),
            ("buffalo, BRB, adehabitathr rules",
             ["--brb", "--tmax", "10800", "--lmin", "50", "--habitat", "buffalo_habitat.asc", "--activity", "act",
              "--grid", "200", "--movement-rules", "adehabitathr", "buffalo_track.csv"]),
        ]
        for label, args in runs:
            times = [time_analyse(zavel, directory, args + (["--table", "out.csv"] if args != ["--help"] else []),
                                  label) for _ in range(repeat)]
            print("%-48s %8.3f s" % (label, statistics.median(times)))


if __name__ == "__main__":
    main()

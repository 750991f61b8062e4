#!/usr/bin/env python3
"""Wall times of whole `zavel analyse` runs on one CSV of N rows, each row a new animal (`id`), with and without
--by-animal: the split by animal should cost little beside reading the rows. Every animal has fewer than 5 fixes,
so each is refused by its count ("too few points") and the run ends with status 1, as it should.

Usage: bench/analyse/by_animal_bench.py [PATH-TO-ZAVEL] [--repeat N]
(default build-bench/zavel/shell/zavel, else build/zavel/shell/zavel; 3 repetitions, the median reported)."""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

from bench_runs import zavel_and_repeat

ROWS = (200000, 300000)


def timed_run(zavel, directory, args):
    """Wall time of `zavel analyse ARGS`; status 0 or 1 (animals refused by their count) are both fine."""
    start = time.perf_counter()
    run = subprocess.run([zavel, "analyse"] + args, cwd=directory, stdin=subprocess.DEVNULL, capture_output=True)
    elapsed = time.perf_counter() - start
    if run.returncode not in (0, 1):
        sys.exit("zavel analyse %s ended with %d: %s" % (" ".join(args), run.returncode, run.stderr[:400]))
    return elapsed


def main():
    zavel, repeat = zavel_and_repeat(3)
    with tempfile.TemporaryDirectory() as directory:
        for rows in ROWS:
            name = "rows%d.csv" % rows
            rng = random.Random(rows)
            with open(os.path.join(directory, name), "w") as out:
                out.write("x,y,id\n")
                out.writelines("%.1f,%.1f,a%d\n" % (612000 + rng.uniform(0, 5000), 5123000 + rng.uniform(0, 5000), i)
                               for i in range(rows))
            whole = statistics.median(timed_run(zavel, directory, ["--jobs", "1", name]) for _ in range(repeat))
            split = statistics.median(
                timed_run(zavel, directory, ["--jobs", "1", "--by-animal", name]) for _ in range(repeat))
            print("%d rows, %d animals: whole file %.2f s, --by-animal %.2f s (the split: %.2f s)" %
                  (rows, rows, whole, split, split - whole))


if __name__ == "__main__":
    main()

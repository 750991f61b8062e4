#!/usr/bin/env python3
"""Start-up of `zavel analyse`: the whole process on a free-format file of 5 fixes (the table to standard output)
against a process that loads nothing (bench/zavel/empty_process, linked statically), the median of many runs of
each, interleaved so that the machine's load falls on both alike.

Both programs are timed as installed: copied (as `cmake --install` copies them) into the script's temporary
directory. A program file just written by the linker sits in the page cache in small pieces and starts 0.1 to
0.3 ms slower on this machine until it is rewritten; --as-built times the build's own files instead.

Usage: start_bench.py [PATH-TO-ZAVEL] [--repeat N] [--empty PATH] [--as-built]"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time


def spawn_time(argv, cwd):
    """Wall time in seconds of one run of argv, from the spawn to its exit; a failed run ends the script."""
    devnull = os.open(os.devnull, os.O_RDWR)
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 0), (os.POSIX_SPAWN_DUP2, devnull, 1)])
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    os.close(devnull)
    if status != 0:
        sys.exit("%s ended with status %d" % (" ".join(argv), status))
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zavel", nargs="?", default="build-bench/zavel/shell/zavel")
    parser.add_argument("--repeat", type=int, default=200)
    parser.add_argument("--empty", default="build-bench/bench/zavel/empty_process")
    parser.add_argument("--as-built", action="store_true", help="time the build's files, not installed copies")
    options = parser.parse_args()
    zavel = os.path.abspath(options.zavel)
    empty = os.path.abspath(options.empty)
    with tempfile.TemporaryDirectory() as work:
        if not options.as_built:
            zavel = shutil.copy2(zavel, os.path.join(work, "zavel"))
            empty = shutil.copy2(empty, os.path.join(work, "empty_process"))
        with open(os.path.join(work, "five.xy"), "w") as out:
            out.write("0 0\n100 0\n100 100\n0 100\n50 40\n")
        analyse = [zavel, "analyse", "--free-format", "--unit-size", "1", os.path.join(work, "five.xy")]
        for _ in range(10):
            spawn_time(analyse, work)
            spawn_time([empty], work)
        runs_analyse, runs_empty = [], []
        for _ in range(options.repeat):
            runs_analyse.append(spawn_time(analyse, work))
            runs_empty.append(spawn_time([empty], work))
    a = statistics.median(runs_analyse)
    e = statistics.median(runs_empty)
    # On a loaded machine a spawn often waits for a processor, which adds the same to both: the tenth
    # percentile shows the runs that did not wait.
    a10 = sorted(runs_analyse)[len(runs_analyse) // 10]
    e10 = sorted(runs_empty)[len(runs_empty) // 10]
    print("load average %.1f %.1f %.1f; %s" % (os.getloadavg() + ("the build's files" if options.as_built else
                                                                  "installed copies",)))
    print("zavel analyse, 5 fixes: median %.2f ms, tenth percentile %.2f, best %.2f" %
          (a * 1e3, a10 * 1e3, min(runs_analyse) * 1e3))
    print("empty process:          median %.2f ms, tenth percentile %.2f, best %.2f" %
          (e * 1e3, e10 * 1e3, min(runs_empty) * 1e3))
    print("ratio of medians %.2f, of tenth percentiles %.2f, of bests %.2f (target at most 3)" %
          (a / e, a10 / e10, min(runs_analyse) / min(runs_empty)))


if __name__ == "__main__":
    main()

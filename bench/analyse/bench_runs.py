"""What the scripts timing whole `zavel analyse` runs share: the command line, the program's path and the timing
of one run."""
import argparse
import os
import subprocess
import sys
import time


def zavel_and_repeat(default_repeat):
    """The zavel executable (absolute; the given path, else build-bench/zavel/shell/zavel, else
    build/zavel/shell/zavel) and the repetitions per figure, from the command line."""
    parser = argparse.ArgumentParser()
    parser.add_argument("zavel", nargs="?")
    parser.add_argument("--repeat", type=int, default=default_repeat)
    options = parser.parse_args()
    zavel = options.zavel
    if zavel is None:
        for candidate in ("build-bench/zavel/shell/zavel", "build/zavel/shell/zavel"):
            if os.path.exists(candidate):
                zavel = candidate
                break
    if zavel is None:
        sys.exit("no zavel executable: build with the bench or default preset, or give its path")
    return os.path.abspath(zavel), options.repeat


def time_analyse(zavel, directory, args, failed_run="zavel analyse"):
    """Wall time in seconds of `zavel analyse ARGS` in directory; a failed run ends the script, naming failed_run."""
    start = time.perf_counter()
    run = subprocess.run([zavel, "analyse"] + args, cwd=directory, stdin=subprocess.DEVNULL, capture_output=True,
                         text=True)
    elapsed = time.perf_counter() - start
    if run.returncode != 0:
        sys.exit("%s ended with %d: %s" % (failed_run, run.returncode, run.stderr))
    return elapsed

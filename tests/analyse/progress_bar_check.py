#!/usr/bin/env python3
"""zavel analyse draws its progress bar on standard error when that is a terminal, and only then: the same run
with standard error on a pseudo-terminal and on a pipe."""
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    zavel, birds = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failures = []
    with tempfile.TemporaryDirectory() as work:
        names = []
        for k in range(6):
            names.append("B%d.DAT" % k)
            shutil.copy(birds, os.path.join(work, names[-1]))
        args = [zavel, "analyse", "--jobs", "2"] + names
        master, slave = os.openpty()
        run = subprocess.run(args, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=slave)
        os.close(slave)
        seen = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        os.close(master)
        text = seen.decode("utf-8", "replace")
        if run.returncode != 0:
            failures.append("on a terminal: exit status %d" % run.returncode)
        if "6/6 files" not in text or "elapsed" not in text or "left" not in text:
            failures.append("on a terminal: no bar with 6/6 files, elapsed and left: %r" % text)
        # The bar is taken away at the end: the last thing written erases its line.
        if not text.endswith("\r\x1b[K"):
            failures.append("on a terminal: the bar is not erased at the end: %r" % text[-40:])
        if run.stdout.count(b"\n") != 1 + 6 * 9:
            failures.append("on a terminal: the table has %d lines" % run.stdout.count(b"\n"))

        piped = subprocess.run(args, cwd=work, stdin=subprocess.DEVNULL, capture_output=True)
        if piped.stderr != b"":
            failures.append("on a pipe: standard error holds %r" % piped.stderr[:80])
        if piped.stdout != run.stdout:
            failures.append("the table differs between the two runs")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

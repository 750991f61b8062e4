#!/usr/bin/env python3
"""Shrinks a finding kept by monkey.py to a short script with the same first report line.

Opt-in tool: tests/scripts/monkey_minimise.py OUT/findings/NAME [--out /tmp/monkey]
Writes NAME/min.keys and prints it.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import monkey  # noqa: E402


def tokens(script):
    return re.findall(r"<[^<>]+>|.", script, re.S)


def signature(verdict, err):
    if verdict is None:
        return None
    for line in err.splitlines():
        if "runtime error" in line or "ERROR:" in line or "Assertion" in line:
            return re.sub(r"0x[0-9a-f]+", "", line.split(": ", 1)[-1])[:120]
    return verdict


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("finding")
    ap.add_argument("--out", default="/tmp/monkey")
    ap.add_argument("--timeout", type=float, default=60.0)
    args = ap.parse_args()
    zavel = monkey.DEFAULT_ZAVEL
    fixtures = os.path.join(args.out, "fixtures")
    case = monkey.load_finding(args.finding)
    want = signature(*monkey.run_case(zavel, fixtures, case, args.timeout))
    print("signature:", want)
    if want is None:
        return 1

    def fails(toks, options, settings):
        c = {"script": "".join(toks), "options": options, "settings": settings}
        return signature(*monkey.run_case(zavel, fixtures, c, args.timeout)) == want

    toks = tokens(case["script"])
    chunk = max(1, len(toks) // 2)
    while chunk >= 1:
        i = 0
        changed = False
        while i < len(toks):
            trial = toks[:i] + toks[i + chunk:]
            if trial and fails(trial, case["options"], case["settings"]):
                toks = trial
                changed = True
            else:
                i += chunk
        if not changed:
            chunk //= 2
    options = case["options"]
    for k in range(len(options)):
        trial = options[:k] + options[k + 1:]
        if options[k] == "--printer":
            trial = options[:k] + options[k + 2:]
        if options[k] != "out.prn" and fails(toks, trial, case["settings"]):
            options = trial
            break
    settings = case["settings"]
    if settings is not None and fails(toks, options, None):
        settings = None
    with open(os.path.join(args.finding, "min.keys"), "w") as f:
        f.write("".join(toks))
    print("script:", "".join(toks))
    print("options:", " ".join(options), "| settings:", settings.hex() if settings else "none")
    return 0


if __name__ == "__main__":
    sys.exit(main())

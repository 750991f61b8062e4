#!/usr/bin/env python3
"""How zavel's terminal presenter asks the terminal which images it shows, on a pseudo-terminal
whose other end is this script: it answers as a given terminal would (or never), types the keys
that open the MCP map of the example and reads what zavel sends.

Usage: terminal_answer_test.py PATH-TO-ZAVEL EXAMPLES-DIR
"""
import base64
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import fcntl
import time

ZAVEL, EXAMPLES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
# zavel waits this long for an answer (terminal_answer_timeout_ms).
TIMEOUT_S = 0.5
QUERY_END = b"\x1b[c"
KITTY_QUERY = b"\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
MENU = b"choener"  # a piece of the main menu bar that curses sends as it is
HALF_BLOCK = "\u2580".encode()
SIXEL = re.compile(rb"\x1bP[0-9;]*q")
KITTY_IMAGE = b"\x1b_Ga=T,f=100"
KITTY_DELETE = b"\x1b_Ga=d,d=A"
# 100 x 40 cells of 8 x 20 pixels: the 640 x 480 page fits at its own size.
COLUMNS, ROWS, WIDTH_PX, HEIGHT_PX = 100, 40, 800, 800

failures = []


def fail(case, what):
    failures.append(f"{case}: {what}")
    print(f"FAIL: {case}: {what}")


class Terminal:
    """zavel on a pseudo-terminal: everything it writes, with the time each piece arrived."""

    def __init__(self, args, cwd, answer):
        self.answer = answer
        self.output = b""
        self.arrivals = []  # (time, length of output after the piece)
        self.answered = False
        self.query_seen_at = None
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, WIDTH_PX, HEIGHT_PX))
            os.chdir(cwd)
            env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8")
            os.execve(ZAVEL, [ZAVEL] + args, env)
        self.started = time.monotonic()
        self.status = None

    def pump(self, seconds):
        """Reads for up to the given time; answers the query once it has come in whole."""
        end = time.monotonic() + seconds
        while self.status is None:
            left = end - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.fd], [], [], left)
            if not ready:
                continue
            try:
                piece = os.read(self.fd, 65536)
            except OSError:
                piece = b""
            if not piece:
                _, status = os.waitpid(self.pid, 0)
                self.status = os.waitstatus_to_exitcode(status)
                return
            self.output += piece
            self.arrivals.append((time.monotonic(), len(self.output)))
            if self.query_seen_at is None and QUERY_END in self.output:
                self.query_seen_at = time.monotonic()
                if self.answer is not None:
                    os.write(self.fd, self.answer)

    def wait_for(self, pattern, since=0, seconds=10):
        """Reads until pattern (bytes or a compiled expression) shows after offset since; the
        offset where it starts, or None."""
        end = time.monotonic() + seconds
        while True:
            found = self.find(pattern, since)
            if found is not None or self.status is not None or time.monotonic() >= end:
                return found
            self.pump(0.05)

    def find(self, pattern, since):
        if isinstance(pattern, bytes):
            at = self.output.find(pattern, since)
            return None if at < 0 else at
        m = pattern.search(self.output, since)
        return None if m is None else m.start()

    def arrival_of(self, offset):
        """When the byte at offset arrived."""
        for moment, length in self.arrivals:
            if length > offset:
                return moment
        return None

    def type(self, keys):
        os.write(self.fd, keys)

    def finish(self):
        end = time.monotonic() + 10
        while self.status is None and time.monotonic() < end:
            self.pump(0.1)
        if self.status is None:
            os.kill(self.pid, 9)
            self.pump(1)
        os.close(self.fd)


def headless_map_png(work):
    """The MCP map as the headless presenter snaps it."""
    keys = os.path.join(work, "map.keys")
    with open(keys, "w") as f:
        f.write("FBIRDS.DAT<Enter>RM<Snap><Enter>Q")
    snaps = os.path.join(work, "snaps")
    os.mkdir(snaps)
    subprocess.run([ZAVEL, "--script", keys, "--dump", snaps], cwd=work, check=True)
    with open(os.path.join(snaps, "001.png"), "rb") as f:
        return f.read()


def kitty_png(data):
    """The PNG that the kitty image sequences starting in data carry."""
    payload = b""
    for m in re.finditer(rb"\x1b_G([^;\x1b]*);([^\x1b]*)\x1b\\", data):
        keys, chunk = m.group(1), m.group(2)
        if b"a=d" in keys:
            break
        payload += chunk
        if b"m=0" in keys.split(b","):
            break
    return base64.b64decode(payload)


# name, options, what the terminal answers (None: nothing), the protocol zavel must use, whether
# it asks at all, and whether the answer ends the wait early.
CASES = [
    ("a terminal that never answers", [], None, "blocks", True),
    ("device attributes without sixel", [], b"\x1b[?62;22c", "blocks", True),
    ("device attributes with sixel", [], b"\x1b[?63;1;2;4;6;9c", "sixel", True),
    ("kitty answers its query", [], b"\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", "kitty", True),
    ("kitty refuses the query, sixel", [], b"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?64;4c", "sixel", True),
    ("--terminal-graphics blocks", ["--terminal-graphics", "blocks"], None, "blocks", False),
    ("--terminal-graphics kitty", ["--terminal-graphics", "kitty"], None, "kitty", False),
    ("--terminal-graphics sixel", ["--terminal-graphics", "sixel"], None, "sixel", False),
]
SHOWN_BY = {"blocks": HALF_BLOCK, "sixel": SIXEL, "kitty": KITTY_IMAGE}


def run_case(work, expected_png, name, options, answer, protocol, asks):
    t = Terminal(options, work, answer)
    menu_at = t.wait_for(MENU)
    if menu_at is None:
        fail(name, "the main menu never came")
        t.finish()
        return
    asked = t.output.find(QUERY_END, 0, menu_at) >= 0 and t.output.find(KITTY_QUERY, 0, menu_at) >= 0
    if asked != asks:
        fail(name, "zavel asked the terminal" if asked else "zavel did not ask the terminal")
    if asks:
        waited = t.arrival_of(menu_at) - t.query_seen_at
        if answer is None and not TIMEOUT_S - 0.05 <= waited < TIMEOUT_S + 1.5:
            fail(name, f"the menu came {waited:.2f} s after the question, not after the {TIMEOUT_S} s timeout")
        if answer is not None and waited >= TIMEOUT_S - 0.05:
            fail(name, f"the menu came {waited:.2f} s after the question although the terminal answered")
    # The example, then the MCP map of the Range menu.
    t.type(b"fBIRDS.DAT\r")
    loaded = t.wait_for(b"BIRDS.DAT", menu_at)
    if loaded is None:
        fail(name, "the file did not load")
        t.finish()
        return
    before_map = len(t.output)
    t.type(b"rm")
    shown = t.wait_for(SHOWN_BY[protocol], before_map)
    if shown is None:
        fail(name, f"the map did not come as {protocol}")
    for other, pattern in SHOWN_BY.items():
        if other != protocol and t.find(pattern, before_map) is not None:
            fail(name, f"the map came as {other} as well")
    if protocol == "kitty" and shown is not None:
        last_chunk = t.wait_for(b"m=0;", shown)
        if last_chunk is None or t.wait_for(b"\x1b\\", last_chunk) is None:
            fail(name, "the kitty image did not come whole")
        elif kitty_png(t.output[shown:]) != expected_png:
            fail(name, "the kitty image is not the page as the headless snap has it")
    t.pump(0.1)
    after_map = len(t.output)
    t.type(b"\r")
    if t.wait_for(MENU, after_map) is None:
        fail(name, "the main menu did not come back after the map")
    if protocol == "kitty" and t.find(KITTY_DELETE, after_map) is None:
        fail(name, "the kitty image was not deleted when the map closed")
    t.type(b"q")
    t.finish()
    if t.status != 0:
        fail(name, f"zavel ended with status {t.status}")
    if not failures or not failures[-1].startswith(name):
        print(f"ok: {name}")


def main():
    work = tempfile.mkdtemp()
    try:
        shutil.copy(os.path.join(EXAMPLES, "BIRDS.DAT"), work)
        expected_png = headless_map_png(work)
        for case in CASES:
            run_case(work, expected_png, *case)
    finally:
        shutil.rmtree(work)
    print("FAIL" if failures else "PASS")
    return 1 if failures else 0


sys.exit(main())

#!/usr/bin/env python3
"""Measures the bytes the program writes to the terminal for small screen changes.

Three measurements, each in a pseudo-terminal of 80 x 25:

  probe   build/src/platform/terminal/platform_idle_probe: types 'a' (the probe shows
          "key    97"), then 'b' ("key    98": one cell changes) and counts the
          bytes written for the second key.
  start   build/ardgal: the bytes of the first screen, the attribute resets
          (sgr0) among them, and those that follow another reset with nothing
          set in between (redundant).
  editor  build/ardgal: opens the editor, types a line of 60 characters,
          switches to insert mode and then, ten times each, types a character at
          the start of the line and deletes it again (Del); then, in overwrite
          mode, types ten characters in the middle of the line: the bytes written
          for each typed and each deleted character, averaged.

With --before OTHER_BUILD_DIR both builds are measured in the same run and the
figures are put side by side as ratios (after / before). The exit code is 1 when a
typed or deleted character costs more than 40 bytes, or the first screen holds a
redundant reset: ctest runs it so (it counts bytes, not
time). A terminal that cannot insert or delete a character (no ich / dch: vt100,
xterm-mono) must send the rest of the line again for a character typed or deleted
before it; there the bound holds for characters typed in overwrite mode only, and the
insert figures are shown as they are.

Usage: tools/measure_cell_bytes.py [--build DIR] [--before DIR] [--term TERM ...]
"""
import argparse
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

here = os.path.dirname(os.path.abspath(__file__))

INS = b"\x1b[2~"
DEL = b"\x1b[3~"
HOME = b"\x1b[H"
RIGHT = b"\x1b[C"
ENTER = b"\r"
ESC = b"\x1b"
LINE = bytes((b"abcdefghijklmnopqrstuvwxyz0123456789" * 2)[:60])
ROUNDS = 10


class Child:
    """A program on a pseudo-terminal of 80 x 25."""

    def __init__(self, program, term, cwd):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.environ["TERM"] = term
            os.environ["LANG"] = "C.UTF-8"
            os.execv(program, [program])
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    def drain(self, quiet=0.25, limit=5.0):
        """Reads until the program has been quiet for `quiet` seconds."""
        data = b""
        end = time.time() + limit
        while time.time() < end:
            ready, _, _ = select.select([self.fd], [], [], quiet)
            if not ready:
                break
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
        return data

    def send(self, data, quiet=0.25):
        os.write(self.fd, data)
        return self.drain(quiet)

    def close(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def measure_probe(build, term):
    child = Child(os.path.join(build, "src", "platform", "terminal", "platform_idle_probe"), term, os.getcwd())
    try:
        child.drain(quiet=1.0)
        child.send(b"a")
        one_cell = child.send(b"b")
        child.send(ESC)
    finally:
        child.close()
    return len(one_cell), one_cell


def capabilities(term):
    """The string capabilities of the terminal's entry, as infocmp prints them (escaped)."""
    text = subprocess.run(["infocmp", "-1", term], capture_output=True, text=True).stdout
    caps = {}
    for line in text.splitlines():
        match = re.match(r"\s+([A-Za-z0-9]+)=(.*),$", line)
        if match:
            caps[match.group(1)] = match.group(2)
    return caps


def unescape(value):
    """The bytes of an infocmp string without its padding marks."""
    value = re.sub(r"\$<[0-9.*/]+>", "", value)
    out, i = b"", 0
    while i < len(value):
        c = value[i]
        if c == "\\" and re.match(r"[0-7]{3}", value[i + 1:i + 4]):
            out += bytes([int(value[i + 1:i + 4], 8)])
            i += 4
        elif c == "\\" and i + 1 < len(value):
            n = value[i + 1]
            out += {"E": b"\x1b", "e": b"\x1b", "n": b"\n", "r": b"\r", "t": b"\t", "b": b"\b",
                    "\\": b"\\", ",": b",", "^": b"^", ":": b":", "0": b"\x00"}.get(n, n.encode())
            i += 2
        elif c == "^" and i + 1 < len(value):
            out += bytes([ord(value[i + 1]) & 0x1F])
            i += 2
        else:
            out += c.encode("latin-1")
            i += 1
    return out


def measure_start(build, term):
    """The first screen's bytes and the attribute resets (sgr0) among them."""
    workdir = tempfile.mkdtemp(prefix="measure_cell_bytes_")
    child = Child(os.path.join(build, "ardgal"), term, workdir)
    try:
        screen = child.drain(quiet=1.0)
        child.send(ESC)
    finally:
        child.close()
        shutil.rmtree(workdir, ignore_errors=True)
    caps = capabilities(term)
    plain = unescape(caps.get("sgr0", ""))
    if not plain:
        return len(screen), 0, 0
    # The attribute changes one after another: runs of SGR sequences and resets between
    # the characters and moves. A reset in a run that holds nothing else, after a run
    # that was such a reset too, resets what nothing has set since: it is redundant.
    runs = re.findall(b"(?:" + re.escape(plain) + rb"|\x1b\[[0-9;]*m)+", screen)
    resets = sum(run.count(plain) for run in runs)
    redundant = sum(1 for before, run in zip(runs, runs[1:]) if run == plain and before == plain)
    return len(screen), resets, redundant


def measure_editor(build, term):
    workdir = tempfile.mkdtemp(prefix="measure_cell_bytes_")
    child = Child(os.path.join(build, "ardgal"), term, workdir)
    try:
        child.drain(quiet=1.0)
        child.send(b"e")
        child.send(ENTER, quiet=0.5)
        for byte in LINE:
            os.write(child.fd, bytes([byte]))
        child.drain(quiet=0.5)
        child.send(INS)
        child.send(HOME)
        typed, deleted = [], []
        sample = b""
        for _ in range(ROUNDS):
            out = child.send(b"X")
            typed.append(len(out))
            sample = sample or out
            child.send(HOME)
            deleted.append(len(child.send(DEL)))
        child.send(INS)  # overwrite mode, in the middle of the line
        for _ in range(30):
            os.write(child.fd, RIGHT)
        child.drain(quiet=0.5)
        overwritten = [len(child.send(b"Y")) for _ in range(ROUNDS)]
        child.send(ESC, quiet=0.5)  # the final prompt
        child.send(ESC, quiet=0.5)  # edits given up: the menu
        child.send(ESC)
    finally:
        child.close()
        shutil.rmtree(workdir, ignore_errors=True)
    return sum(typed) / len(typed), sum(deleted) / len(deleted), sum(overwritten) / len(overwritten), sample


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--before", help="build directory of the version to compare with")
    parser.add_argument("--term", nargs="+", default=["xterm-256color"])
    args = parser.parse_args()

    builds = [("before", os.path.abspath(args.before))] if args.before else []
    builds.append(("after", os.path.abspath(args.build)))
    ok = True
    for term in args.term:
        caps = capabilities(term)
        shifts = ("ich1" in caps or "ich" in caps) and ("dch1" in caps or "dch" in caps)
        results = {}
        print(f"TERM={term}, {ROUNDS} rounds, line of {len(LINE)} characters"
              f"{'' if shifts else ' (the terminal cannot insert or delete a character)'}")
        for name, build in builds:
            cell, _ = measure_probe(build, term)
            start, resets, redundant = measure_start(build, term)
            typed, deleted, overwritten, sample = measure_editor(build, term)
            results[name] = (cell, start, resets, redundant, typed, deleted, overwritten)
            print(f"{name:6}: one cell {cell} bytes; first screen {start} bytes, {resets} attribute resets, "
                  f"{redundant} of them right after another")
            print(f"        insert mode at line start: typed {typed:.1f} bytes/char, deleted {deleted:.1f} "
                  f"bytes/char; overwrite mode mid-line: typed {overwritten:.1f} bytes/char")
            print(f"        one character typed: {sample!r}")
        if "before" in results:
            b, a = results["before"], results["after"]
            print("after / before: one cell %.2f, first screen %.2f, resets %.2f, redundant resets %.2f, "
                  "typed %.2f, deleted %.2f, overwritten %.2f" %
                  tuple(x / y if y else float("nan") for x, y in zip(a, b)))
        _, _, _, redundant, typed, deleted, overwritten = results["after"]
        bounded = [overwritten] + ([typed, deleted] if shifts else [])
        met = all(x <= 40 for x in bounded) and redundant == 0
        print(f"goal (at most 40 bytes per character, no reset right after a reset): "
              f"{'met' if met else 'NOT met'}")
        ok = ok and met
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

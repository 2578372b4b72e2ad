#!/usr/bin/env python3
"""Measures the bytes the program writes to the terminal for small screen changes.

Two measurements, each in a pseudo-terminal of 80 x 25:

  probe   build/src/platform/terminal/platform_idle_probe: types 'a' (the probe shows
          "key    97"), then 'b' ("key    98": one cell changes) and counts the
          bytes written for the second key.
  editor  build/ardgal: opens the editor, types a line of 60 characters,
          switches to insert mode and then, ten times each, types a character at
          the start of the line and deletes it again (Del): the bytes written for
          each typed and each deleted character, averaged.

With --before OTHER_BUILD_DIR both builds are measured in the same run and the
figures are put side by side as ratios (after / before). The exit code is 1 when a
typed or deleted character costs more than 40 bytes: ctest runs it so (it counts
bytes, not time).

Usage: tools/measure_cell_bytes.py [--build DIR] [--before DIR] [--term TERM]
"""
import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time

here = os.path.dirname(os.path.abspath(__file__))

INS = b"\x1b[2~"
DEL = b"\x1b[3~"
HOME = b"\x1b[H"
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
        child.send(ESC, quiet=0.5)  # the final prompt
        child.send(ESC, quiet=0.5)  # edits given up: the menu
        child.send(ESC)
    finally:
        child.close()
        shutil.rmtree(workdir, ignore_errors=True)
    return sum(typed) / len(typed), sum(deleted) / len(deleted), sample


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--before", help="build directory of the version to compare with")
    parser.add_argument("--term", default="xterm-256color")
    args = parser.parse_args()

    builds = [("before", args.before)] if args.before else []
    builds.append(("after", args.build))
    results = {}
    print(f"TERM={args.term}, {ROUNDS} rounds, line of {len(LINE)} characters, insert mode")
    for name, build in builds:
        cell, cell_bytes = measure_probe(build, args.term)
        typed, deleted, sample = measure_editor(build, args.term)
        results[name] = (cell, typed, deleted)
        print(f"{name:6}: one cell {cell} bytes; typed at line start {typed:.1f} bytes/char; "
              f"deleted {deleted:.1f} bytes/char")
        print(f"        one character typed: {sample!r}")
    if "before" in results:
        b, a = results["before"], results["after"]
        print("after / before: one cell %.2f, typed %.2f, deleted %.2f" %
              tuple(x / y if y else float("nan") for x, y in zip(a, b)))
    typed, deleted = results["after"][1], results["after"][2]
    ok = typed <= 40 and deleted <= 40
    print(f"goal (at most 40 bytes per character typed or deleted): {'met' if ok else 'NOT met'}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Measures the bytes the terminal layer writes when one screen cell changes.

Runs build/src/platform/platform_idle_probe (or the program given) in a
pseudo-terminal of 80 x 25, lets it draw its first screen, types 'a' (the
probe shows "key    97"), then 'b' ("key    98": one cell changes) and
counts the bytes the program writes for that second key.

Usage: tools/measure_cell_bytes.py [probe] [TERM]
"""
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time

here = os.path.dirname(os.path.abspath(__file__))
probe = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "src", "platform", "platform_idle_probe")
term = sys.argv[2] if len(sys.argv) > 2 else "xterm-256color"


def drain(fd, quiet=0.4, limit=5.0):
    """Reads until the program has been quiet for `quiet` seconds."""
    data = b""
    end = time.time() + limit
    while time.time() < end:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
    return data


pid, fd = pty.fork()
if pid == 0:
    os.environ["TERM"] = term
    os.environ["LANG"] = "C.UTF-8"
    os.execv(probe, [probe])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
first = drain(fd, quiet=1.0)
os.write(fd, b"a")
drain(fd)
os.write(fd, b"b")
one_cell = drain(fd)
os.write(fd, b"\x1b")
drain(fd)
os.waitpid(pid, 0)
print(f"TERM={term}")
print(f"first screen: {len(first)} bytes")
print(f"one cell changed: {len(one_cell)} bytes: {one_cell!r}")

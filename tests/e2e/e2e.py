#!/usr/bin/env python3
"""The program ardgal driven through a real terminal: tmux runs it in a pane,
the test types keys as a user does, reads the pane back and checks the files
on disk.

Usage: e2e.py CASE --program PATH [--examples DIR]
       e2e.py launch DIR PROGRAM [ARG...]   (runs inside the pane)
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# How long a wait for the screen or a file may take. Generous, because a CI machine
# shared by many jobs, or a sanitizer build, can be slow; a passing test never waits
# this long, it polls. ARDGAL_E2E_TIMEOUT (seconds) changes it.
TIMEOUT = float(os.environ.get("ARDGAL_E2E_TIMEOUT", "60"))
POLL = 0.05


def launch(directory, program, args):
    """Runs the program on this terminal; records stty before and after, its pid and exit code."""
    def stty():
        return subprocess.run(["stty", "-g"], capture_output=True, text=True, stdin=sys.stdin).stdout.strip()

    before = stty()
    # The terminal type the program is told, where a case asks for another than tmux's.
    environment = dict(os.environ)
    if environment.get("ARDGAL_E2E_TERM"):
        environment["TERM"] = environment["ARDGAL_E2E_TERM"]
    child = subprocess.Popen([program] + args, env=environment)
    with open(os.path.join(directory, "pid"), "w") as f:
        f.write(str(child.pid))
    code = child.wait()
    after = stty()
    for name, text in (("stty-before", before), ("stty-after", after), ("rc", str(code))):
        with open(os.path.join(directory, name + ".tmp"), "w") as f:
            f.write(text)
        os.replace(os.path.join(directory, name + ".tmp"), os.path.join(directory, name))


class Failure(Exception):
    pass


class Session:
    """One tmux server on its own socket, one pane running the program."""

    def __init__(self, program, workdir, args=(), width=80, height=25, environment=None, shell=False):
        self.program = program
        self.workdir = workdir
        self.control = tempfile.mkdtemp(prefix="ardgal-e2e-ctl-")
        # The server's socket lives in the control folder, which goes when the session does.
        self.socket = os.path.join(self.control, "tmux.sock")
        command = " ".join(
            _quote(x) for x in [sys.executable, os.path.abspath(__file__), "launch", self.control, program] + list(args))
        if shell:
            # An interactive shell with job control, whose prompt is "$ ".
            command = "env PS1='$ ' bash --norc --noprofile -i"
        env = dict(os.environ)
        env.pop("TMUX", None)
        env.pop("ESCDELAY", None)
        env.update(environment or {})
        # The options hold from the server's start, so a pane that ends early stays readable.
        config = os.path.join(self.control, "tmux.conf")
        with open(config, "w") as f:
            f.write("set-option -g remain-on-exit on\nset-option -s escape-time 0\n")
        self._tmux("-f", config, "new-session", "-d", "-x", str(width), "-y", str(height), "-s", "e2e",
                   "-c", workdir, command, env=env)

    def _tmux(self, *args, env=None, check=True):
        result = subprocess.run(["tmux", "-S", self.socket] + list(args), capture_output=True, text=True, env=env)
        if check and result.returncode != 0:
            raise Failure("tmux %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def close(self):
        self._tmux("kill-server", check=False)
        shutil.rmtree(self.control, ignore_errors=True)

    def screen(self):
        """The pane's rows as text."""
        return self._tmux("capture-pane", "-p", "-t", "e2e").split("\n")

    def styles(self, row):
        """The row as (character, style) pairs; a style is the SGR state (colours, bold,
        reverse, underline) the terminal draws the character with."""
        text = self._tmux("capture-pane", "-p", "-e", "-t", "e2e").split("\n")[row]
        cells, state, i = [], {}, 0
        while i < len(text):
            if text.startswith("\x1b[", i):
                end = i + 2
                while end < len(text) and not text[end].isalpha():
                    end += 1
                if end < len(text) and text[end] == "m":
                    _apply_sgr(state, text[i + 2:end])
                i = end + 1
                continue
            cells.append((text[i], tuple(sorted(state.items()))))
            i += 1
        return cells

    def style_of(self, row, word):
        """The style of the first character of word on the row."""
        cells = self.styles(row)
        line = "".join(c for c, _ in cells)
        at = line.find(word)
        if at < 0:
            raise Failure("%r not on row %d: %r" % (word, row, line))
        return cells[at][1]

    def keys(self, *names):
        """Named keys (Enter, Escape, Right, F9 ...)."""
        for name in names:
            self._tmux("send-keys", "-t", "e2e", name)
            time.sleep(POLL)

    def pieces(self, *chunks, gap=0.06):
        """Sends raw bytes to the pane in chunks about gap seconds apart, as a slow link
        delivers one key; returns the gaps as they were (a loaded machine stretches them)."""
        gaps, last = [], None
        for chunk in chunks:
            if last is not None:
                time.sleep(max(0.0, gap - (time.monotonic() - last)))
                gaps.append(time.monotonic() - last)
            last = time.monotonic()
            self._tmux("send-keys", "-t", "e2e", "-H", *("%02x" % b for b in chunk.encode("latin-1")))
        time.sleep(POLL)
        return gaps

    def type(self, text):
        self._tmux("send-keys", "-t", "e2e", "-l", text)
        time.sleep(POLL)

    def wait_for(self, text, row=None, timeout=TIMEOUT):
        """Polls the pane until text shows (on the given row); returns the screen."""
        deadline = time.time() + timeout
        while True:
            rows = self.screen()
            shown = [rows[row]] if row is not None and row < len(rows) else rows
            if any(text in r for r in shown):
                return rows
            if time.time() > deadline:
                raise Failure("timed out waiting for %r%s; screen:\n%s" %
                              (text, "" if row is None else " on row %d" % row, "\n".join(rows)))
            time.sleep(POLL)

    def wait_until(self, condition, what, timeout=TIMEOUT):
        """Polls until condition() holds."""
        deadline = time.time() + timeout
        while not condition():
            if time.time() > deadline:
                raise Failure("timed out waiting until %s; screen:\n%s" % (what, "\n".join(self.screen())))
            time.sleep(POLL)

    def wait_gone(self, text, timeout=TIMEOUT):
        deadline = time.time() + timeout
        while any(text in r for r in self.screen()):
            if time.time() > deadline:
                raise Failure("timed out waiting for %r to go; screen:\n%s" % (text, "\n".join(self.screen())))
            time.sleep(POLL)

    def _control_file(self, name, timeout):
        path = os.path.join(self.control, name)
        deadline = time.time() + timeout
        while not os.path.exists(path):
            if time.time() > deadline:
                raise Failure("no %s after %.0f s; screen:\n%s" % (name, timeout, "\n".join(self.screen())))
            time.sleep(POLL)
        with open(path) as f:
            return f.read()

    def pid(self):
        return int(self._control_file("pid", TIMEOUT))

    def exit_code(self, timeout=TIMEOUT):
        return int(self._control_file("rc", timeout))

    def terminal_restored(self):
        before = self._control_file("stty-before", TIMEOUT)
        after = self._control_file("stty-after", TIMEOUT)
        return before == after

    def pane(self, variable):
        """A tmux format variable of the pane (alternate_on, cursor_flag, pane_pid ...)."""
        return self._tmux("display-message", "-p", "-t", "e2e", "#{%s}" % variable).strip()

    def resize(self, width, height):
        self._tmux("resize-window", "-t", "e2e", "-x", str(width), "-y", str(height))


def _apply_sgr(state, params):
    """Changes the SGR state by one "ESC [ params m" sequence."""
    codes = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else [0]
    k = 0
    while k < len(codes):
        c = codes[k]
        if c == 0:
            state.clear()
        elif c in (1, 4, 7):
            state[c] = True
        elif c in (22, 24, 27):
            state.pop({22: 1, 24: 4, 27: 7}[c], None)
        elif c in (38, 48) and k + 1 < len(codes):
            skip = 2 if codes[k + 1] == 5 else 4
            state["fg" if c == 38 else "bg"] = tuple(codes[k:k + skip + 1])
            k += skip
        elif 30 <= c <= 37 or 90 <= c <= 97:
            state["fg"] = c
        elif 40 <= c <= 47 or 100 <= c <= 107:
            state["bg"] = c
        elif c == 39:
            state.pop("fg", None)
        elif c == 49:
            state.pop("bg", None)
        k += 1


def _quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def expect(condition, message):
    if not condition:
        raise Failure(message)


def expect_clean_end(session):
    code = session.exit_code()
    expect(code == 0, "exit code %d, expected 0" % code)
    expect(session.terminal_restored(), "stty -g differs after the program ended")


def wait_menu(session):
    rows = session.wait_for("ARDOVAN Microelectronics: DOR OZURIDAVE", row=0)
    session.wait_for("Get a source file and compile it", row=3)
    return rows


# ---- cases ---------------------------------------------------------------

def case_start(ctx):
    """Start, the menu and the about panel, the highlight skipping JEDEC and LIST, Esc ends."""
    s = ctx.session()
    rows = wait_menu(s)
    expect(all(item in rows[1] for item in ("NEW SOURCE", "JEDEC", "LIST", "DIR", "ChDIR", "EDIT")),
           "menu bar row 1: %r" % rows[1])
    expect("GAL  ASSEMBLER" in rows[9], "about panel row 9: %r" % rows[9])
    # Until a compile, JEDEC and LIST are drawn in the disabled colour.
    s.wait_until(lambda: s.style_of(1, "JEDEC") != s.style_of(1, "DIR") == s.style_of(1, "EDIT") and
                 s.style_of(1, "LIST") == s.style_of(1, "JEDEC"), "JEDEC and LIST drawn as disabled")
    s.keys("Right")
    s.wait_for("Print a disk directory", row=3)
    s.keys("Left", "Left")
    s.wait_for("Simple screen edit of a file", row=3)
    # "j" names a disabled item and leaves the highlight on EDIT, so Right wraps to NEW SOURCE.
    s.type("j")
    s.keys("Right")
    s.wait_for("Get a source file and compile it", row=3)
    s.type("c")
    s.wait_for("Select a different directory", row=3)
    s.keys("Escape")
    expect_clean_end(s)


def case_small_terminal(ctx):
    """A terminal below 80 x 25 shows the size line and takes no keys; the screen comes back when it grows."""
    s = ctx.session(width=60, height=20)
    s.wait_for("80 x 25")
    # Keys typed while nothing can be seen are dropped: "d" Enter would open DIR's prompt.
    s.type("d")
    s.keys("Enter")
    time.sleep(1)
    s.resize(80, 25)
    wait_menu(s)
    expect(not any("Enter file type" in r for r in s.screen()), "a key typed while too small was used")
    s.keys("Escape")
    expect_clean_end(s)


def case_sigterm(ctx):
    """SIGTERM ends the program with the terminal restored."""
    s = ctx.session()
    wait_menu(s)
    os.kill(s.pid(), signal.SIGTERM)
    s.exit_code()
    expect(s.terminal_restored(), "stty -g differs after SIGTERM")


def case_not_a_tty(ctx):
    """Without a terminal the program says so and ends with exit code 1."""
    result = subprocess.run([ctx.program], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            cwd=ctx.workdir, timeout=TIMEOUT)
    expect(result.returncode == 1, "exit code %d, expected 1" % result.returncode)
    expect("TERMINAL ERROR: " in result.stdout, "no terminal error message: %r" % result.stdout)
    # --help and --version answer without taking the terminal, so they work here too.
    for word, start in (("--help", "Usage: ardgal "), ("--version", "ardgal 1.")):
        result = subprocess.run([ctx.program, "-3", word], stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, cwd=ctx.workdir, timeout=TIMEOUT)
        expect(result.returncode == 0, "%s: exit code %d, expected 0" % (word, result.returncode))
        expect(result.stdout.startswith(start), "%s printed %r" % (word, result.stdout))


def case_prompts_and_dir(ctx):
    """NEW SOURCE with a missing file asks again and leaves the ERR file; Esc aborts; DIR lists."""
    for name in ("ALPHA.PLD", "beta.pld", "gamma.txt"):
        open(os.path.join(ctx.workdir, name), "w").close()
    s = ctx.session()
    wait_menu(s)
    s.keys("Enter")
    s.wait_for("Please enter file name (ESC to abort) (.PLD assumed )", row=18)
    s.type("nothere")
    s.keys("Enter")
    s.wait_for("Can't open file press any key to continue", row=18)
    expect(os.path.exists(os.path.join(ctx.workdir, "NOTHERE.ERR")), "NOTHERE.ERR not created")
    s.keys("Space")
    s.wait_for("Please enter file name", row=18)
    s.keys("Escape")
    s.wait_for("Compile aborted", row=5)
    s.type("d")
    s.wait_for("Print a disk directory", row=3)
    s.keys("Enter")
    s.wait_for("Enter file type ( i.e. .PLD ) ", row=5)
    s.type("pld")
    s.keys("Enter")
    rows = s.wait_for(" Press any key ", row=15)
    listing = rows[5]
    expect("ALPHA   .PLD" in listing and "BETA    .PLD" in listing and "GAMMA" not in listing,
           "listing: %r" % listing)
    s.keys("Space")
    s.wait_for("Print a disk directory", row=3)
    s.keys("Escape")
    expect_clean_end(s)


def case_source_not_a_file(ctx):
    """NEW SOURCE on a pipe, a directory or a device: refused at once, no ERR file, keys still answered."""
    os.mkfifo(os.path.join(ctx.workdir, "PIPE.PLD"))
    os.mkdir(os.path.join(ctx.workdir, "FOLDER.PLD"))
    os.symlink("/dev/zero", os.path.join(ctx.workdir, "ZERO.PLD"))
    s = ctx.session()
    wait_menu(s)
    s.keys("Enter")
    for name in ("pipe", "folder", "zero"):
        s.wait_for("Please enter file name (ESC to abort) (.PLD assumed )", row=18)
        s.type(name)
        s.keys("Enter")
        # A program blocked in open() or reading a device for ever never shows this.
        s.wait_for("Can't open file press any key to continue", row=18)
        s.keys("Space")
    s.wait_for("Please enter file name", row=18)
    s.keys("Escape")
    s.wait_for("Compile aborted", row=5)
    s.keys("Escape")
    expect_clean_end(s)
    made = [n for n in os.listdir(ctx.workdir) if n.upper().endswith(".ERR")]
    expect(not made, "message files made: %r" % made)


def case_syntax_errors(ctx):
    """A source with errors: the abort line, and the message file complete on disk at once."""
    with open(os.path.join(ctx.workdir, "broken.pld"), "w") as f:
        f.write("DEVICE GAL16V8;\nPIN 2 = A;\nPIN 19 = X;\nX = A & ;\n")
    s = ctx.session()
    wait_menu(s)
    s.keys("Enter")
    s.wait_for("Please enter file name", row=18)
    s.type("broken")
    s.keys("Enter")
    s.wait_for("Syntax errors found. Compile aborted", row=5)
    # The screen may show the line an instant before the file is closed.
    wait_file(os.path.join(ctx.workdir, "BROKEN.ERR"),
              lambda m: m.startswith(b"\r\n") and m.endswith(b" on line #4"), "message file")
    s.keys("Escape")
    expect_clean_end(s)


def case_fitting_failure(ctx):
    """A design that does not fit: the status ends in "Compile aborted" and the messages show."""
    terms = " | ".join("%sA & %sB & %sC" % ("" if m & 1 else "!", "" if m & 2 else "!", "" if m & 4 else "!")
                       for m in range(8))
    with open(os.path.join(ctx.workdir, "wide.pld"), "w") as f:
        f.write("DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 19 = X;\nX = %s | A & B;\n" % terms)
    s = ctx.session()
    wait_menu(s)
    s.keys("Enter")
    s.wait_for("Please enter file name", row=18)
    s.type("wide")
    s.keys("Enter")
    rows = s.wait_for("Too many product terms. Compile aborted", row=9)
    expect(rows[8][5:26] == "Assembling equations ", "row 3: %r" % rows[8])
    rows = s.wait_for("Messages in WIDE.ERR:", row=11)
    expect("Too many product terms in equation for output  X" in rows[12], "row 7: %r" % rows[12])
    # Still in the program: the menu answers, and the JEDEC item stays disabled.
    s.wait_until(lambda: s.style_of(1, "LIST") == s.style_of(1, "DIR") != s.style_of(1, "JEDEC"),
                 "LIST offered, JEDEC not, after a compile that fails in fitting")
    s.keys("Escape")
    expect_clean_end(s)


def case_compile_jedec_list(ctx):
    """NEW SOURCE on an example, the five status lines, JEDEC and LIST with the overwrite question."""
    example = ctx.example()
    base = os.path.splitext(os.path.basename(example))[0]
    shutil.copy(example, os.path.join(ctx.workdir, base.lower() + ".pld"))
    s = ctx.session()
    wait_menu(s)
    s.keys("Enter")
    s.wait_for("Please enter file name", row=18)
    s.type(base.lower())
    s.keys("Enter")
    rows = s.wait_for("Equations assembled ", row=9)
    expect(rows[5][2:17] == "Checking Syntax", "row 0: %r" % rows[5])
    expect(rows[7][4:36] == "Determining device architecture ", "row 2: %r" % rows[7])
    expect(rows[8][5:26] == "Assembling equations ", "row 3: %r" % rows[8])
    upper = base.upper()
    expect(os.path.exists(os.path.join(ctx.workdir, upper + ".ERR")), "no message file")
    # Back in the menu, JEDEC and LIST look like the other items that can be chosen.
    s.wait_until(lambda: s.style_of(1, "JEDEC") == s.style_of(1, "LIST") == s.style_of(1, "DIR"),
                 "JEDEC and LIST drawn as enabled")

    jedec_file = os.path.join(ctx.workdir, upper + ".JED")
    output_action(s, "j", "Create a jedec fuse file", upper + ".JED")
    s.wait_for(" Jedec file written ", row=5)
    jedec = read_bytes(jedec_file)
    expect(jedec.startswith(b"\x02") and jedec.endswith(b"\x1a"), "JEDEC file framing: %r" % jedec[:20])

    output_action(s, "l", "Create a document file", upper + ".DOC")
    s.wait_for("Document file written", row=5)
    doc = read_bytes(os.path.join(ctx.workdir, upper + ".DOC"))
    expect(b"ARDOVAN Microelectronics: DOR OZURIDAVE" in doc and doc.endswith(b"\x1a"), "document: %r" % doc[:80])

    # JEDEC again: the overwrite question; "n" keeps the file, Enter on "Y " writes it again.
    output_action(s, "j", "Create a jedec fuse file", upper + ".JED")
    s.wait_for("Filename already exists. Overwrite ( y/n ) ?", row=22)
    s.type("n")
    s.keys("Enter")
    s.wait_for(" Process aborted. Press any key", row=22)
    s.keys("Space")
    output_action(s, "j", "Create a jedec fuse file", upper + ".JED")
    s.wait_for("Filename already exists", row=22)
    s.keys("Enter")
    s.wait_for(" Jedec file written ", row=5)
    expect(read_bytes(jedec_file) == jedec, "the second JEDEC file differs from the first")
    s.keys("Escape")
    expect_clean_end(s)


def output_action(s, letter, help_text, proposal):
    """Chooses JEDEC or LIST by its letter and accepts the proposed file name."""
    s.type(letter)
    s.wait_for(help_text, row=3)
    s.keys("Enter")
    s.wait_for(proposal, row=23)
    s.keys("Enter")


def case_editor(ctx):
    """EDIT: F9 loads a file, typing, marking and pasting, F10 saves, Esc and the final prompt save."""
    path = os.path.join(ctx.workdir, "note.txt")
    with open(path, "wb") as f:
        f.write(b"first line\r\nsecond line\r\n\x1a")
    s = ctx.session()
    wait_menu(s)
    s.type("e")
    s.wait_for("Simple screen edit of a file", row=3)
    s.keys("Enter")
    s.wait_for("F1      F2      F3", row=0)
    s.keys("F9")
    s.wait_for("Please enter file name (ESC to abort)", row=18)
    s.type("note.txt")
    s.keys("Enter")
    s.wait_for("second line", row=6)
    s.keys("IC")  # insert mode
    s.wait_for(" Ins", row=3)
    s.type("X")
    s.wait_for("Xfirst line", row=5)
    # Mark "Xfirst" (the region includes the character under the cursor), copy it,
    # and paste it at the start of the second line.
    s.keys("Home", "S-F1", "Right", "Right", "Right", "Right", "Right", "S-F3", "Down", "Home", "S-F4")
    s.wait_for("Xfirstsecond line", row=6)
    s.keys("F10")
    s.wait_for("NOTE.TXT", row=23)
    s.keys("Enter")
    expected = b"Xfirst line\r\nXfirstsecond line\r\n\x1a"
    wait_file(path, lambda data: data == expected, "after F10")
    # More typing, then Esc: the final prompt offers the same name and saves on Enter.
    s.keys("Home")
    s.type("Z")
    s.wait_for("ZXfirstsecond line", row=6)
    s.keys("Escape")
    s.wait_for("Please enter file name (ESC to lose edits)", row=22)
    s.wait_for("NOTE.TXT", row=23)
    s.keys("Enter")
    s.wait_for("Simple screen edit of a file", row=3)  # back in the menu, still on EDIT
    s.wait_gone("F1      F2      F3")
    wait_file(path, lambda data: data == b"Xfirst line\r\nZXfirstsecond line\r\n\x1a", "final save")
    s.keys("Escape")
    expect_clean_end(s)


def case_editor_shift(ctx):
    """EDIT, insert mode: characters typed and deleted inside a long line move the rest
    of the line (the terminal shifts it); the row shows and is coloured as before."""
    line = ("abcdefghijklmnopqrstuvwxyz0123456789" * 2)[:60]
    s = ctx.session()
    wait_menu(s)
    s.type("e")
    s.wait_for("Simple screen edit of a file", row=3)
    s.keys("Enter")
    s.wait_for("F1      F2      F3", row=0)
    s.type(line)
    s.wait_for(line, row=5)
    plain = s.screen()
    plain_styles = s.styles(5)
    s.keys("IC")
    s.wait_for(" Ins", row=3)
    s.keys("Home")
    s.type("X")
    s.wait_for("X" + line, row=5)
    s.keys("Right", "Right", "Right", "Right")
    s.type("Y")
    s.wait_for("X" + line[:4] + "Y" + line[4:], row=5)
    s.keys("BSpace")
    s.wait_for("X" + line, row=5)
    s.keys("Home", "DC")
    s.wait_until(lambda: s.screen()[5] == plain[5], "the line is as typed again")
    expect(s.styles(5) == plain_styles, "row 5 coloured as before the edits")
    expect(s.screen()[6:] == plain[6:], "rows below the line unchanged")
    s.keys("Escape")
    s.wait_for("Please enter file name (ESC to lose edits)", row=22)
    s.keys("Escape")
    s.wait_for("Simple screen edit of a file", row=3)
    s.keys("Escape")
    expect_clean_end(s)


def case_linux_shift_keys(ctx):
    """TERM=linux: the console's Shift+F1 (CSI 25~) starts marking, Shift+F3 (CSI 28~)
    copies and Shift+F4 (CSI 29~) pastes: the marked line is doubled, nothing deleted."""
    path = os.path.join(ctx.workdir, "note.txt")
    with open(path, "wb") as f:
        f.write(b"first line\r\nsecond line\r\n\x1a")
    s = ctx.session(environment={"ARDGAL_E2E_TERM": "linux"})
    wait_menu(s)
    s.type("e")
    s.wait_for("Simple screen edit of a file", row=3)
    s.keys("Enter")
    s.wait_for("F1      F2      F3", row=0)
    s.keys("F9")
    s.wait_for("Please enter file name (ESC to abort)", row=18)
    s.type("note.txt")
    s.keys("Enter")
    s.wait_for("second line", row=6)
    s.pieces("\x1b[25~", gap=0)  # Shift+F1: mark from the start of the first line
    s.keys("Down", "Left")  # ... to its line end (the region holds the cell under the cursor)
    s.pieces("\x1b[28~", gap=0)  # Shift+F3: copy
    s.keys("Home")
    s.pieces("\x1b[29~", gap=0)  # Shift+F4: paste at the start of the line
    rows = s.wait_for("first line", row=6)
    expect(rows[5].startswith("\u2502first line") and rows[7].startswith("\u2502second line"),
           "rows 5-7: %r" % rows[5:8])
    s.keys("Escape")
    s.wait_for("Please enter file name (ESC to lose edits)", row=22)
    s.keys("Enter")
    s.wait_for("Simple screen edit of a file", row=3)
    wait_file(path, lambda data: data == b"first line\r\nfirst line\r\nsecond line\r\n\x1a", "saved file")
    s.keys("Escape")
    expect_clean_end(s)


def case_suspend(ctx):
    """Under an interactive shell: Ctrl-Z in the menu, in a prompt and in the editor, a
    SIGTSTP from outside each hand back a clean terminal (alternate screen off, cursor
    visible, the shell's modes); fg takes it again, redraws the whole screen and keys
    work, also after a SIGSTOP; the editor never stores the Ctrl-Z; Esc ends with exit
    code 0."""
    s = ctx.session(shell=True)
    s.wait_until(lambda: s.screen()[0].startswith("$"), "the shell's prompt")
    s.type("stty -g > before; %s" % _quote(ctx.program))
    s.keys("Enter")
    wait_menu(s)
    shell_pid = int(s.pane("pane_pid"))

    def program_pid():
        with open("/proc/%d/task/%d/children" % (shell_pid, shell_pid)) as f:
            return int(f.read().split()[0])

    def stop_and_go_on(stop, ready, clean=True):
        """Stops the program, checks the shell's terminal (when the stop could be caught),
        fg, checks the screen again."""
        before = s.screen()
        stop()
        s.wait_for("Stopped")
        if clean:
            s.wait_until(lambda: s.pane("alternate_on") == "0" and s.pane("cursor_flag") == "1",
                         "the alternate screen is off and the cursor shown")
            s.type("clear; stty -g > after; cmp -s before after && echo SAME-MODES")
            s.keys("Enter")
            s.wait_for("SAME-MODES")
        s.type("fg")
        s.keys("Enter")
        ready()
        s.wait_until(lambda: s.screen() == before, "the whole screen drawn again")
        expect(s.pane("alternate_on") == "1", "no alternate screen after fg")

    # The menu: Ctrl-Z, then a key works.
    stop_and_go_on(lambda: s.keys("C-z"), lambda: wait_menu(s))
    s.keys("Right")
    s.wait_for("Print a disk directory", row=3)
    # A prompt: SIGTSTP from outside (as a shell's kill -TSTP sends it).
    s.keys("Left")
    s.wait_for("Get a source file and compile it", row=3)
    s.keys("Enter")
    s.wait_for("Please enter file name (ESC to abort) (.PLD assumed )", row=18)
    stop_and_go_on(lambda: os.kill(program_pid(), signal.SIGTSTP),
                   lambda: s.wait_for("Please enter file name (ESC to abort)", row=18))
    s.keys("Escape")
    s.wait_for("Compile aborted", row=5)
    # The editor: Ctrl-Z between typed characters stores nothing.
    s.type("e")
    s.wait_for("Simple screen edit of a file", row=3)
    s.keys("Enter")
    s.wait_for("F1      F2      F3", row=0)
    s.type("ab")
    s.wait_for("ab", row=5)
    stop_and_go_on(lambda: s.keys("C-z"), lambda: s.wait_for("F1      F2      F3", row=0))
    s.type("c")
    rows = s.wait_for("abc", row=5)
    expect(rows[5].startswith("\u2502abc "), "editor row: %r" % rows[5])
    # SIGSTOP, which no program can catch (the screen stays; the shell gives the terminal
    # its own modes): SIGCONT, from fg, takes it again.
    stop_and_go_on(lambda: os.kill(program_pid(), signal.SIGSTOP), lambda: s.wait_for("abc", row=5), clean=False)
    s.type("d")
    s.wait_for("abcd", row=5)
    s.keys("Escape")
    s.wait_for("Please enter file name (ESC to lose edits)", row=22)
    s.keys("Escape")
    s.wait_for("Simple screen edit of a file", row=3)
    s.keys("Escape")
    s.wait_until(lambda: s.pane("alternate_on") == "0", "the program's end")
    s.type("echo rc=$?; stty -g > after; cmp -s before after && echo MODES-AT-END")
    s.keys("Enter")
    s.wait_for("MODES-AT-END")
    expect(any(r.startswith("rc=0") for r in s.screen()), "exit code: %r" % s.screen())


def case_split_keys(ctx):
    """Escape sequences in pieces 60 ms apart are one key each, in the menu and in the
    editor; a lone Esc still acts alone; ESCDELAY shortens the wait."""
    # On a loaded machine a gap can grow past the 100 ms wait; such a run proves nothing
    # either way and is made again. A failure with every gap in time is a failure.
    for attempt in range(3):
        gaps = []
        try:
            split_keys_once(ctx, gaps)
            break
        except Failure:
            if attempt == 2 or not gaps or max(gaps) < 0.09:
                raise

    # ESCDELAY=20: the same split Right is Esc (which ends the program) and "[C".
    quick = ctx.session(environment={"ESCDELAY": "20"})
    wait_menu(quick)
    quick.pieces("\x1b", "[", "C")
    expect_clean_end(quick)


def split_keys_once(ctx, gaps):
    """One run of the split keys in the menu and the editor; gaps gets the measured gaps."""
    path = os.path.join(ctx.workdir, "note.txt")
    lines = [b"alpha beta"] + [b"line %02d" % n for n in range(2, 61)]
    with open(path, "wb") as f:
        f.write(b"\r\n".join(lines) + b"\r\n\x1a")
    s = ctx.session()
    wait_menu(s)

    def split(*chunks):
        gaps.extend(s.pieces(*chunks))

    def check(text, row):
        try:
            return s.wait_for(text, row=row)
        except Failure as failure:
            raise Failure("%s (gaps between pieces: %s ms)" %
                          (failure, ", ".join("%.0f" % (g * 1000) for g in gaps)))

    try:
        split("\x1b", "[", "C")  # Right: NEW SOURCE to DIR (JEDEC and LIST are disabled)
        check("Print a disk directory", 3)
        split("\x1b", "O", "P")  # F1: no help in this program, the menu stays
        split("\x1b", "[", "C")  # Right: ChDIR
        check("Select a different directory", 3)
        split("\x1b", "[", "C")  # Right: EDIT
        check("Simple screen edit of a file", 3)
        s.keys("Enter")
        check("F1      F2      F3", 0)
        s.keys("F9")
        check("Please enter file name (ESC to abort)", 18)
        s.type("note.txt")
        s.keys("Enter")
        check("line 02", 6)
        # F1 (word left) from the end of the first line lands on the space before "beta".
        s.keys("End")
        split("\x1b", "O", "P")
        s.type("X")
        check("alphaXbeta", 5)
        split("\x1b", "[", "6", "~")  # PgDn
        s.wait_gone("alphaXbeta")
        check("line ", 5)
        expect(not any("ESC to lose edits" in r for r in s.screen()), "PgDn ended the editor")
        # A lone Esc ends the editor; the final prompt offers the file's own name.
        s.keys("Escape")
        rows = check("Please enter file name (ESC to lose edits)", 22)
        expect("[6~" not in rows[23] and "NOTE.TXT" in rows[23], "name field: %r" % rows[23])
        s.keys("Enter")
        check("Simple screen edit of a file", 3)
        wait_file(path, lambda data: data.startswith(b"alphaXbeta\r\nline 02\r\n"), "saved file")
        s.keys("Escape")
        expect_clean_end(s)
    finally:
        s.close()


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def wait_file(path, good, what, timeout=TIMEOUT):
    """Polls the file until good(its bytes) holds; returns the bytes."""
    deadline = time.time() + timeout
    while True:
        data = read_bytes(path) if os.path.exists(path) else b""
        if good(data):
            return data
        if time.time() > deadline:
            raise Failure("%s: %r" % (what, data))
        time.sleep(POLL)


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


class Context:
    def __init__(self, program, examples):
        self.program = os.path.abspath(program)
        self.examples = examples
        self.workdir = tempfile.mkdtemp(prefix="ardgal-e2e-")
        self.sessions = []

    def session(self, **kwargs):
        s = Session(self.program, self.workdir, **kwargs)
        self.sessions.append(s)
        return s

    def example(self):
        """A design of the examples directory (the first in name order)."""
        names = sorted(n for n in os.listdir(self.examples or ".") if n.lower().endswith(".pld"))
        if not names:
            raise Failure("no example in %s" % self.examples)
        return os.path.join(self.examples, names[0])

    def close(self):
        for s in self.sessions:
            s.close()
        shutil.rmtree(self.workdir, ignore_errors=True)


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "launch":
        launch(sys.argv[2], sys.argv[3], sys.argv[4:])
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--program", required=True)
    parser.add_argument("--examples")
    options = parser.parse_args()
    ctx = Context(options.program, options.examples)
    try:
        CASES[options.case](ctx)
    except Failure as failure:
        print("FAIL %s: %s" % (options.case, failure))
        return 1
    finally:
        ctx.close()
    print("ok %s" % options.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""Pseudo-terminal harness for end-to-end tests of the programs.

A program runs in a pseudo-terminal of a given size; a terminal emulator
(pyte) reads everything it writes, so tests look at what a user would see.

    import term
    t = term.Terminal([term.program("ravel")], rows=25, cols=80,
                      env={"RAVEL_BLINK": "on"}, cwd=tmpdir,
                      preexec=None)     # or a function run in the child before exec
    t.wait_text("Main Menu")            # waits (10 s default), raises on timeout
    t.key("F1", "Down", "Enter")        # named keys, sent as xterm sequences
    t.type("SMITH")                     # literal text (UTF-8)
    t.key("Esc")                        # a lone Esc: waits out the Esc delay
    t.text(1, 1, 20)                    # characters at row 1, column 1 (1-based)
    t.row(25)                           # the whole row as text
    t.attr(2, 5)                        # the DOS attribute byte of a cell
    t.cursor()                          # (row, column, visible)
    t.resize(20, 60)                    # the program gets SIGWINCH
    t.signal(signal.SIGTERM)
    status = t.wait_exit()              # exit status (negative: killed by signal)
    t.restored()                        # cooked mode, main screen, cursor shown
    t.close()                           # kills the program if still running

Module helpers:
    program(name)  the path of a built program: $RAVEL_BUILD_DIR searched
                   for a file of that name (set by CTest).
    KEYS           the named keys: Enter Esc Tab Backspace Up Down Left Right
                   Home End PgUp PgDn Ins Del F1..F12 Shift+Tab Ctrl+Left
                   Ctrl+Right Ctrl+Home Ctrl+End Ctrl+PgUp Ctrl+PgDn, plus
                   Ctrl+<letter> and Alt+<letter> made on the fly; a name of
                   one character is sent as it is.

Attributes: attr() turns the emulator's colours back into the DOS byte
(foreground 0-15, background 0-7, bit 7 for a bright background or blink),
both for the 16-colour codes and for the exact VGA truecolour values.

The child's environment is the caller's without RAVEL_* and COLORTERM, with
TERM=xterm-256color, LC_ALL=C.UTF-8 and RAVEL_ESCDELAY=25, then `env`.
The alternate screen (mode 1049) is emulated, so text written after the
program leaves it is checked against the main screen as a user sees it.
"""

import copy
import fcntl
import os
import select
import struct
import subprocess
import termios
import time

import pyte

ANSI_NAMES = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]
# DOS numbers colours BGR, ANSI RGB; the permutation is its own inverse.
DOS_FROM_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]
VGA = ["000000", "0000aa", "00aa00", "00aaaa", "aa0000", "aa00aa", "aa5500", "aaaaaa",
       "555555", "5555ff", "55ff55", "55ffff", "ff5555", "ff55ff", "ffff55", "ffffff"]

KEYS = {
    "Enter": "\r", "Esc": "\x1b", "Tab": "\t", "Backspace": "\x7f",
    "Up": "\x1b[A", "Down": "\x1b[B", "Right": "\x1b[C", "Left": "\x1b[D",
    "Home": "\x1b[H", "End": "\x1b[F", "PgUp": "\x1b[5~", "PgDn": "\x1b[6~",
    "Ins": "\x1b[2~", "Del": "\x1b[3~",
    "F1": "\x1bOP", "F2": "\x1bOQ", "F3": "\x1bOR", "F4": "\x1bOS",
    "F5": "\x1b[15~", "F6": "\x1b[17~", "F7": "\x1b[18~", "F8": "\x1b[19~",
    "F9": "\x1b[20~", "F10": "\x1b[21~", "F11": "\x1b[23~", "F12": "\x1b[24~",
    "Shift+Tab": "\x1b[Z",
    "Ctrl+Left": "\x1b[1;5D", "Ctrl+Right": "\x1b[1;5C",
    "Ctrl+Home": "\x1b[1;5H", "Ctrl+End": "\x1b[1;5F",
    "Ctrl+PgUp": "\x1b[5;5~", "Ctrl+PgDn": "\x1b[6;5~",
}

ESC_DELAY_MS = 25


def program(name):
    """The path of the built program `name` under $RAVEL_BUILD_DIR."""
    build = os.environ.get("RAVEL_BUILD_DIR", "build")
    for root, _dirs, files in os.walk(build):
        if name in files and os.access(os.path.join(root, name), os.X_OK):
            return os.path.join(root, name)
    raise FileNotFoundError("no program %r under %s" % (name, build))


def key_bytes(name):
    """The bytes a terminal sends for a named key."""
    if name in KEYS:
        return KEYS[name]
    if len(name) == 1:
        return name
    if name.startswith("Ctrl+") and len(name) == 6:
        return chr(ord(name[5].upper()) & 0x1F)
    if name.startswith("Alt+") and len(name) == 5:
        return "\x1b" + name[4].lower()
    raise KeyError("unknown key name %r" % name)


class _Screen(pyte.Screen):
    """pyte's screen with the alternate screen and exact SGR colours."""

    def __init__(self, columns, lines):
        super().__init__(columns, lines)
        self.alternate = False
        self._main = None

    def _swap_in_alternate(self):
        self._main = ({y: dict(line) for y, line in self.buffer.items()}, copy.copy(self.cursor))
        self.alternate = True
        self.erase_in_display(2)

    def _back_to_main(self):
        buffer, cursor = self._main
        self.buffer.clear()
        for y, line in buffer.items():
            self.buffer[y].update(line)
        self.cursor = cursor
        self.alternate = False
        self.dirty.update(range(self.lines))

    def set_mode(self, *modes, **kwargs):
        if kwargs.get("private") and 1049 in modes:
            if not self.alternate:
                self._swap_in_alternate()
            modes = tuple(m for m in modes if m != 1049)
        if modes:
            super().set_mode(*modes, **kwargs)

    def reset_mode(self, *modes, **kwargs):
        if kwargs.get("private") and 1049 in modes:
            if self.alternate:
                self._back_to_main()
            modes = tuple(m for m in modes if m != 1049)
        if modes:
            super().reset_mode(*modes, **kwargs)

    # pyte's Char has no blink field: SGR 5 is kept in `strikethrough`,
    # which the programs never use.
    def select_graphic_rendition(self, *attrs, **kwargs):
        if kwargs.get("private"):
            return
        attrs = list(attrs) or [0]
        rep = {}
        i = 0
        while i < len(attrs):
            a = attrs[i]
            if a == 0:
                rep.update(fg="default", bg="default", bold=False, strikethrough=False,
                           reverse=False, underscore=False, italics=False)
            elif a == 1:
                rep["bold"] = True
            elif a == 5:
                rep["strikethrough"] = True
            elif a == 25:
                rep["strikethrough"] = False
            elif a == 7:
                rep["reverse"] = True
            elif a == 27:
                rep["reverse"] = False
            elif 30 <= a <= 37:
                rep["fg"] = ANSI_NAMES[a - 30]
            elif a == 39:
                rep["fg"] = "default"
            elif 40 <= a <= 47:
                rep["bg"] = ANSI_NAMES[a - 40]
            elif a == 49:
                rep["bg"] = "default"
            elif 90 <= a <= 97:
                rep["fg"] = "bright" + ANSI_NAMES[a - 90]
            elif 100 <= a <= 107:
                rep["bg"] = "bright" + ANSI_NAMES[a - 100]
            elif a in (38, 48) and i + 4 < len(attrs) and attrs[i + 1] == 2:
                rgb = "%02x%02x%02x" % tuple(attrs[i + 2:i + 5])
                rep["fg" if a == 38 else "bg"] = rgb
                i += 4
            i += 1
        self.cursor.attrs = self.cursor.attrs._replace(**rep)


def _colour_index(value, default):
    """A DOS colour number 0-15 from the emulator's colour of a cell."""
    if value == "default":
        return default
    if value in VGA:
        return VGA.index(value)
    bright = value.startswith("bright")
    name = value[6:] if bright else value
    return DOS_FROM_ANSI[ANSI_NAMES.index(name)] + (8 if bright else 0)


class Terminal:
    def __init__(self, argv, rows=25, cols=80, env=None, cwd=None, preexec=None):
        self.rows, self.cols = rows, cols
        self.screen = _Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""
        self.master, self.slave = os.openpty()
        self._set_size(rows, cols)
        child_env = {k: v for k, v in os.environ.items()
                     if not k.startswith("RAVEL_") or k == "RAVEL_BUILD_DIR"}
        child_env.pop("COLORTERM", None)
        child_env.update(TERM="xterm-256color", LC_ALL="C.UTF-8",
                         RAVEL_ESCDELAY=str(ESC_DELAY_MS))
        child_env.update(env or {})

        def start_child():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            if preexec:
                preexec()

        self.proc = subprocess.Popen(
            argv, stdin=self.slave, stdout=self.slave, stderr=self.slave, cwd=cwd,
            env=child_env, start_new_session=True, close_fds=True, preexec_fn=start_child)

    # ---- input ------------------------------------------------------------

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("utf-8")
        os.write(self.master, data)

    def key(self, *names):
        """Sends named keys; a lone Esc is followed by a pause longer than
        the Esc delay so that it is not taken for the start of a sequence."""
        for name in names:
            self.send(key_bytes(name))
            if name == "Esc":
                time.sleep(ESC_DELAY_MS * 4 / 1000)

    def type(self, text):
        self.send(text)

    # ---- output -----------------------------------------------------------

    def _pump(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return False
        self.raw += data
        self.stream.feed(data)
        return True

    def settle(self, quiet=0.1):
        """Reads until nothing has come for `quiet` seconds."""
        while self._pump(quiet):
            pass

    def wait(self, predicate, timeout=10, what="condition"):
        end = time.monotonic() + timeout
        while not predicate():
            left = end - time.monotonic()
            if left <= 0:
                raise TimeoutError("timed out waiting for %s; screen:\n%s" % (what, self.dump()))
            self._pump(min(left, 0.05))
        self.settle(0.05)

    def wait_text(self, text, timeout=10, row=None):
        """Waits until `text` is on the screen (on `row` when given)."""
        def seen():
            lines = [self.row(row)] if row else self.screen.display
            return any(text in line for line in lines)
        self.wait(seen, timeout, repr(text))

    def contains(self, text):
        return any(text in line for line in self.screen.display)

    def text(self, row, col, length):
        line = self.screen.buffer[row - 1]
        return "".join(line[c].data for c in range(col - 1, min(col - 1 + length, self.cols)))

    def row(self, row):
        return self.screen.display[row - 1]

    def dump(self):
        return "\n".join(self.screen.display)

    def cell(self, row, col):
        """The emulator's view of a cell: (character, fg, bg, blink)."""
        ch = self.screen.buffer[row - 1][col - 1]
        return ch.data, ch.fg, ch.bg, ch.strikethrough

    def attr(self, row, col):
        """The DOS attribute byte the cell shows."""
        ch = self.screen.buffer[row - 1][col - 1]
        fg = _colour_index(ch.fg, 7)
        bg = _colour_index(ch.bg, 0)
        high = bg >= 8 or ch.strikethrough
        return fg | (bg & 7) << 4 | (0x80 if high else 0)

    def cursor(self):
        c = self.screen.cursor
        return c.y + 1, c.x + 1, not c.hidden

    @property
    def alternate(self):
        return self.screen.alternate

    # ---- the process and the terminal -------------------------------------

    def _set_size(self, rows, cols):
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))

    def resize(self, rows, cols):
        self.rows, self.cols = rows, cols
        self.screen.resize(rows, cols)
        self._set_size(rows, cols)

    def signal(self, sig):
        self.proc.send_signal(sig)

    def wait_exit(self, timeout=10):
        end = time.monotonic() + timeout
        while self.proc.poll() is None:
            if time.monotonic() > end:
                raise TimeoutError("the program did not end; screen:\n" + self.dump())
            self._pump(0.05)
        self.settle(0.1)
        return self.proc.returncode

    def restored(self):
        """Whether the terminal is as a shell expects it: cooked mode with
        echo and signals, the main screen, the cursor shown."""
        lflag = termios.tcgetattr(self.slave)[3]
        iflag = termios.tcgetattr(self.slave)[0]
        cooked = all(lflag & f for f in (termios.ECHO, termios.ICANON, termios.ISIG)) \
            and iflag & termios.ICRNL
        return bool(cooked) and not self.screen.alternate and not self.screen.cursor.hidden

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

"""The terminal backend seen through a terminal emulator: glyphs, colours,
bright backgrounds and blink as the cells say, the notice on a small
terminal, key decoding end to end, and the terminal given back after a
normal exit, SIGTERM, a fatal signal, and with the last message visible."""

import signal
import sys
import tempfile
import termios
import unittest

import term

# The drawing test program's cells (see drawtest.cpp).
FRAME_CELLS = [  # row, column, character, attribute
    (2, 2, "┌", 0x1F), (2, 3, "[", 0x1F), (2, 7, "]", 0x1F), (2, 8, "─", 0x1F),
    (2, 31, "┐", 0x1F), (5, 2, "│", 0x1F), (9, 2, "└", 0x1F), (9, 31, "┘", 0x1F),
    (2, 39, "╔", 0x4E), (2, 61, "╗", 0x4E), (5, 39, "║", 0x4E), (9, 61, "╝", 0x4E),
    (9, 50, "═", 0x4E), (5, 37, " ", 0x0E), (10, 40, " ", 0x0E),  # the shadow
    (16, 1, "─", 0x07), (16, 2, "│", 0x07), (16, 3, "┌", 0x07), (16, 9, "█", 0x07),
    (16, 10, "░", 0x07),
]


def drawtest(**kwargs):
    return term.Terminal([term.program("drawtest")], cwd=tempfile.gettempdir(), **kwargs)


class TerminalTest(unittest.TestCase):
    def check_palette(self, t):
        for a in range(16):
            self.assertEqual(t.attr(12, 1 + a), a, "foreground %d" % a)
            self.assertEqual(t.attr(13, 1 + a), (a * 16 + 15) & 0xFF, "background %d" % a)

    def test_cells_arrive_as_drawn(self):
        with drawtest() as t:
            t.wait_text("READY")
            for row, col, ch, attr in FRAME_CELLS:
                self.assertEqual(t.text(row, col, 1), ch, (row, col))
                self.assertEqual(t.attr(row, col), attr, (row, col))
            self.check_palette(t)
            # bit 7 without RAVEL_BLINK: a bright background, no blink
            self.assertEqual(t.cell(14, 1), ("B", "red", "brightblue", False))
            self.assertNotIn(b"\x1b[0;5;", t.raw)
            self.assertEqual(t.cursor(), (20, 10, True))
            self.assertIn(b"\x1b[1 q", t.raw)  # the tall block cursor
            t.key("q")
            self.assertEqual(t.wait_exit(), 0)

    def test_blink_on_shows_bit_seven_as_blink(self):
        with drawtest(env={"RAVEL_BLINK": "on"}) as t:
            t.wait_text("READY")
            self.assertEqual(t.cell(14, 1), ("B", "red", "blue", True))
            self.assertEqual(t.cell(13, 16), ("B", "brightwhite", "white", True))
            self.check_palette(t)

    def test_truecolor_sends_the_vga_colours(self):
        for env in ({"RAVEL_COLORS": "truecolor"}, {"COLORTERM": "24bit"}):
            with drawtest(env=env) as t:
                t.wait_text("READY")
                self.assertEqual(t.cell(2, 2)[1:3], ("ffffff", "0000aa"), env)
                self.check_palette(t)

    def test_ascii_charset_draws_lines_with_ascii(self):
        for env in ({"RAVEL_CHARSET": "ascii"}, {"LC_ALL": "C"}):
            with drawtest(env=env) as t:
                t.wait_text("READY")
                self.assertEqual(t.text(2, 2, 6), "+[Box]", env)
                self.assertEqual(t.text(16, 1, 10), "-|++++-|##", env)

    def test_small_terminal_gets_a_notice_until_resized(self):
        with drawtest(rows=20, cols=60) as t:
            t.wait_text("needs at least 80 x 25")
            self.assertFalse(t.contains("READY"))
            t.resize(25, 80)
            t.wait_text("READY")
            self.assertEqual(t.text(2, 2, 1), "┌")
            t.resize(30, 100)  # larger: the screen at the top left
            t.wait(lambda: t.text(25, 1, 5) == "READY", what="READY after growing")

    def test_keys_decoded_end_to_end(self):
        cases = [("F1", "00 3B"), ("F10", "00 44"), ("Up", "00 48"), ("PgDn", "00 51"),
                 ("Ctrl+Left", "00 73"), ("Ctrl+PgUp", "00 84"), ("Shift+Tab", "00 0F"),
                 ("Alt+X", "00 2D"), ("Enter", "0D"), ("Backspace", "08"), ("Esc", "1B"),
                 ("Ctrl+C", "03"), ("Ctrl+S", "13"), ("Ctrl+Z", "1A"), ("Ctrl+J", "0A"),
                 ("Ctrl+V", "16")]
        with drawtest() as t:
            t.wait_text("READY")
            iflag, _oflag, _cflag, lflag = termios.tcgetattr(t.slave)[:4]
            for flag in (termios.ECHO, termios.ICANON, termios.ISIG, termios.IEXTEN):
                self.assertFalse(lflag & flag, flag)
            for flag in (termios.ICRNL, termios.IXON):
                self.assertFalse(iflag & flag, flag)
            for name, shown in cases:
                t.key(name)
                t.wait_text("KEY " + shown + " ", row=24)
            t.type("ä")
            t.wait_text("KEY 84 ", row=24)

    def test_restored_after_normal_exit(self):
        with drawtest() as t:
            t.wait_text("READY")
            self.assertFalse(t.restored())
            t.key("q")
            self.assertEqual(t.wait_exit(), 0)
            self.assertTrue(t.restored())
            self.assertTrue(t.contains("drawtest ended"))

    def test_restored_after_sigterm(self):
        with drawtest() as t:
            t.wait_text("READY")
            t.signal(signal.SIGTERM)
            self.assertEqual(t.wait_exit(), 0)  # through the exit path
            self.assertTrue(t.restored())
            self.assertTrue(t.contains("drawtest ended"))

    def test_restored_after_a_fatal_signal(self):
        with drawtest() as t:
            t.wait_text("READY")
            t.signal(signal.SIGABRT)
            self.assertEqual(t.wait_exit(), -signal.SIGABRT)
            self.assertTrue(t.restored())

    def test_suspend_and_continue(self):
        with drawtest() as t:
            t.wait_text("READY")
            t.signal(signal.SIGTSTP)
            t.wait(lambda: not t.alternate, what="the main screen while stopped")
            self.assertTrue(t.restored())
            t.signal(signal.SIGCONT)
            t.wait(lambda: t.alternate and t.contains("READY"), what="the screen again")
            t.key("q")
            self.assertEqual(t.wait_exit(), 0)

    def test_shell_runs_in_the_foreground_and_comes_back(self):
        with drawtest(env={"COMSPEC": "/bin/sh", "PS1": "$ "}) as t:
            t.wait_text("READY")
            t.key("s")
            t.wait(lambda: not t.alternate and t.contains("Type EXIT to Return to RAVEL"),
                   what="the banner on the main screen")
            self.assertTrue(t.restored())
            banner_row = next(r for r in range(1, 26) if "Type EXIT" in t.row(r))
            self.assertEqual(t.attr(banner_row, 1), 0xF4)  # red on bright white
            t.type("echo from-the-shell\r")
            def echoed_row():
                return next((r for r in range(banner_row + 1, 26) if t.row(r).startswith("from-the-shell")), None)
            t.wait(lambda: echoed_row() is not None, what="the command's output")
            echoed = echoed_row()
            self.assertEqual(t.cell(echoed, 1)[1:3], ("default", "default"))  # colours reset after the banner
            t.type("exit\r")
            t.wait_text("SHELL 0", row=23)
            self.assertTrue(t.alternate)
            self.assertEqual(t.text(2, 2, 1), "┌")  # repainted whole
            self.assertEqual(t.text(25, 1, 5), "READY")
            t.key("n")
            t.wait_text("SHELL 2", row=23)
            t.key("q")
            self.assertEqual(t.wait_exit(), 0)

    def test_last_message_stays_after_exit(self):
        with term.Terminal([term.program("drawtest"), "message"]) as t:
            self.assertEqual(t.wait_exit(), 1)
            self.assertTrue(t.restored())
            self.assertTrue(t.contains("ERROR Opening Database File: TEST.DBF"))

    def test_refuses_to_run_without_a_terminal(self):
        import subprocess
        done = subprocess.run([term.program("drawtest")], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=20)
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"needs a terminal", done.stderr)


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)

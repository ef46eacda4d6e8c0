"""--help and --version of ravel, create, install and export, each run in a
pseudo-terminal: the usage or the name and version on standard output, exit
code 0, and the terminal's screen never switched, cleared or drawn on. The
version is the one ravel's About box shows."""

import os
import re
import unittest

import dbtools
import term
from test_editor import choose
from test_shell import make_database

PROGRAMS = ["ravel", "create", "install", "export"]


def run(folder, name, option):
    """The program's output in a terminal, its exit code, and whether it
    left the terminal as it found it without writing any control sequence."""
    with term.Terminal([term.program(name), option], cwd=folder) as t:
        code = t.wait_exit()
        untouched = t.restored() and b"\x1b" not in t.raw
        return t.raw.decode("ascii").replace("\r\n", "\n"), code, untouched


class HelpVersionTest(dbtools.FolderTest):
    def test_help_shows_the_usage(self):
        for name in PROGRAMS:
            with self.subTest(name):
                text, code, untouched = run(self.folder, name, "--help")
                self.assertEqual(code, 0, text)
                self.assertTrue(untouched, text)
                self.assertTrue(text.startswith("Usage: %s" % name), text)
                self.assertIn("--version", text)
        self.assertEqual(os.listdir(self.folder), [])

    def test_version_is_the_one_the_about_box_shows(self):
        make_database(self.folder)
        with dbtools.ravel(self.folder) as t:
            choose(t, -2, "Information About RAVEL")
            t.wait_text("RAVEL Ver ", row=9)
            shown = re.search(r"RAVEL Ver (\S+)", t.row(9)).group(1)
            t.key("Enter")
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        for name in PROGRAMS:
            with self.subTest(name):
                text, code, untouched = run(self.folder, name, "--version")
                self.assertEqual((text, code), ("%s %s\n" % (name, shown), 0))
                self.assertTrue(untouched)


if __name__ == "__main__":
    unittest.main()

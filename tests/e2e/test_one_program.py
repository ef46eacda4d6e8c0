"""One program at a time on a database: while ravel has it open, a second
ravel (started beside it, or from its own Quit > System... shell) and
create are refused with a clear message and change nothing; once the first
has ended, both work again."""

import fcntl
import os
import subprocess
import sys
import unittest

import dbtools
import term
from test_editor import MAIN_PROMPT, choose
from test_shell import make_database

IN_USE = "ERROR: CUSTOMER.DBF: 32 File is in use by another program"


class OneProgramTest(dbtools.FolderTest):
    def setUp(self):
        super().setUp()
        make_database(self.folder)

    def files(self):
        return {name: dbtools.read_bytes(os.path.join(self.folder, name))
                for name in sorted(os.listdir(self.folder))}

    def create(self, *args, answers=""):
        return subprocess.run([term.program("create"), *args], cwd=self.folder, input=answers,
                              capture_output=True, text=True, timeout=20)

    def test_a_second_ravel_and_create_are_refused_while_ravel_runs(self):
        with dbtools.ravel(self.folder) as first:
            first.wait_text(MAIN_PROMPT, row=25)
            before = self.files()
            # Another program sees the data file locked.
            with open(os.path.join(self.folder, "CUSTOMER.DBF"), "rb") as f:
                with self.assertRaises(BlockingIOError):
                    fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
            with dbtools.ravel(self.folder) as second:
                self.assertEqual(second.wait_exit(), 1)
                self.assertTrue(second.restored())
                self.assertTrue(second.contains(IN_USE), second.dump())
            done = self.create("customer", "NAME,C,10", "--key", "NAME", answers="y\n")
            self.assertEqual(done.returncode, 1)
            self.assertIn("CUSTOMER.DBF is in use by another program", done.stdout)
            self.assertIn("Nothing was written.", done.stdout)
            self.assertEqual(self.files(), before)
            first.key("F10")
            self.assertEqual(first.wait_exit(), 0)
        # With the first ravel gone, a new one opens the database.
        with dbtools.ravel(self.folder) as again:
            again.wait_text(MAIN_PROMPT, row=25)
            again.key("F10")
            self.assertEqual(again.wait_exit(), 0)

    def test_a_ravel_started_from_the_dos_shell_is_refused(self):
        ravel = term.program("ravel")
        with dbtools.ravel(self.folder, COMSPEC="/bin/sh", PS1="$ ") as t:
            t.wait_text(MAIN_PROMPT, row=25)
            choose(t, -1, "Issue DOS Commands")
            t.wait_text("Type EXIT to Return to RAVEL")
            t.type("%s; echo status $?\r" % ravel)
            t.wait_text("status 1")
            self.assertTrue(t.contains(IN_USE), t.dump())
            t.type("exit\r")
            t.wait_text(MAIN_PROMPT, row=25)
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)


if __name__ == "__main__":
    sys.argv[1:] = []
    unittest.main()

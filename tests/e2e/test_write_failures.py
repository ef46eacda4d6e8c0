"""ravel under a file-size limit (ulimit -f): the writes it cannot make are
reported at the save that meets the limit, the program is not killed by
SIGXFSZ, a failure of the exit procedure ends it with exit code 1 and a
message left on the terminal, and the terminal is given back."""

import os
import resource
import sys
import unittest

import dbtools
import term
from test_editor import MAIN_PROMPT
from test_shell import make_database


def limit_file_size(size):
    """A preexec function: no file of the child may grow past `size` bytes."""
    def apply():
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return apply


class FileSizeLimitTest(dbtools.FolderTest):
    def setUp(self):
        super().setUp()
        make_database(self.folder)
        self.data = os.path.join(self.folder, "CUSTOMER.DBF")
        self.before = dbtools.read_bytes(self.data)

    def add_record(self, t, name):
        t.key("F1")
        t.wait_text(" Add New Record ")
        t.key("Enter")
        t.wait_text("NAME")
        t.type(name)
        t.key("Enter")
        t.settle(0.2)
        t.key("F1")

    def test_a_data_file_that_cannot_grow(self):
        # The data file may not grow by a byte: the new record can reach the
        # disk neither at the Add nor at the exit.
        limit = limit_file_size(len(self.before))
        argv = [term.program("ravel")]
        with term.Terminal(argv, cwd=self.folder, preexec=limit) as t:
            t.wait_text(MAIN_PROMPT, row=25)
            self.add_record(t, "BAKER")
            # Every save is committed at once, so the save meets the limit
            # itself: the form is still open with the typed name; Esc leaves it.
            t.wait_text("ERROR:  29 Write fault", row=25)
            self.assertIn("F1) SAVE Record", t.row(2))
            self.assertIn("BAKER", t.row(5))
            t.key("Esc")
            # Taking the record back is committed too, and its index writes
            # may meet the limit as well: the error line tells.
            t.wait(lambda: "F1) SAVE Record" not in t.row(2)
                   and (MAIN_PROMPT in t.row(25) or "ERROR:  29 Write fault" in t.row(25)),
                   what="the main screen")
            t.key("F10")
            t.settle(0.3)
            if t.proc.poll() is None:
                # Closing the files met the limit: each failure (data file,
                # index) waits on the error line for a key before the screen
                # is cleared.
                failures = 0
                while t.proc.poll() is None and failures < 3:
                    self.assertIn("ERROR:  29 Write fault", t.row(25))
                    t.settle(0.5)
                    self.assertIsNone(t.proc.poll(), "the exit waits for a key")
                    t.key("x")
                    failures += 1
                    t.settle(0.3)
                self.assertEqual(t.wait_exit(), 1)
                # The failures stay on the terminal after the end.
                self.assertIn("ERROR:  29 Write fault", t.row(1))
            else:
                self.assertEqual(t.wait_exit(), 0)
            self.assertTrue(t.restored())
        self.assertEqual(len(dbtools.read_bytes(self.data)), len(self.before))


if __name__ == "__main__":
    sys.argv[1:] = []
    unittest.main()

"""ravel run as an unprivileged user (setpriv to `nobody`) on a database it
may not write: a read-only index, a read-only data file, a read-only
folder. The start names the file that cannot be written (the data file,
for a folder); F8, Add, Modify and Purge are each refused with that line,
Re-Index says when it cannot replace the index, and the data file and the
index are byte for byte as they were. (Root passes every permission check, so the test
drops its rights; it is skipped where it cannot.)"""

import os
import shutil
import subprocess
import tempfile
import unittest

import dbtools
import term
from test_editor import MAIN_PROMPT
from test_shell import make_database

NOBODY = 65534
AS_NOBODY = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]


def may_drop_rights():
    """Why the test cannot run as `nobody`, or None when it can."""
    if os.geteuid() != 0:
        return "not root: cannot drop to nobody"
    if shutil.which("setpriv") is None:
        return "setpriv is not installed"
    done = subprocess.run(AS_NOBODY + [term.program("ravel"), "--version"], capture_output=True, timeout=30)
    if done.returncode != 0:
        return "nobody cannot run the built program: %r" % done.stderr[-200:]
    return None


class UnprivilegedTest(unittest.TestCase):
    def setUp(self):
        why = may_drop_rights()
        if why:
            self.skipTest(why)
        top = tempfile.TemporaryDirectory()
        self.addCleanup(top.cleanup)
        os.chmod(top.name, 0o755)
        self.folder = os.path.join(top.name, "db")
        os.mkdir(self.folder)
        make_database(self.folder)
        for name in os.listdir(self.folder) + [""]:
            os.chown(os.path.join(self.folder, name), NOBODY, NOBODY)
        self.addCleanup(os.chmod, self.folder, 0o755)

    def files(self):
        return {name: dbtools.read_bytes(os.path.join(self.folder, name)) for name in ("CUSTOMER.DBF", "CUSTOMER.NDX")}

    def refused(self, t, keys, line):
        t.key(*keys)
        t.wait_text("ERROR: " + line, row=25)
        t.key("Esc")
        t.wait(lambda: "ERROR" not in t.row(25), what="the line taken away")

    def session(self, start, change, purge, reindex, settings_written=True):
        """Starts ravel as nobody, checks the line at start, tries F8, Add,
        Modify, Purge and Re-Index, and ends with F10."""
        before = self.files()
        with term.Terminal(AS_NOBODY + [term.program("ravel")], cwd=self.folder) as t:
            # The line at start stays until a key; without one, the main prompt.
            t.wait_text(start or MAIN_PROMPT, row=25)
            self.assertIn("ADAMS", t.row(5))
            if change:
                self.refused(t, ["F8"], change)
                self.refused(t, ["F1", "Enter"], change)               # Add New Record
                self.refused(t, ["F1", "Down", "Enter"], change)       # Modify Record
            options = ["F1", "Right", "Right", "Right", "Right"]
            self.refused(t, options + ["Down", "Enter"], purge)        # Purge Records
            if reindex:
                self.refused(t, options + ["Enter"], reindex)          # Re-Index File
            else:
                # Re-Index on the first field builds the index, and changes
                # nothing in the data file.
                t.key(*options, "Enter")
                t.wait_text("Press", row=25)
                t.key("Enter")
                t.wait_text(start or MAIN_PROMPT, row=25, timeout=20)
            t.key("F10")
            if not settings_written:
                # The settings file cannot be written into the folder either:
                # the exit says so, and the program ends with 1.
                t.wait_text("ERROR:  5 Access denied", row=25)
                t.key("Enter")
            self.assertEqual(t.wait_exit(), 0 if settings_written else 1)
        after = self.files()
        self.assertEqual(after["CUSTOMER.DBF"], before["CUSTOMER.DBF"])
        if reindex:
            self.assertEqual(after, before)
        self.assertEqual(sorted(n for n in os.listdir(self.folder) if n.endswith(("$", "#"))), [])

    def test_a_read_only_index(self):
        os.chmod(os.path.join(self.folder, "CUSTOMER.NDX"), 0o444)
        line = "Read-only: CUSTOMER.NDX: the file cannot be written"
        self.session(line, line, line, "Cannot replace CUSTOMER.NDX: the file cannot be written")

    def test_a_read_only_data_file(self):
        os.chmod(os.path.join(self.folder, "CUSTOMER.DBF"), 0o444)
        line = "Read-only: CUSTOMER.DBF: the file cannot be written"
        self.session(line, line, line, None)

    def test_a_read_only_folder(self):
        os.chmod(self.folder, 0o555)
        line = "Read-only: CUSTOMER.DBF: its folder cannot be written"
        self.session(line, line, line, "Cannot replace CUSTOMER.NDX: its folder cannot be written",
                     settings_written=False)


if __name__ == "__main__":
    unittest.main()

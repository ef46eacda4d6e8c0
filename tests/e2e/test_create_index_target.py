"""create --index --output on real files: what the new index may replace.

A symbolic link named as the output stays a link, and the index it leads
to is replaced, keeping its mode (and, for root, its owner and group). A
data file, a memo file, a pipe, a link that leads nowhere and, for a user
without the right, an index someone else owns read-only are never
replaced: one line says why, whatever is answered to "Replace", and the
file is left byte for byte (a pipe is not opened at all, so nothing
hangs). The last case drops to `nobody` with setpriv, or is skipped with
the reason."""

import os
import stat
import subprocess
import tempfile
import unittest

import dbtools
import term
from test_read_only import AS_NOBODY, NOBODY, may_drop_rights
from test_shell import NAMES, make_database


def run_create(folder, output, as_nobody=False):
    """create --index CUSTOMER --key CITY --output `output`, answering y;
    its exit code and what it wrote."""
    command = [term.program("create"), "--index", "CUSTOMER", "--key", "CITY", "--output", output]
    done = subprocess.run((AS_NOBODY if as_nobody else []) + command, cwd=folder, input="y\ny\n",
                          capture_output=True, text=True, timeout=30)
    return done.returncode, done.stdout + done.stderr


class CreateIndexTargetTest(unittest.TestCase):
    def setUp(self):
        top = tempfile.TemporaryDirectory()
        self.addCleanup(top.cleanup)
        os.chmod(top.name, 0o755)
        self.folder = os.path.join(top.name, "db")
        os.mkdir(self.folder)
        make_database(self.folder)
        with open(self.path("CUSTOMER.DBT"), "wb") as memo:
            memo.write(b"\x02" + b"\0" * 511 + b"note\x1a" + b"\0" * 507)

    def path(self, name):
        return os.path.join(self.folder, name)

    def test_a_link_stays_a_link_and_the_index_it_leads_to_is_replaced(self):
        os.mkdir(self.path("data"))
        os.rename(self.path("CUSTOMER.NDX"), self.path("data/city.ndx"))
        os.chmod(self.path("data/city.ndx"), 0o640)
        os.chown(self.path("data/city.ndx"), NOBODY, NOBODY)
        os.symlink("data/city.ndx", self.path("CITY.NDX"))
        code, said = run_create(self.folder, "CITY")
        self.assertEqual(code, 0, said)
        self.assertIn("CITY.NDX exists. Replace (y/n)? ", said)
        self.assertTrue(os.path.islink(self.path("CITY.NDX")))
        index = dbtools.read_index(self.path("data/city.ndx"))
        self.assertEqual(index.expression.strip(), "CITY")
        self.assertEqual(sorted(recno for _, recno in index.entries), list(range(1, len(NAMES) + 1)))
        facts = os.stat(self.path("data/city.ndx"))
        self.assertEqual(stat.S_IMODE(facts.st_mode), 0o640)
        if os.geteuid() == 0:
            self.assertEqual((facts.st_uid, facts.st_gid), (NOBODY, NOBODY))
        # Nothing is left beside the link or beside the index.
        self.assertEqual(sorted(os.listdir(self.path("data"))), ["city.ndx"])
        self.assertEqual(sorted(os.listdir(self.folder)), ["CITY.NDX", "CUSTOMER.DBF", "CUSTOMER.DBT", "data"])

    def test_what_holds_no_index_or_is_no_regular_file_is_refused_with_one_line(self):
        os.mkfifo(self.path("PIPE.NDX"))
        os.symlink("gone/away.ndx", self.path("DANGLING.NDX"))
        cases = [
            ("CUSTOMER.DBF", "CUSTOMER.DBF is a data file: create --index never writes over it."),
            ("CUSTOMER.DBT", "CUSTOMER.DBT holds no index: create --index never writes over it."),
            ("PIPE", "PIPE.NDX is no regular file (a folder, a device, a pipe or a link that leads nowhere): "
                     "create --index leaves it alone."),
            ("DANGLING", "DANGLING.NDX is no regular file (a folder, a device, a pipe or a link that leads "
                         "nowhere): create --index leaves it alone."),
        ]
        before = {name: dbtools.read_bytes(self.path(name)) for name in ("CUSTOMER.DBF", "CUSTOMER.DBT")}
        for output, line in cases:
            with self.subTest(output=output):
                code, said = run_create(self.folder, output)
                self.assertEqual(code, 1)
                self.assertEqual(said, line + "\n")
        for name, data in before.items():
            self.assertEqual(dbtools.read_bytes(self.path(name)), data)
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.path("PIPE.NDX")).st_mode))
        self.assertEqual(os.readlink(self.path("DANGLING.NDX")), "gone/away.ndx")
        self.assertEqual(sorted(os.listdir(self.folder)),
                         ["CUSTOMER.DBF", "CUSTOMER.DBT", "CUSTOMER.NDX", "DANGLING.NDX", "PIPE.NDX"])

    def test_an_index_the_user_may_not_write_is_refused(self):
        why = may_drop_rights()
        if why:
            self.skipTest(why)
        os.chown(self.folder, NOBODY, NOBODY)
        os.chown(self.path("CUSTOMER.DBF"), NOBODY, NOBODY)
        os.chmod(self.path("CUSTOMER.NDX"), 0o444)  # root's, read-only
        index = dbtools.read_bytes(self.path("CUSTOMER.NDX"))
        code, said = run_create(self.folder, "CUSTOMER", as_nobody=True)
        self.assertEqual(code, 1)
        self.assertEqual(said, "CUSTOMER.NDX cannot be written by you: create --index leaves it as it is.\n")
        self.assertEqual(dbtools.read_bytes(self.path("CUSTOMER.NDX")), index)
        self.assertEqual(os.stat(self.path("CUSTOMER.NDX")).st_uid, 0)
        self.assertEqual(sorted(os.listdir(self.folder)), ["CUSTOMER.DBF", "CUSTOMER.DBT", "CUSTOMER.NDX"])


if __name__ == "__main__":
    unittest.main()

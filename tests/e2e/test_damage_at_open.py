"""What the start finds and says, in the real program on real files.

- A data file shorter than its header's record count: row 25 says so, and
  F8 and Purge are refused with that line; the file stays byte for byte.
- An index whose root points back at itself, or outside the file: the
  index notice, as after an interrupted change; Re-Index cures it.
- Temporary files an interrupted Re-Index or Purge left beside a whole
  database: removed, and row 25 says so until the first key; beside a data
  file cut short they stay, and the line names the one holding the records.
The files are written and read with python3-dbf and dbtools, independent of
the program."""

import os
import shutil
import struct
import subprocess
import tempfile
import unittest

import dbtools
import term

NOTICE = "Index File currupt Please Use the Re-Index File Feature"
CLEANED_UP = "Removed the temporary files of an interrupted Re-Index or Purge"
NAMES = ["N%03d" % n for n in range(20)]


class DamageAtOpenTest(unittest.TestCase):
    def setUp(self):
        top = tempfile.TemporaryDirectory()
        self.addCleanup(top.cleanup)
        self.folder = top.name
        dbtools.write_table(self.path("CUSTOMER.DBF"), "NAME C(10)", [(name,) for name in NAMES])
        dbtools.write_index(self.path("CUSTOMER.NDX"), "NAME", [(name, n + 1) for n, name in enumerate(NAMES)])

    def path(self, name):
        return os.path.join(self.folder, name)

    def cut_short(self, records):
        data = dbtools.read_bytes(self.path("CUSTOMER.DBF"))
        _, header_length, record_length = struct.unpack_from("<IHH", data, 4)
        with open(self.path("CUSTOMER.DBF"), "wb") as f:
            f.write(data[:header_length + (len(NAMES) - records) * record_length])

    def test_a_data_file_cut_short_is_told_and_never_changed(self):
        self.cut_short(2)
        before = dbtools.read_bytes(self.path("CUSTOMER.DBF"))
        line = "CUSTOMER.DBF is cut short: 2 of its records missing, changes refused"
        with dbtools.ravel(self.folder) as t:
            t.wait_text(line, row=25, timeout=30)
            t.key("Esc")
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F8")
            t.wait_text("ERROR: " + line, row=25)
            t.key("Esc")
            t.key("F1", "Right", "Right", "Right", "Right")
            t.wait_text(" Purge Records ", row=4)
            t.key("Down", "Enter")
            t.wait_text("ERROR: " + line, row=25)
            t.key("Esc")
            t.wait_text("Press F1 - Menu.", row=25, timeout=30)
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(dbtools.read_bytes(self.path("CUSTOMER.DBF")), before)

    def test_an_index_whose_root_is_damaged_gets_the_notice_and_reindex_cures_it(self):
        names = ["N%03d" % n for n in range(60)]
        dbtools.write_table(self.path("CUSTOMER.DBF"), "NAME C(10)", [(name,) for name in names])
        os.remove(self.path("CUSTOMER.NDX"))
        subprocess.run([term.program("create"), "--index", "CUSTOMER", "--key", "NAME"], cwd=self.folder,
                       check=True, capture_output=True, timeout=30)
        index = bytearray(dbtools.read_bytes(self.path("CUSTOMER.NDX")))
        root = struct.unpack_from("<I", index, 0)[0]
        self.assertNotEqual(struct.unpack_from("<I", index, root * 512 + 4)[0], 0, "an interior root")
        for child in (root, 5000):
            with self.subTest(child=child):
                struct.pack_into("<I", index, root * 512 + 4, child)
                with open(self.path("CUSTOMER.NDX"), "wb") as f:
                    f.write(index)
                with dbtools.ravel(self.folder) as t:
                    t.wait_text(NOTICE, row=25, timeout=30)
                    t.key("Esc")
                    t.key("F1", "Right", "Right", "Right", "Right")
                    t.wait_text(" Re-Index File ", row=3)
                    t.key("Enter")
                    t.wait(lambda: any(t.text(r, 34, 12) == " NAME       " for r in range(5, 24)),
                           what="the field pick list")
                    t.key("Enter")
                    t.wait(lambda: "Press F1 - Menu." in t.row(25) and "ING " not in t.row(3), timeout=30,
                           what="the main screen again")
                    self.assertFalse(t.contains("currupt"), t.dump())
                    t.key("F10")
                    self.assertEqual(t.wait_exit(), 0)
                entries = dbtools.read_index(self.path("CUSTOMER.NDX")).entries
                self.assertEqual([recno for _, recno in entries], list(range(1, len(names) + 1)))

    def test_leftovers_beside_a_whole_database_are_removed_and_told(self):
        for name in ("CUSTOMER.DBF$", "CUSTOMER.NDX$", "CUSTOMER.NDX#"):
            with open(self.path(name), "wb") as f:
                f.write(b"\0" * 4096)
        with dbtools.ravel(self.folder) as t:
            t.wait_text(CLEANED_UP, row=25, timeout=30)
            self.assertEqual(sorted(os.listdir(self.folder)), ["CUSTOMER.DBF", "CUSTOMER.NDX"])
            t.key("Down")
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)

    def test_leftovers_beside_a_data_file_cut_short_stay_and_are_named(self):
        shutil.copy(self.path("CUSTOMER.DBF"), self.path("CUSTOMER.DBF$"))
        self.cut_short(1)
        with dbtools.ravel(self.folder) as t:
            t.wait_text("The records are in CUSTOMER.DBF$, left by an interrupted Purge", row=25, timeout=30)
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(sorted(os.listdir(self.folder)), ["CUSTOMER.DBF", "CUSTOMER.DBF$", "CUSTOMER.NDX", "RAVEL.INI"])


if __name__ == "__main__":
    unittest.main()

"""The browse window and the record commands end to end on the sample
database: select a state with Specific Record, page through the records,
add a record, modify it, mark it deleted and quit; the data file is read
back with dbfread and the index with a small reader of its own, and the two
must agree."""

import os
import shutil
import unittest

import dbfread

import dbtools

ROWS = range(5, 24)


def sample_folder():
    build = os.environ.get("RAVEL_BUILD_DIR", "build")
    folder = os.path.join(build, "sample")
    if not os.path.exists(os.path.join(folder, "CUSTOMER.DBF")):
        raise unittest.SkipTest("no sample database in %s" % folder)
    return folder


def read_records(folder):
    table = dbfread.DBF(os.path.join(folder, "CUSTOMER.DBF"), load=True, char_decode_errors="replace")
    return table


def index_order(records):
    """Record numbers (from 1) in LAST order, equal keys by record number."""
    return sorted(range(1, len(records) + 1), key=lambda n: (records[n - 1]["LAST"].ljust(15), n))


def row_name(record):
    """The first two browse columns of a record: FIRST and LAST, 16 each."""
    return record["FIRST"].ljust(16) + record["LAST"].ljust(16)


class BrowseEndToEndTest(dbtools.FolderTest):
    def setUp(self):
        super().setUp()
        for name in os.listdir(sample_folder()):
            path = os.path.join(sample_folder(), name)
            if os.path.isfile(path):
                shutil.copy(path, self.folder)
        self.records = read_records(self.folder).records

    def shown_names(self, t):
        return [t.text(row, 1, 32) for row in ROWS if t.text(row, 1, 32).strip()]

    def expect_window(self, t, numbers):
        expected = [row_name(self.records[n - 1]) for n in numbers]
        t.wait(lambda: self.shown_names(t) == expected,
               what="the window to show %r, not %r" % (expected[:3], self.shown_names(t)[:3]))

    def specific_record(self, t, field_downs, value):
        t.key("F1", "Right", "Down", "Enter")
        t.wait_text("to select field.", row=25)
        t.key(*(["Down"] * field_downs), "Enter")
        t.wait(lambda: t.text(20, 1, 80).find(" =") >= 0, what="the criteria box")
        t.type(value)
        t.key("Enter")
        t.wait_text("Press F1 - Menu.", row=25)

    def test_select_page_add_modify_delete(self):
        order = index_order(self.records)
        with dbtools.ravel(self.folder) as t:
            t.wait_text("Press F1 - Menu.", row=25)
            self.expect_window(t, order[:19])
            self.assertEqual(t.text(3, 1, 32), "FIRST           LAST            ")
            self.assertEqual(t.attr(5, 1), 0xF0)

            # Page through every record and back to the top.
            t.key("PgDn")
            self.expect_window(t, order[19:38])
            t.key("PgUp")
            self.expect_window(t, order[:19])

            # STATE is the sixth field: the records of New Mexico.
            self.specific_record(t, 5, "NM")
            nm = [n for n in order if self.records[n - 1]["STATE"] == "NM"]
            self.assertGreater(len(nm), 1)
            self.expect_window(t, nm)
            for _ in nm[1:]:
                t.key("Down")
            t.wait(lambda: t.attr(4 + len(nm), 1) == 0xF0, what="the last match highlighted")
            t.key("Down")  # no more: the cursor stays
            t.key("PgDn")
            self.expect_window(t, nm)

            # Add: FIRST and LAST typed, the rest blank.
            t.key("F1", "Enter")
            t.wait_text("F1) SAVE Record", row=2)
            t.type("Zed")
            t.key("Down")
            t.type("Zulu")
            t.key("F1")
            t.wait_text("Press F1 - Menu.", row=25)

            # Select the new record and modify its city (the fifth field).
            self.specific_record(t, 1, "Zulu")
            t.wait(lambda: t.text(5, 1, 32) == "Zed".ljust(16) + "Zulu".ljust(16), what="the new record")
            t.key("F1", "Down", "Enter")
            t.wait_text("F1) SAVE Record", row=2)
            t.key("Down", "Down", "Down", "Down")
            t.type("Nowhere")
            t.key("F1")
            t.wait_text("Press F1 - Menu.", row=25)

            # Mark it deleted.
            t.key("F8")
            t.wait_text("DELETED", row=25)
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)

        table = read_records(self.folder)
        self.assertEqual(len(table.records), len(self.records))
        self.assertEqual(len(table.deleted), 1)
        added = table.deleted[0]
        self.assertEqual((added["FIRST"], added["LAST"], added["CITY"]), ("Zed", "Zulu", "Nowhere"))

        everything = list(self.records) + [added]
        entries = dbtools.read_index(os.path.join(self.folder, "CUSTOMER.NDX")).entries
        self.assertEqual(len(entries), len(everything))
        self.assertEqual(sorted(n for _, n in entries), list(range(1, len(everything) + 1)))
        self.assertEqual([k for k, _ in entries], sorted(k for k, _ in entries))
        for key, recno in entries:
            self.assertEqual(key.rstrip(), everything[recno - 1]["LAST"], recno)


if __name__ == "__main__":
    unittest.main()

"""Re-Index File and Purge Records end to end: ravel runs in a pseudo-terminal
on a database written by python3-dbf; afterwards the data file is read with
python3-dbfread and the index with the small reader below, both independent
of the program."""

import os
import sys
import unittest

import dbfread

import dbtools

PEOPLE = [("MILLER", "SPRINGFIELD"), ("ADAMS", "BOSTON"), ("JONES", "AUSTIN"), ("BAKER", "DENVER"),
          ("ZIMMER", "ALBANY"), ("CLARK", "CHICAGO"), ("EVANS", "BOSTON"), ("YOUNG", "ATLANTA")]


def make_database(folder, index_expression="NAME", deleted=()):
    dbtools.write_table(os.path.join(folder, "CUSTOMER.DBF"), "NAME C(10); CITY C(12); AMOUNT N(7,2)",
                        [(name, city, 10.5 * (n + 1)) for n, (name, city) in enumerate(PEOPLE)], deleted)
    keys = [(name, n + 1) for n, (name, _) in enumerate(PEOPLE)]
    dbtools.write_index(os.path.join(folder, "CUSTOMER.NDX"), index_expression, keys)


def open_options(t):
    t.key("F1", "Right", "Right", "Right", "Right")
    t.wait_text(" Re-Index File ", row=3)


class MaintenanceTest(dbtools.FolderTest):
    def path(self, name):
        return os.path.join(self.folder, name)

    def test_reindex_builds_the_index_on_the_picked_field(self):
        make_database(self.folder)
        with dbtools.ravel(self.folder) as t:
            t.wait_text("Press F1 - Menu.", row=25)
            open_options(t)
            t.key("Enter")
            # The field pick list: the second entry is CITY.
            t.wait(lambda: any(t.text(r, 34, 12) == " CITY       " for r in range(5, 24)),
                   what="the field pick list")
            t.key("Down", "Enter")
            t.wait(lambda: "INDEXING FILE" not in t.row(3) and "Press F1 - Menu." in t.row(25),
                   what="the main screen again")
            t.wait(lambda: t.text(5, 1, 8).strip() != "", what="the browse window")
            by_city = sorted(range(len(PEOPLE)), key=lambda n: (PEOPLE[n][1], n))
            t.wait(lambda: t.row(5).split()[:2] == list(PEOPLE[by_city[0]]), what="browse in city order")
            for row, n in enumerate(by_city, start=5):
                self.assertEqual(t.row(row).split()[:2], list(PEOPLE[n]), t.dump())
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        index = dbtools.read_index(self.path("CUSTOMER.NDX"))
        self.assertEqual(index.expression, " CITY       ")
        self.assertEqual((index.key_length, index.key_type), (12, 0))
        records = list(dbfread.DBF(self.path("CUSTOMER.DBF")))
        self.assertEqual(sorted(recno for _, recno in index.entries), list(range(1, len(PEOPLE) + 1)))
        self.assertEqual([key for key, _ in index.entries], sorted(key for key, _ in index.entries))
        for key, recno in index.entries:
            self.assertEqual(key, records[recno - 1]["CITY"].ljust(12))

    def test_purge_removes_the_marked_records(self):
        make_database(self.folder, deleted=(2, 5))
        with dbtools.ravel(self.folder) as t:
            t.wait_text("Press F1 - Menu.", row=25)
            open_options(t)
            t.key("Down", "Enter")
            t.wait(lambda: "PURGING RECORDS" not in t.row(3) and "Press F1 - Menu." in t.row(25),
                   what="the main screen again")
            t.wait(lambda: t.text(5, 1, 8).strip() != "", what="the browse window")
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        kept = [p for n, p in enumerate(PEOPLE, start=1) if n not in (2, 5)]
        amounts = [10.5 * n for n in range(1, len(PEOPLE) + 1) if n not in (2, 5)]
        table = dbfread.DBF(self.path("CUSTOMER.DBF"), load=True)
        self.assertEqual(table.header.numrecords, len(kept))
        self.assertEqual(len(table.deleted), 0)
        self.assertEqual([(r["NAME"], r["CITY"]) for r in table.records], kept)
        self.assertEqual([r["AMOUNT"] for r in table.records], amounts)
        size = os.path.getsize(self.path("CUSTOMER.DBF"))
        self.assertEqual(size, table.header.headerlen + len(kept) * table.header.recordlen + 1)
        index = dbtools.read_index(self.path("CUSTOMER.NDX"))
        self.assertEqual(index.expression, "NAME")
        self.assertEqual(sorted(recno for _, recno in index.entries), list(range(1, len(kept) + 1)))
        for key, recno in index.entries:
            self.assertEqual(key.rstrip(), kept[recno - 1][0])

    def test_index_that_does_not_fit_then_cured_by_reindex(self):
        make_database(self.folder, index_expression="PHONE", deleted=(3,))
        with dbtools.ravel(self.folder) as t:
            # The notice stays until a key: F1 both takes it away and opens the menu.
            t.wait_text("Index File currupt Please Use the Re-Index File Feature", row=25)
            open_options(t)
            t.key("Down", "Enter")
            t.wait_text("Index expression does not match file structure.", row=25)
            self.assertEqual(t.attr(25, 1), 0x1F)
            t.key("x")
            # The emptied index still does not fit: the open says so again.
            t.wait_text("Index File currupt Please Use the Re-Index File Feature", row=25)
            open_options(t)
            t.key("Enter")
            t.wait(lambda: any(t.text(r, 34, 12) == " NAME       " for r in range(5, 24)),
                   what="the field pick list")
            t.key("Enter")
            t.wait(lambda: "INDEXING FILE" not in t.row(3) and "Press F1 - Menu." in t.row(25),
                   what="the main screen again")
            self.assertFalse(t.contains("currupt"))
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        table = dbfread.DBF(self.path("CUSTOMER.DBF"), load=True)
        self.assertEqual(table.header.numrecords, len(PEOPLE) - 1)
        index = dbtools.read_index(self.path("CUSTOMER.NDX"))
        self.assertEqual(index.expression, " NAME       ")
        names = [r["NAME"] for r in table.records]
        self.assertEqual([key.rstrip() for key, _ in index.entries], sorted(names))


if __name__ == "__main__":
    sys.argv[1:] = []
    unittest.main()

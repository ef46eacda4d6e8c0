"""Re-Index File and Purge Records end to end: ravel runs in a pseudo-terminal
on a database written by python3-dbf; afterwards the data file is read with
python3-dbfread and the index with the small reader below, both independent
of the program."""

import os
import struct
import sys
import tempfile
import unittest

import dbf
import dbfread

import term

PEOPLE = [("MILLER", "SPRINGFIELD"), ("ADAMS", "BOSTON"), ("JONES", "AUSTIN"), ("BAKER", "DENVER"),
          ("ZIMMER", "ALBANY"), ("CLARK", "CHICAGO"), ("EVANS", "BOSTON"), ("YOUNG", "ATLANTA")]


def write_index(path, expression, keys):
    """A dBASE III index of character keys in one leaf: (key, recno) pairs."""
    key_length = max(len(k) for k, _ in keys)
    entry_size = (key_length + 8 + 3) // 4 * 4
    header = struct.pack("<IIIHHHHH", 1, 2, 0, key_length, 509 // entry_size, 0, entry_size, 0)
    header += b"\x00\x00" + expression.encode("ascii") + b"\x00"
    node = struct.pack("<I", len(keys))
    for key, recno in sorted(keys):
        entry = struct.pack("<II", 0, recno) + key.ljust(key_length).encode("ascii")
        node += entry.ljust(entry_size, b"\x00")
    with open(path, "wb") as f:
        f.write(header.ljust(512, b"\x00") + node.ljust(512, b"\x00"))


def read_index(path):
    """Expression, key length and the (key, recno) entries in tree order."""
    with open(path, "rb") as f:
        data = f.read()
    root, _next_free, _, key_length, _per_node, key_type, entry_size = struct.unpack_from("<IIIHHHH", data, 0)
    expression = data[24:data.index(b"\x00", 24)].decode("ascii")
    entries = []

    def visit(block):
        node = data[block * 512:(block + 1) * 512]
        count = node[0]
        if struct.unpack_from("<I", node, 4)[0] == 0:  # a leaf
            for i in range(count):
                at = 4 + i * entry_size
                recno = struct.unpack_from("<I", node, at + 4)[0]
                entries.append((node[at + 8:at + 8 + key_length].decode("ascii"), recno))
            return
        for i in range(count + 1):  # keyed entries, then the rightmost child
            visit(struct.unpack_from("<I", node, 4 + i * entry_size)[0])

    visit(root)
    return expression, key_length, key_type, entries


def make_database(folder, index_expression="NAME", deleted=()):
    path = os.path.join(folder, "CUSTOMER.DBF")
    table = dbf.Table(path, "NAME C(10); CITY C(12); AMOUNT N(7,2)", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    for n, (name, city) in enumerate(PEOPLE):
        table.append((name, city, 10.5 * (n + 1)))
    for n in deleted:
        dbf.delete(table[n - 1])
    table.close()
    keys = [(name, n + 1) for n, (name, _) in enumerate(PEOPLE)]
    write_index(os.path.join(folder, "CUSTOMER.NDX"), index_expression, keys)


def ravel(folder):
    return term.Terminal([term.program("ravel")], cwd=folder)


def open_options(t):
    t.key("F1", "Right", "Right", "Right", "Right")
    t.wait_text(" Re-Index File ", row=3)


class MaintenanceTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.folder = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.folder, name)

    def test_reindex_builds_the_index_on_the_picked_field(self):
        make_database(self.folder)
        with ravel(self.folder) as t:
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
        expression, key_length, key_type, entries = read_index(self.path("CUSTOMER.NDX"))
        self.assertEqual(expression, " CITY       ")
        self.assertEqual((key_length, key_type), (12, 0))
        records = list(dbfread.DBF(self.path("CUSTOMER.DBF")))
        self.assertEqual(sorted(recno for _, recno in entries), list(range(1, len(PEOPLE) + 1)))
        self.assertEqual([key for key, _ in entries], sorted(key for key, _ in entries))
        for key, recno in entries:
            self.assertEqual(key, records[recno - 1]["CITY"].ljust(12))

    def test_purge_removes_the_marked_records(self):
        make_database(self.folder, deleted=(2, 5))
        with ravel(self.folder) as t:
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
        expression, _, _, entries = read_index(self.path("CUSTOMER.NDX"))
        self.assertEqual(expression, "NAME")
        self.assertEqual(sorted(recno for _, recno in entries), list(range(1, len(kept) + 1)))
        for key, recno in entries:
            self.assertEqual(key.rstrip(), kept[recno - 1][0])

    def test_index_that_does_not_fit_then_cured_by_reindex(self):
        make_database(self.folder, index_expression="PHONE", deleted=(3,))
        with ravel(self.folder) as t:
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
        expression, _, _, entries = read_index(self.path("CUSTOMER.NDX"))
        self.assertEqual(expression, " NAME       ")
        names = [r["NAME"] for r in table.records]
        self.assertEqual([key.rstrip() for key, _ in entries], sorted(names))


if __name__ == "__main__":
    sys.argv[1:] = []
    unittest.main()

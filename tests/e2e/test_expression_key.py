"""A database whose index key is an expression over its fields: ravel opens
it, lists the records in the order of UPPER(CITY)+NAME, and keeps the index
in step when a record is added. The data file is written by python3-dbf and
read back by python3-dbfread; the index is written and read by the small
helpers below, independent of the program."""

import os
import struct
import sys
import tempfile
import unittest

import dbf
import dbfread

import term

# Mixed case on purpose: in byte order "boston" would sort after "Denver",
# under UPPER it sorts with "BOSTON".
PEOPLE = [("Miller", "Springfield"), ("Adams", "boston"), ("Jones", "Austin"), ("Baker", "denver"),
          ("Zimmer", "Albany"), ("Clark", "BOSTON"), ("Evans", "Boston"), ("Young", "atlanta")]
EXPRESSION = "UPPER(CITY)+NAME"
NAME_WIDTH = 10
CITY_WIDTH = 12


def key_of(name, city):
    return city.upper().ljust(CITY_WIDTH) + name.ljust(NAME_WIDTH)


def write_index(path, expression, keys):
    """A dBASE III index of character keys in one leaf: (key, recno) pairs."""
    key_length = NAME_WIDTH + CITY_WIDTH
    entry_size = (key_length + 8 + 3) // 4 * 4
    header = struct.pack("<IIIHHHHH", 1, 2, 0, key_length, 509 // entry_size, 0, entry_size, 0)
    header += b"\x00\x00" + expression.encode("ascii") + b"\x00"
    node = struct.pack("<I", len(keys))
    for key, recno in sorted(keys):
        entry = struct.pack("<II", 0, recno) + key.encode("ascii")
        node += entry.ljust(entry_size, b"\x00")
    with open(path, "wb") as f:
        f.write(header.ljust(512, b"\x00") + node.ljust(512, b"\x00"))


def read_index(path):
    """The expression and the (key, recno) entries in tree order."""
    with open(path, "rb") as f:
        data = f.read()
    root, _next_free, _, key_length, _per_node, _key_type, entry_size = struct.unpack_from("<IIIHHHH", data, 0)
    expression = data[24:data.index(b"\x00", 24)].decode("ascii")
    entries = []

    def visit(block):
        node = data[block * 512:(block + 1) * 512]
        count = node[0]
        leaf = struct.unpack_from("<I", node, 4)[0] == 0
        for i in range(count if leaf else count + 1):
            at = 4 + i * entry_size
            if leaf:
                recno = struct.unpack_from("<I", node, at + 4)[0]
                entries.append((node[at + 8:at + 8 + key_length].decode("ascii"), recno))
            else:
                visit(struct.unpack_from("<I", node, at)[0])

    visit(root)
    return expression, entries


class ExpressionKeyTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.folder = self.dir.name
        table = dbf.Table(os.path.join(self.folder, "CUSTOMER.DBF"),
                          "NAME C(%d); CITY C(%d)" % (NAME_WIDTH, CITY_WIDTH), dbf_type="db3")
        table.open(dbf.READ_WRITE)
        for person in PEOPLE:
            table.append(person)
        table.close()
        keys = [(key_of(*person), n) for n, person in enumerate(PEOPLE, start=1)]
        write_index(os.path.join(self.folder, "CUSTOMER.NDX"), EXPRESSION, keys)

    def tearDown(self):
        self.dir.cleanup()

    def expect_rows(self, t, people):
        rows = [list(person) for person in people] + [[]]
        t.wait(lambda: [t.row(r).split()[:2] for r in range(5, 6 + len(people))] == rows,
               what="the browse window in key order")

    def test_opens_lists_in_key_order_and_keeps_the_index_in_step(self):
        by_key = sorted(PEOPLE, key=lambda person: key_of(*person))
        added = ("Abbot", "austin")
        with term.Terminal([term.program("ravel")], cwd=self.folder) as t:
            t.wait_text("Press F1 - Menu.", row=25)
            self.assertFalse(t.contains("currupt"), t.dump())
            self.assertFalse(t.contains("ERROR"), t.dump())
            self.expect_rows(t, by_key)

            # Add a record: its key is computed by the compiled expression.
            t.key("F1", "Enter")
            t.wait_text("F1) SAVE Record", row=2)
            t.type(added[0])
            t.key("Down")
            t.type(added[1])
            t.key("F1")
            t.wait_text("Press F1 - Menu.", row=25)
            # The browse window shows the new record once it is filled again.
            t.key("F1", "Right")
            t.wait_text("All Records", row=3)
            t.key("Enter")
            self.expect_rows(t, sorted(PEOPLE + [added], key=lambda person: key_of(*person)))
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)

        records = list(dbfread.DBF(os.path.join(self.folder, "CUSTOMER.DBF")))
        self.assertEqual([(r["NAME"], r["CITY"]) for r in records], PEOPLE + [added])
        expression, entries = read_index(os.path.join(self.folder, "CUSTOMER.NDX"))
        self.assertEqual(expression, EXPRESSION)
        self.assertEqual(sorted(recno for _, recno in entries), list(range(1, len(records) + 1)))
        self.assertEqual([key for key, _ in entries], sorted(key for key, _ in entries))
        for key, recno in entries:
            record = records[recno - 1]
            self.assertEqual(key, key_of(record["NAME"], record["CITY"]), recno)


if __name__ == "__main__":
    sys.argv[1:] = []
    unittest.main()

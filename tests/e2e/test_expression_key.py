"""A database whose index key is an expression over its fields: ravel opens
it, lists the records in the order of UPPER(CITY)+NAME, and keeps the index
in step when a record is added. The data file is written by python3-dbf and
read back by python3-dbfread; the index is written and read by the small
helpers below, independent of the program."""

import os
import sys
import unittest

import dbfread

import dbtools

# Mixed case on purpose: in byte order "boston" would sort after "Denver",
# under UPPER it sorts with "BOSTON".
PEOPLE = [("Miller", "Springfield"), ("Adams", "boston"), ("Jones", "Austin"), ("Baker", "denver"),
          ("Zimmer", "Albany"), ("Clark", "BOSTON"), ("Evans", "Boston"), ("Young", "atlanta")]
EXPRESSION = "UPPER(CITY)+NAME"
NAME_WIDTH = 10
CITY_WIDTH = 12


def key_of(name, city):
    return city.upper().ljust(CITY_WIDTH) + name.ljust(NAME_WIDTH)


class ExpressionKeyTest(dbtools.FolderTest):
    def setUp(self):
        super().setUp()
        dbtools.write_table(os.path.join(self.folder, "CUSTOMER.DBF"),
                            "NAME C(%d); CITY C(%d)" % (NAME_WIDTH, CITY_WIDTH), PEOPLE)
        # Every key is NAME_WIDTH + CITY_WIDTH long.
        keys = [(key_of(*person), n) for n, person in enumerate(PEOPLE, start=1)]
        dbtools.write_index(os.path.join(self.folder, "CUSTOMER.NDX"), EXPRESSION, keys)

    def expect_rows(self, t, people):
        rows = [list(person) for person in people] + [[]]
        t.wait(lambda: [t.row(r).split()[:2] for r in range(5, 6 + len(people))] == rows,
               what="the browse window in key order")

    def test_opens_lists_in_key_order_and_keeps_the_index_in_step(self):
        by_key = sorted(PEOPLE, key=lambda person: key_of(*person))
        added = ("Abbot", "austin")
        with dbtools.ravel(self.folder) as t:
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
        index = dbtools.read_index(os.path.join(self.folder, "CUSTOMER.NDX"))
        self.assertEqual(index.expression, EXPRESSION)
        self.assertEqual(sorted(recno for _, recno in index.entries), list(range(1, len(records) + 1)))
        self.assertEqual([key for key, _ in index.entries], sorted(key for key, _ in index.entries))
        for key, recno in index.entries:
            record = records[recno - 1]
            self.assertEqual(key, key_of(record["NAME"], record["CITY"]), recno)


if __name__ == "__main__":
    sys.argv[1:] = []
    unittest.main()

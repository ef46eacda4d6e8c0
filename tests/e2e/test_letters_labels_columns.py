"""Mailing labels and the column report end to end: ravel in a
pseudo-terminal on a small address database (python3-dbf, indexed on LAST)
with RAVEL_PRINTER naming a file and RAVEL.INI setting a left margin of 3,
two columns of width 12 and spacing 2. Print > Mailing List/Labels prints
the built-in three-line address of every customer in index order, or the
merged lines of CUSTOMER.LBL when it exists, each label followed by three
empty lines, and Print > Mailing Label... the label of the highlighted
customer; Print > Record(s) Columns prints the body of CUSTOMER.COL two
records across under its dated header line and above its trailer; without
a column file it prints nothing at all."""

import datetime
import os
import sys
import unittest

import dbtools

MARGIN = 3

CUSTOMERS = [
    ("JOHN", "SMITH", "ACME", "12 MAIN ST", "BOSTON", "MA", "02101"),
    ("MARY", "ADAMS", "", "5 PARK RD", "SALEM", "MA", "01970"),
    ("PAUL", "JONES", "GLOBEX", "7 HILL ST", "LYNN", "MA", "01901"),
]
BY_LAST = sorted(CUSTOMERS, key=lambda c: c[1])


def make_database(folder):
    dbtools.write_table(os.path.join(folder, "CUSTOMER.DBF"),
                        "FIRST C(10); LAST C(10); COMPANY C(8); ADDRESS C(12); CITY C(8); STATE C(2); ZIP C(5)",
                        CUSTOMERS)
    dbtools.write_index(os.path.join(folder, "CUSTOMER.NDX"), "LAST",
                        [(c[1].ljust(10), n + 1) for n, c in enumerate(CUSTOMERS)])
    # Two columns of 12 with spacing 2, word wrap off.
    dbtools.write_settings(folder, columns=2, column_width=12, spacing=2, margin=MARGIN)


class LabelsAndColumnsTest(dbtools.FolderTest):
    def setUp(self):
        super().setUp()
        make_database(self.folder)
        self.output = os.path.join(self.folder, "printed.prn")

    def write(self, name, lines):
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(b"".join(line + b"\xff\r\n" for line in lines))

    def print_menu_item(self, downs, item_text, done):
        """Runs item `downs` + 1 of the Print menu and waits for `done`."""
        with dbtools.ravel(self.folder, RAVEL_PRINTER=self.output) as t:
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F1", "Right", "Right")
            t.wait_text("Selected Record(s)", row=3)
            t.key(*(["Down"] * downs))
            t.wait(lambda: t.text(3 + downs, 21, len(item_text)) == item_text
                   and t.attr(3 + downs, 21) == 0x4F, what="%r highlighted" % item_text)
            t.key("Enter")
            t.wait(done, timeout=20, what="the printout")
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        return dbtools.read_bytes(self.output)

    def test_mailing_list_with_the_built_in_layout(self):
        expected = b""
        for first, last, _company, address, city, state, zip_code in BY_LAST:
            expected += b" " * MARGIN + ("%s %s" % (first, last)).encode() + b"\r\n"
            expected += b" " * MARGIN + address.ljust(12).encode() + b"\r\n"
            expected += b" " * MARGIN + ("%s, %s %s" % (city, state, zip_code)).encode() + b"\r\n"
            expected += b"\r\n\r\n\r\n"
        printed = self.print_menu_item(2, " Mailing List/Labels ", lambda: len(dbtools.read_bytes(self.output)) >= len(expected))
        self.assertEqual(printed, expected)

    def test_mailing_list_from_the_label_file(self):
        self.write("CUSTOMER.LBL", [b"*#first#* *#LAST#*", b"*#COMPANY#*", b"*#ADDRESS#*",
                                    b"*#CITY#* *#STATE#*  *#ZIP#*"])
        expected = b""
        for first, last, company, address, city, state, zip_code in BY_LAST:
            for line in ("%s %s" % (first, last), company, address, "%s %s  %s" % (city, state, zip_code)):
                expected += b" " * MARGIN + line.encode() + b"\xff\r\n"
            expected += b"\r\n\r\n\r\n"
        printed = self.print_menu_item(2, " Mailing List/Labels ", lambda: len(dbtools.read_bytes(self.output)) >= len(expected))
        self.assertEqual(printed, expected)

    def test_mailing_label_of_the_highlighted_customer(self):
        first, last, _company, address, city, state, zip_code = BY_LAST[0]
        expected = (b" " * MARGIN + ("%s %s" % (first, last)).encode() + b"\r\n" +
                    b" " * MARGIN + address.ljust(12).encode() + b"\r\n" +
                    b" " * MARGIN + ("%s, %s %s" % (city, state, zip_code)).encode() + b"\r\n")
        printed = self.print_menu_item(3, " Mailing Label...    ", lambda: len(dbtools.read_bytes(self.output)) >= len(expected))
        self.assertEqual(printed, expected)

    def test_column_report_two_across(self):
        self.write("CUSTOMER.COL", [b"Customers of *#@DATE#*", b"*#FIRST#* *#LAST#*", b"*#ZIP#* *#CITY#*",
                                    b"--- end ---"])
        before = datetime.date.today()
        printed = self.print_menu_item(1, " Record(s) Columns   ", lambda: b"--- end ---" in dbtools.read_bytes(self.output))
        after = datetime.date.today()

        def body(customer):
            first, last, _company, _address, city, _state, zip_code = customer
            return ["%s %s" % (first, last), "%s %s" % (zip_code, city)]

        def row(customers):
            out = b""
            for line in range(2):
                out += b" " * MARGIN
                for customer in customers:
                    out += body(customer)[line][:12].ljust(12).encode() + b"  "
                out += b"\r\n"
            return out + b"\r\n"

        def expected(day):
            return (b" " * MARGIN + b"Customers of " + dbtools.long_date(day).encode() + b"\xff\r\n" + row(BY_LAST[:2]) +
                    row(BY_LAST[2:]) + b"--- end ---\xff\r\n")

        self.assertIn(printed, {expected(before), expected(after)})

    def test_column_report_without_a_column_file_prints_nothing(self):
        printed = self.print_menu_item(1, " Record(s) Columns   ", lambda: True)
        self.assertEqual(printed, b"")
        self.assertFalse(os.path.exists(self.output))


if __name__ == "__main__":
    sys.argv[1:] = []
    unittest.main()

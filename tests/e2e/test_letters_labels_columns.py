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
import struct
import sys
import tempfile
import unittest

import dbf

import term

MARGIN = 3
MONTHS = ["January", "Febuary", "March", "April", "May", "June", "July", "August", "September",
          "October", "November", "December"]

CUSTOMERS = [
    ("JOHN", "SMITH", "ACME", "12 MAIN ST", "BOSTON", "MA", "02101"),
    ("MARY", "ADAMS", "", "5 PARK RD", "SALEM", "MA", "01970"),
    ("PAUL", "JONES", "GLOBEX", "7 HILL ST", "LYNN", "MA", "01901"),
]
BY_LAST = sorted(CUSTOMERS, key=lambda c: c[1])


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


def make_database(folder):
    table = dbf.Table(os.path.join(folder, "CUSTOMER.DBF"),
                      "FIRST C(10); LAST C(10); COMPANY C(8); ADDRESS C(12); CITY C(8); STATE C(2); ZIP C(5)",
                      dbf_type="db3")
    table.open(dbf.READ_WRITE)
    for customer in CUSTOMERS:
        table.append(customer)
    table.close()
    write_index(os.path.join(folder, "CUSTOMER.NDX"), "LAST",
                [(c[1].ljust(10), n + 1) for n, c in enumerate(CUSTOMERS)])
    # Reserved words, printer width 80, two columns of 12 with spacing 2,
    # word wrap off, left margin 3.
    with open(os.path.join(folder, "RAVEL.INI"), "wb") as f:
        f.write(struct.pack("<4h6h", 0, 0, 0, 0, 80, 2, 12, 2, 0, MARGIN))


def read(path):
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as f:
        return f.read()


def long_date(day):
    return ("%s %d, %d" % (MONTHS[day.month - 1], day.day, day.year)).encode()


class LabelsAndColumnsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.folder = self.dir.name
        make_database(self.folder)
        self.output = os.path.join(self.folder, "printed.prn")

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, lines):
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(b"".join(line + b"\xff\r\n" for line in lines))

    def print_menu_item(self, downs, item_text, done):
        """Runs item `downs` + 1 of the Print menu and waits for `done`."""
        with term.Terminal([term.program("ravel")], cwd=self.folder,
                           env={"RAVEL_PRINTER": self.output}) as t:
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
        return read(self.output)

    def test_mailing_list_with_the_built_in_layout(self):
        expected = b""
        for first, last, _company, address, city, state, zip_code in BY_LAST:
            expected += b" " * MARGIN + ("%s %s" % (first, last)).encode() + b"\r\n"
            expected += b" " * MARGIN + address.ljust(12).encode() + b"\r\n"
            expected += b" " * MARGIN + ("%s, %s %s" % (city, state, zip_code)).encode() + b"\r\n"
            expected += b"\r\n\r\n\r\n"
        printed = self.print_menu_item(2, " Mailing List/Labels ", lambda: len(read(self.output)) >= len(expected))
        self.assertEqual(printed, expected)

    def test_mailing_list_from_the_label_file(self):
        self.write("CUSTOMER.LBL", [b"*#first#* *#LAST#*", b"*#COMPANY#*", b"*#ADDRESS#*",
                                    b"*#CITY#* *#STATE#*  *#ZIP#*"])
        expected = b""
        for first, last, company, address, city, state, zip_code in BY_LAST:
            for line in ("%s %s" % (first, last), company, address, "%s %s  %s" % (city, state, zip_code)):
                expected += b" " * MARGIN + line.encode() + b"\xff\r\n"
            expected += b"\r\n\r\n\r\n"
        printed = self.print_menu_item(2, " Mailing List/Labels ", lambda: len(read(self.output)) >= len(expected))
        self.assertEqual(printed, expected)

    def test_mailing_label_of_the_highlighted_customer(self):
        first, last, _company, address, city, state, zip_code = BY_LAST[0]
        expected = (b" " * MARGIN + ("%s %s" % (first, last)).encode() + b"\r\n" +
                    b" " * MARGIN + address.ljust(12).encode() + b"\r\n" +
                    b" " * MARGIN + ("%s, %s %s" % (city, state, zip_code)).encode() + b"\r\n")
        printed = self.print_menu_item(3, " Mailing Label...    ", lambda: len(read(self.output)) >= len(expected))
        self.assertEqual(printed, expected)

    def test_column_report_two_across(self):
        self.write("CUSTOMER.COL", [b"Customers of *#@DATE#*", b"*#FIRST#* *#LAST#*", b"*#ZIP#* *#CITY#*",
                                    b"--- end ---"])
        before = datetime.date.today()
        printed = self.print_menu_item(1, " Record(s) Columns   ", lambda: b"--- end ---" in read(self.output))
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
            return (b" " * MARGIN + b"Customers of " + long_date(day) + b"\xff\r\n" + row(BY_LAST[:2]) +
                    row(BY_LAST[2:]) + b"--- end ---\xff\r\n")

        self.assertIn(printed, {expected(before), expected(after)})

    def test_column_report_without_a_column_file_prints_nothing(self):
        printed = self.print_menu_item(1, " Record(s) Columns   ", lambda: True)
        self.assertEqual(printed, b"")
        self.assertFalse(os.path.exists(self.output))


if __name__ == "__main__":
    sys.argv[1:] = []
    unittest.main()

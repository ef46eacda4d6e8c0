"""Form letters end to end: ravel in a pseudo-terminal on a small customer
database (written by python3-dbf, indexed on LAST) with RAVEL_PRINTER naming
a file. The letter chooser (Letters > Current Letter) lists the *.LTR files
and takes SALES.LTR; Letters > Letter(s) Selected Records must then leave one
letter per customer, in index order, in the printer's file -- for every
customer, and for those of one city picked with Select > Specific Record: field codes, a
date field through the engine's DATE function, today's date, the left
margin of RAVEL.INI, the line cut (80 - 5 - 2 = 73 characters) and a form
feed after each letter. Without any *.LTR file the chooser shows its SORRY
box, and Letter Current Record without a current letter prints nothing."""

import calendar
import datetime
import os
import sys
import unittest

import dbtools

MARK = b"\xff"
MARGIN = 5
WIDTH = 80

CUSTOMERS = [
    ("ANN", "MILLER", "BOSTON", datetime.date(1989, 1, 5)),
    ("BOB", "ADAMS", "SALEM", datetime.date(1970, 7, 4)),
    ("CY", "JONES", "BOSTON", datetime.date(1995, 12, 31)),
    ("DI", "BAKER", "BOSTON", datetime.date(1980, 2, 29)),
    ("ED", "YOUNG", "LYNN", datetime.date(1985, 3, 1)),
]

LETTER = [
    b"*#@DATE#*",
    b"",
    b"Dear *#first#* *#LAST#*,",
    b"you were born on *#@DATE1(BORN)#*in *#CITY#*.",
    b"x" * 100,
    b"Regards",
]


def make_database(folder):
    dbtools.write_table(os.path.join(folder, "CUSTOMER.DBF"), "FIRST C(10); LAST C(10); CITY C(10); BORN D",
                        CUSTOMERS)
    dbtools.write_index(os.path.join(folder, "CUSTOMER.NDX"), "LAST",
                        [(last.ljust(10), n + 1) for n, (_, last, _, _) in enumerate(CUSTOMERS)])
    dbtools.write_settings(folder, width=WIDTH, margin=MARGIN)


def engine_date(day):
    """A date as the engine's DATE function writes it, February spelled properly."""
    return "%s %d, %d" % (calendar.month_name[day.month], day.day, day.year)


def expected_letters(today, city=None):
    """The letters of the customers of `city` (all when None) by LAST."""
    out = b""
    for first, last, town, born in sorted((c for c in CUSTOMERS if city in (None, c[2])), key=lambda c: c[1]):
        lines = [dbtools.long_date(today).encode(), b"", b"Dear %s %s," % (first.encode(), last.encode()),
                 b"you were born on " + engine_date(born).encode() + b" " * 10 + b"in " + town.encode() + b".",
                 b"x" * 100, b"Regards"]
        for line in lines:
            out += b" " * MARGIN + (line + MARK)[:WIDTH - MARGIN - 2] + b"\r\n"
        out += b"\f\r\n"
    return out


class LettersTest(dbtools.FolderTest):
    def setUp(self):
        super().setUp()
        make_database(self.folder)
        self.output = os.path.join(self.folder, "printed.prn")

    def ravel(self):
        return dbtools.ravel(self.folder, RAVEL_PRINTER=self.output)

    def open_letters_menu(self, t, item_text):
        t.key("F1", "Right", "Right", "Right")
        t.wait_text(item_text, row=3)

    def print_letters(self, city=None):
        """Letters > Letter(s) Selected Records after choosing SALES.LTR,
        with the customers of `city` selected first (all when None); the
        printer file's bytes and the dates before and after."""
        with open(os.path.join(self.folder, "SALES.LTR"), "wb") as f:
            f.write(b"".join(line + MARK + b"\r\n" for line in LETTER))
        with open(os.path.join(self.folder, "notes.txt"), "wb") as f:
            f.write(b"not a letter\r\n")
        count = len([c for c in CUSTOMERS if city in (None, c[2])])
        before = datetime.date.today()
        with self.ravel() as t:
            t.wait_text("Press F1 - Menu.", row=25)
            if city:
                # Select > Specific Record: CITY (third in the pick list).
                t.key("F1", "Right", "Down", "Enter")
                t.wait_text("to select field.", row=25)
                t.key("Down", "Down", "Enter")
                t.wait(lambda: t.text(20, 1, 80).find(" =") >= 0, what="the criteria box")
                t.type(city)
                t.key("Enter")
                t.wait_text("Press F1 - Menu.", row=25)

            self.open_letters_menu(t, " Current Letter <NONE>         ")
            t.key("Enter")
            t.wait_text("to select File.", row=25)
            self.assertEqual(t.text(10, 21, 14), " SALES.LTR    ")
            self.assertEqual(t.text(11, 21, 14), " <NONE>       ")
            t.key("Enter")
            t.wait_text(" Current Letter <SALES.LTR>    ", row=3)
            t.key("Down", "Enter")
            t.wait(lambda: dbtools.read_bytes(self.output).count(b"\f") == count, timeout=20, what="%d letters" % count)
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        after = datetime.date.today()
        return dbtools.read_bytes(self.output), before, after

    def test_letters_for_every_customer_in_index_order(self):
        printed, before, after = self.print_letters()
        self.assertIn(printed, {expected_letters(before), expected_letters(after)})

    def test_letters_for_the_customers_selected_by_city(self):
        printed, before, after = self.print_letters("BOSTON")
        self.assertIn(printed, {expected_letters(before, "BOSTON"), expected_letters(after, "BOSTON")})

    def test_no_letter_file_shows_the_sorry_box(self):
        with self.ravel() as t:
            t.wait_text("Press F1 - Menu.", row=25)
            self.open_letters_menu(t, " Current Letter <NONE>         ")
            t.key("Enter")
            t.wait_text(" SORRY ", row=10)
            self.assertEqual(t.text(11, 22, 21), "No Letter Files Found")
            t.wait(lambda: "SORRY" not in t.row(10), what="the box to close")
            self.assertEqual(t.text(3, 28, 31), " Current Letter <NONE>         ")
            # Letter Current Record without a current letter prints nothing.
            t.key("Down", "Down", "Enter")
            t.wait_text("No Current Letter", row=11)
            t.wait(lambda: "No Current Letter" not in t.row(11), what="the box to close")
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(dbtools.read_bytes(self.output), b"")


if __name__ == "__main__":
    sys.argv[1:] = []
    unittest.main()

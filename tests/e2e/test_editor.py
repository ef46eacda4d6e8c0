"""The text editor end to end: the label file, an unnamed letter with a
date code, the help file, a mouse click and the DOS shell, driven from the
menus of ravel in a pseudo-terminal; the bytes written are checked on disk."""

import os
import sys
import unittest

import dbtools
from test_shell import make_database

MARK = b"\xff"
MAIN_PROMPT = "Press F1 - Menu."


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def choose(t, rights, description):
    """Opens the menus, goes `rights` menus to the right (negative: left)
    and down to the item whose description row 25 shows, then Enter."""
    t.wait_text(MAIN_PROMPT, row=25)
    t.key("F1")
    t.wait_text("ADD New Record", row=25)
    for _ in range(abs(rights)):
        t.key("Right" if rights > 0 else "Left")
        t.settle(0.05)
    for _ in range(8):
        if description in t.row(25):
            break
        t.key("Down")
        t.settle(0.05)
    t.wait_text(description, row=25)
    t.key("Enter")


class EditorTest(dbtools.FolderTest):
    def setUp(self):
        super().setUp()
        make_database(self.folder)

    def test_label_file_typed_and_saved(self):
        with dbtools.ravel(self.folder) as t:
            choose(t, 2, "Edit Label File For The Current Database")
            t.wait_text("Editing: CUSTOMER.LBL", row=1)
            self.assertIn("Pick Field", t.row(25))
            self.assertIn("Row 1 Col 1", t.row(24))
            t.type("*#NAME#*")
            t.key("Enter")
            t.type("*#CITY#*")
            t.wait_text("Row 2 Col 9", row=24)
            self.assertEqual(t.text(3, 2, 8), "*#CITY#*")
            t.key("F1")
            t.wait_text(MAIN_PROMPT, row=25)
            self.assertEqual(read(self.folder, "CUSTOMER.LBL"),
                             b"*#NAME#*" + MARK + b"\r\n*#CITY#*" + MARK + b"\r\n")
            # Edited again and left with Esc: the file stays as saved.
            choose(t, 2, "Edit Label File For The Current Database")
            t.wait_text("Editing: CUSTOMER.LBL", row=1)
            t.wait_text("*#CITY#*")
            t.type("changed")
            t.key("Esc")
            t.wait_text(MAIN_PROMPT, row=25)
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(read(self.folder, "CUSTOMER.LBL"),
                         b"*#NAME#*" + MARK + b"\r\n*#CITY#*" + MARK + b"\r\n")

    def test_unnamed_letter_with_a_date_code(self):
        with dbtools.ravel(self.folder) as t:
            choose(t, 3, "Edit Current Letter File")
            t.wait_text("Editing: NONE", row=1)
            t.type("Dated ")
            t.key("F7")
            t.wait_text("Todays Date   (MM-DD-YY)")
            t.key("Down", "Enter")
            t.wait_text("Dated *#@MMDDYY#*", row=2)
            t.key("F1")
            t.wait_text("[ Name File ]")
            t.type("hello")
            t.key("Enter")
            t.wait_text(MAIN_PROMPT, row=25)
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(read(self.folder, "HELLO.LTR"), b"Dated *#@MMDDYY#*" + MARK + b"\r\n")

    def test_help_file_and_a_click(self):
        with open(os.path.join(self.folder, "CUSTOMER.HLP"), "wb") as f:
            f.write(b"First line\r\nSecond line\r\n")
        with dbtools.ravel(self.folder) as t:
            choose(t, -2, "Help Using RAVEL Ver 1.5")
            t.wait_text("Editing: CUSTOMER.HLP", row=1)
            self.assertNotIn("Pick Field", t.row(25))
            # A left click on row 3, column 8: line 2, column 7.
            t.send("\x1b[<0;8;3M")
            t.settle(0.1)
            t.send("\x1b[<0;8;3m")
            t.wait_text("Row 2 Col 7", row=24)
            t.type("X")
            t.key("F1")
            t.wait_text(MAIN_PROMPT, row=25)
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(read(self.folder, "CUSTOMER.HLP"),
                         b"First line" + MARK + b"\r\nSecondXline" + MARK + b"\r\n")

    def test_right_click_leaves_without_saving(self):
        with dbtools.ravel(self.folder) as t:
            choose(t, 2, "Edit The Column File For The Current Database")
            t.wait_text("Editing: CUSTOMER.COL", row=1)
            t.type("never saved")
            t.wait_text("Row 1 Col 12", row=24)
            t.send("\x1b[<2;10;5M")
            t.settle(0.1)
            t.send("\x1b[<2;10;5m")
            t.wait_text(MAIN_PROMPT, row=25)
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "CUSTOMER.COL")))

    def test_about_box_and_dos_shell(self):
        with dbtools.ravel(self.folder, COMSPEC="/bin/sh") as t:
            t.wait_text(MAIN_PROMPT, row=25)
            before = t.dump()
            choose(t, -2, "Information About RAVEL")
            t.wait_text("RAVEL Ver 1.5", row=9)
            self.assertIn("[ About RAVEL ]", t.row(7))
            t.key("Enter")
            t.wait(lambda: "RAVEL Ver 1.5" not in t.row(9), what="the About box to close")
            choose(t, -1, "Issue DOS Commands")
            t.wait_text("Type EXIT to Return to RAVEL")
            t.type("exit\r")
            t.wait_text(MAIN_PROMPT, row=25)
            self.assertEqual(t.dump().splitlines()[4:23], before.splitlines()[4:23])
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)


if __name__ == "__main__":
    sys.argv[1:] = []
    unittest.main()

"""The ravel program end to end in a pseudo-terminal read by a terminal
emulator: the fatal start-up messages left on the terminal, the pull-down
menus on a small database, and RAVEL.INI written by F10."""

import os
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

import dbtools
import term

NAMES = ["MILLER", "ADAMS", "JONES"]


def make_database(folder, with_index=True):
    dbtools.write_table(os.path.join(folder, "CUSTOMER.DBF"), "NAME C(10); CITY C(12)",
                        [(name, "SPRINGFIELD") for name in NAMES])
    if with_index:
        dbtools.write_index(os.path.join(folder, "CUSTOMER.NDX"), "NAME",
                            [(name, n + 1) for n, name in enumerate(NAMES)])


class FatalStartTest(unittest.TestCase):
    def check_fatal(self, folder, line, *args):
        with dbtools.ravel(folder, *args) as t:
            status = t.wait_exit()
            self.assertEqual(status, 1)
            self.assertTrue(t.restored())
            self.assertFalse(t.alternate)
            self.assertTrue(t.contains(line), t.dump())
        self.assertFalse(os.path.exists(os.path.join(folder, "RAVEL.INI")))

    def test_empty_folder(self):
        with tempfile.TemporaryDirectory() as folder:
            self.check_fatal(folder, "ERROR Opening Database File: CUSTOMER.DBF")
            self.assertEqual(os.listdir(folder), [])

    def test_named_data_file_with_extension(self):
        with tempfile.TemporaryDirectory() as folder:
            self.check_fatal(folder, "ERROR Opening Database File: PARTS.DBF", "parts.dbf")


    def test_missing_index(self):
        with tempfile.TemporaryDirectory() as folder:
            make_database(folder, with_index=False)
            self.check_fatal(folder, "ERROR Opening Index File: CUSTOMER.NDX")
            # The line under it is the command that builds the index, as it
            # runs typed in this folder: by its name when PATH finds it there,
            # by its path otherwise.
            builder = term.program("create")
            on_path = os.path.dirname(builder) + os.pathsep + os.environ["PATH"]
            self.assertEqual(dbtools.index_advice(folder, [term.program("ravel")], PATH=on_path), "create --index CUSTOMER --key NAME")
            command = dbtools.index_advice(folder, [term.program("ravel")])
            self.assertEqual(command, builder + " --index CUSTOMER --key NAME")
            done = subprocess.run(["/bin/sh", "-c", command], cwd=folder, capture_output=True, text=True,
                                  timeout=10)
            self.assertEqual(done.returncode, 0, done.stdout)
            with dbtools.ravel(folder) as t:
                t.wait_text("Press F1 - Menu.", row=25)
                self.assertEqual([t.text(row, 1, 6).rstrip() for row in (5, 6, 7)], sorted(NAMES))
                t.key("F10")
                self.assertEqual(t.wait_exit(), 0)

    def test_refuses_without_a_terminal(self):
        with tempfile.TemporaryDirectory() as folder:
            done = subprocess.run([term.program("ravel")], cwd=folder, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=10)
            self.assertNotEqual(done.returncode, 0)
            self.assertIn(b"terminal", done.stderr)
            self.assertEqual(os.listdir(folder), [])


class MenuTest(dbtools.FolderTest):
    def setUp(self):
        super().setUp()
        make_database(self.folder)

    def test_menus_move_and_close(self):
        with dbtools.ravel(self.folder) as t:
            t.wait_text("Press F1 - Menu.", row=25)
            self.assertEqual(t.text(1, 5, 8), " Record ")
            t.key("F1")
            t.wait_text("Add New Record", row=3)
            self.assertEqual(t.text(3, 5, 20), " Add New Record     ")
            self.assertEqual(t.attr(3, 5), 0x4F)
            self.assertIn("ADD New Record To Data Base", t.row(25))
            t.key("Right")
            t.wait_text("All Records", row=3)
            self.assertEqual(t.text(3, 13, 17), " All Records     ")
            self.assertNotIn("Add New Record", t.row(3))
            t.key("Left")
            t.wait_text("Add New Record", row=3)
            t.key("Left")
            t.wait_text("Exit to DOS", row=3)
            self.assertEqual(t.text(3, 65, 13), " Exit to DOS ")
            t.key("Esc")
            t.wait(lambda: "Exit to DOS" not in t.row(3), what="the menu to close")
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
            self.assertTrue(t.restored())

    def test_printer_width_saved_by_f10(self):
        with dbtools.ravel(self.folder) as t:
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F1", "Left", "Left", "Left")
            t.wait_text("Printer Width", row=3)
            self.assertEqual(t.text(3, 46, 20), " Printer Width  80  ")
            t.key("Enter")
            t.wait_text("Printer Width  128", row=3)
            t.key("Esc")
            t.wait(lambda: "Printer Width" not in t.row(3), what="the menu to close")
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        with open(os.path.join(self.folder, "RAVEL.INI"), "rb") as f:
            settings = f.read()
        self.assertEqual(len(settings), 20)
        self.assertEqual(struct.unpack_from("<h", settings, 8)[0], 128)
        self.assertEqual(settings[:8], bytes(8))

    def test_sigterm_runs_the_exit_procedure(self):
        with dbtools.ravel(self.folder) as t:
            t.wait_text("Press F1 - Menu.", row=25)
            self.assertFalse(t.cursor()[2])
            t.signal(signal.SIGTERM)
            self.assertEqual(t.wait_exit(), 0)
            self.assertTrue(t.restored())
        with open(os.path.join(self.folder, "RAVEL.INI"), "rb") as f:
            self.assertEqual(struct.unpack_from("<h", f.read(), 8)[0], 80)


if __name__ == "__main__":
    sys.argv[1:] = []
    unittest.main()

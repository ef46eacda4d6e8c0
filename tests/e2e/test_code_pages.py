"""Code pages end to end. Data files written by python3-dbf in cp1252 and
cp850 with their language driver in byte 29, and one in cp1252 with byte 29
at 0 opened with RAVEL_CODEPAGE=1252: ravel shows their letters on the
UTF-8 terminal, those the PC character set lacks too, a value typed on the
UTF-8 terminal is stored in the file's code page, python3-dbfread reads it
back in the file's encoding, the index keeps the order of the stored bytes
and byte 29 stays as it was. A database made by create declares its code
page, so python3-dbfread's default settings and GDAL's ogr2ogr read it. A
letter printed with RAVEL_PRINTER_CHARSET=utf-8 is UTF-8, the letters of
the record text CP437 lacks as themselves."""

import csv
import os
import subprocess
import unittest

import dbfread

import dbtools
import term

PLACES = [("São Paulo", "SP"), ("Jardim Atlântico", "RJ")]


def set_language_driver(path, driver):
    with open(path, "r+b") as f:
        f.seek(29)
        f.write(bytes([driver]))


def language_driver(path):
    return dbtools.read_bytes(path)[29]


def make_places(folder, codepage, rows=PLACES):
    path = os.path.join(folder, "PLACES.DBF")
    dbtools.write_table(path, "PLACE C(16); STATE C(2)", rows, codepage=codepage)
    dbtools.write_index(os.path.join(folder, "PLACES.NDX"), "PLACE",
                        [(place.ljust(16), n + 1) for n, (place, _) in enumerate(rows)], encoding=codepage)
    return path


def add_record(t, *values):
    """Record > Add New Record with `values` typed into the fields, F1 saves."""
    t.key("F1")
    t.wait_text(" Add New Record ")
    t.key("Enter")
    t.wait_text("PLACE     :")
    for value in values:
        t.type(value)
        t.key("Enter")
    t.settle(0.2)
    t.key("F1")
    t.wait_text("Press F1 - Menu.", row=25)


def index_places(folder, codepage):
    index = dbtools.read_index(os.path.join(folder, "PLACES.NDX"))
    return [key.encode("latin-1").decode(codepage).rstrip() for key, _ in index.entries]


class CodePageTest(dbtools.FolderTest):
    def test_a_cp1252_file_shows_and_takes_its_letters(self):
        path = make_places(self.folder, "cp1252")
        set_language_driver(path, 0x57)  # "ANSI", as GIS tools write it
        with dbtools.ravel(self.folder, "places") as t:
            t.wait_text("Press F1 - Menu.", row=25)
            self.assertEqual(t.text(5, 1, 19), "Jardim Atlântico RJ")
            self.assertEqual(t.text(6, 1, 19), "São Paulo        SP")
            add_record(t, "Águas", "MG")
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        raw = dbtools.read_bytes(path)
        self.assertIn(b"\xc1guas", raw)
        self.assertEqual(language_driver(path), 0x57)
        self.assertEqual([r["PLACE"] for r in dbfread.DBF(path)], ["São Paulo", "Jardim Atlântico", "Águas"])
        # The order of the stored bytes: J (4A), S (53), then Á (C1).
        self.assertEqual(index_places(self.folder, "cp1252"), ["Jardim Atlântico", "São Paulo", "Águas"])

    def test_a_cp850_file_shows_its_signs_where_cp437_has_them_elsewhere(self):
        path = make_places(self.folder, "cp850", [("10¥ 5¢ Ótimo", "SP")])
        self.assertEqual(language_driver(path), 0x02)
        with dbtools.ravel(self.folder, "places") as t:
            t.wait_text("Press F1 - Menu.", row=25)
            self.assertEqual(t.text(5, 1, 12), "10¥ 5¢ Ótimo")
            add_record(t, "Øre", "")
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        self.assertIn(b"\x9dre", dbtools.read_bytes(path))
        self.assertEqual([r["PLACE"] for r in dbfread.DBF(path)], ["10¥ 5¢ Ótimo", "Øre"])

    def test_a_file_that_declares_nothing_takes_ravel_codepage(self):
        path = make_places(self.folder, "cp1252")
        set_language_driver(path, 0)
        with dbtools.ravel(self.folder, "places") as t:
            # Without RAVEL_CODEPAGE the bytes are CP437, as ever: 0xE2 is Γ;
            # the prompt line says once that this is a guess.
            t.wait_text("PLACES.DBF names no code page: shown as CP437; set RAVEL_CODEPAGE", row=25)
            self.assertEqual(t.text(5, 1, 16), "Jardim AtlΓntico")
            t.key("Down")
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        with dbtools.ravel(self.folder, "places", RAVEL_CODEPAGE="1252") as t:
            t.wait_text("Press F1 - Menu.", row=25)
            self.assertEqual(t.text(5, 1, 16), "Jardim Atlântico")
            add_record(t, "Águas", "MG")
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(language_driver(path), 0)
        self.assertEqual([r["PLACE"] for r in dbfread.DBF(path, encoding="cp1252")],
                         ["São Paulo", "Jardim Atlântico", "Águas"])
        self.assertEqual(index_places(self.folder, "cp1252"), ["Jardim Atlântico", "São Paulo", "Águas"])

    def test_a_letter_prints_in_utf8_on_request(self):
        make_places(self.folder, "cp1252")
        with open(os.path.join(self.folder, "HELLO.LTR"), "wb") as f:
            f.write(b"Ol\xa0! \x84 *#PLACE#*\xff\r\n\xc9\xcd\xbb\xff\r\n")
        output = os.path.join(self.folder, "printed.prn")
        with dbtools.ravel(self.folder, "places", RAVEL_PRINTER=output, RAVEL_PRINTER_CHARSET="utf-8") as t:
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F1", "Right", "Right", "Right")
            t.wait_text(" Current Letter <NONE>         ", row=3)
            t.key("Enter")
            t.wait_text("to select File.", row=25)
            t.key("Enter")
            t.wait_text(" Current Letter <HELLO.LTR>    ", row=3)
            t.key("Down", "Enter")
            t.wait(lambda: dbtools.read_bytes(output).count(b"\f") == 2, timeout=20, what="two letters")
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        printed = dbtools.read_bytes(output).decode("utf-8")
        self.assertEqual(printed, "Olá! ä Jardim Atlântico\r\n╔═╗\r\n\f\r\n"
                                  "Olá! ä São Paulo\r\n╔═╗\r\n\f\r\n")


class CreatedFileTest(dbtools.FolderTest):
    def create_and_fill(self, value, **env):
        # create sees only the RAVEL_ variables of the test, as ravel does (term.py).
        environment = {k: v for k, v in os.environ.items() if not k.startswith("RAVEL_")}
        done = subprocess.run([term.program("create"), "places", "PLACE,C,16", "STATE,C,2", "--key", "PLACE"],
                              cwd=self.folder, capture_output=True, timeout=10, env={**environment, **env})
        self.assertEqual(done.returncode, 0, done)
        with dbtools.ravel(self.folder, "places", **env) as t:
            t.wait_text("Press F1 - Menu.", row=25)
            add_record(t, value, "XX")
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        return os.path.join(self.folder, "PLACES.DBF")

    def ogr2ogr_places(self, path):
        out = os.path.join(self.folder, "places.csv")
        done = subprocess.run(["ogr2ogr", "-f", "CSV", out, path], capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done)
        with open(out, encoding="utf-8", newline="") as f:
            return [row["PLACE"] for row in csv.DictReader(f)]

    def test_create_declares_cp437(self):
        path = self.create_and_fill("Müller")
        self.assertEqual(language_driver(path), 0x01)
        self.assertEqual([r["PLACE"] for r in dbfread.DBF(path)], ["Müller"])
        self.assertEqual(self.ogr2ogr_places(path), ["Müller"])

    def test_create_declares_ravel_codepage(self):
        path = self.create_and_fill("Águas", RAVEL_CODEPAGE="1252")
        self.assertEqual(language_driver(path), 0x03)
        self.assertEqual([r["PLACE"] for r in dbfread.DBF(path)], ["Águas"])
        self.assertEqual(self.ogr2ogr_places(path), ["Águas"])


if __name__ == "__main__":
    unittest.main(verbosity=2)

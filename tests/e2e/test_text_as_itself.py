"""Text as itself on a UTF-8 terminal, against files the real peers write:
ogr2ogr makes a shapefile table in UTF-8 with its .cpg (-lco ENCODING=UTF-8)
and one in ISO-8859-1 with its .cpg, python3-dbf one in cp1252 holding "Ø",
"€", "–" and "œ", LibreOffice a UTF-8 dBASE export where it runs headless.
The first screen shows the real characters (read back from the emulator as
Unicode). Modify types "Ærøskøbing" into a UTF-8 field and into a cp1252
field: python3-dbfread and ogr2ogr read back exactly that text, and the file
differs from the original only in that field's bytes and the header's date.
Typing past a UTF-8 field's bytes beeps and stores whole characters.
The report and the column list of a UTF-8 and a cp1252 file printed with
RAVEL_PRINTER_CHARSET=utf-8 hold the real characters in the columns of the
CP437 job of the same records. RAVEL_CODEPAGE naming no code page ends the
start with one line, and create with RAVEL_CODEPAGE=utf-8 writes byte 29 = 0
and a .cpg that says UTF-8."""

import csv
import io
import os
import shutil
import struct
import subprocess
import unittest

import dbf
import dbfread

import dbtools
import term

UTF8_PLACES = [("Hněvošický háj", "Morava"), ("Genève", "Suisse"), ("Øster Ærø", "Danmark")]
LATIN1_PLACES = [("Genève", "Suisse"), ("Zürich", "Schweiz")]
CP1252_PLACES = [("Øster", "€ 5 – deposit"), ("Cœur", "plain")]
PLACEHOLDER = "\u25a0"


def run(argv, folder):
    return subprocess.run(argv, cwd=folder, capture_output=True, text=True, timeout=120)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def ogr_table(folder, encoding, rows):
    """places.dbf and places.cpg by ogr2ogr from a CSV, in `encoding`."""
    with open(os.path.join(folder, "places.csv"), "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f)
        writer.writerow(["name", "region"])
        writer.writerows(rows)
    with open(os.path.join(folder, "places.csvt"), "w") as f:
        f.write('"String(20)","String(15)"\n')
    done = run(["ogr2ogr", "-f", "ESRI Shapefile", "-lco", "ENCODING=" + encoding, "out", "places.csv"], folder)
    assert done.returncode == 0, done.stderr
    for ext in ("dbf", "cpg"):
        shutil.move(os.path.join(folder, "out", "places." + ext), os.path.join(folder, "places." + ext))
    shutil.rmtree(os.path.join(folder, "out"))
    return os.path.join(folder, "places.dbf")


def read_back_with_gdal(path):
    """The rows as GDAL reads them, in the code page the .cpg names."""
    done = run(["ogr2ogr", "-f", "CSV", "/vsistdout/", path], os.path.dirname(path))
    assert done.returncode == 0, done.stderr
    return list(csv.DictReader(io.StringIO(done.stdout)))


def records_of(data):
    header_length, record_length = struct.unpack_from("<HH", data, 8)
    count = struct.unpack_from("<I", data, 4)[0]
    return [data[header_length + n * record_length:header_length + (n + 1) * record_length] for n in range(count)]


class TextAsItselfTest(dbtools.FolderTest):
    def build_index(self, base, key):
        done = run([term.program("create"), "--index", base, "--key", key], self.folder)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def start(self, base, **env):
        t = dbtools.ravel(self.folder, base, **env)
        t.wait_text("Press F1 - Menu.", row=25)
        return t

    def modify_first(self, t, value, down=0):
        """Record > Modify Record on the highlighted record: the field `down`
        lines below the first is emptied and `value` typed, F1 saves."""
        t.key("F1", "Down", "Enter")
        t.wait_text("F1) SAVE Record", row=2)
        t.key(*(["Down"] * down))
        t.key("F3")
        t.type(value)
        t.settle(0.2)
        t.key("F1")
        t.wait_text("Press F1 - Menu.", row=25)

    def check_only_field_changed(self, before, after, record, at, width, stored):
        # Only the header's date of last update (bytes 1 to 3) and the field's bytes differ.
        header_length, record_length = struct.unpack_from("<HH", before, 8)
        self.assertEqual(after[:1] + after[4:header_length], before[:1] + before[4:header_length])
        start = header_length + record * record_length + at
        self.assertEqual(after[start:start + width], stored.ljust(width, b" "))
        self.assertEqual(after[:start][header_length:] + after[start + width:],
                         before[:start][header_length:] + before[start + width:])

    def test_a_utf8_shapefile_table_shows_and_takes_its_characters(self):
        path = ogr_table(self.folder, "UTF-8", UTF8_PLACES)
        self.assertEqual(read_bytes(os.path.join(self.folder, "places.cpg")).strip(), b"UTF-8")
        self.assertEqual(read_bytes(path)[29], 0)
        self.build_index("places", "region")
        before = read_bytes(path)
        with self.start("places") as t:
            # Key order: Danmark, Morava, Suisse.
            self.assertEqual(t.text(5, 1, 35), "Øster Ærø".ljust(21) + "Danmark".ljust(14))
            self.assertEqual(t.text(6, 1, 35), "Hněvošický háj".ljust(21) + "Morava".ljust(14))
            self.assertEqual(t.text(7, 1, 35), "Genève".ljust(21) + "Suisse".ljust(14))
            self.modify_first(t, "Ærøskøbing")
            self.assertEqual(t.text(5, 1, 20), "Ærøskøbing          ")
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        after = read_bytes(path)
        self.check_only_field_changed(before, after, 2, 1, 20, "Ærøskøbing".encode("utf-8"))
        self.assertEqual([r["name"] for r in dbfread.DBF(path, encoding="utf-8", char_decode_errors="strict")],
                         ["Hněvošický háj", "Genève", "Ærøskøbing"])
        self.assertEqual([r["name"] for r in read_back_with_gdal(path)], ["Hněvošický háj", "Genève", "Ærøskøbing"])

    def test_typing_past_a_utf8_fields_bytes_beeps_and_keeps_whole_characters(self):
        path = ogr_table(self.folder, "UTF-8", [("a", "b")])
        self.build_index("places", "region")
        with self.start("places") as t:
            t.key("F1", "Down", "Enter")
            t.wait_text("F1) SAVE Record", row=2)
            t.key("F3")
            t.type("Øster Ærøskøbi")  # 14 characters, 18 bytes of the field's 20...
            t.settle(0.2)
            beeps = t.raw.count(b"\x07")
            t.type("øø")  # ...and 4 bytes more: room for one, not two
            t.settle(0.2)
            self.assertEqual(t.raw.count(b"\x07") - beeps, 1)
            t.key("F1")
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        stored = records_of(read_bytes(path))[0][1:21]
        self.assertEqual(stored, "Øster Ærøskøbiø".encode("utf-8"))
        stored.decode("utf-8")  # never part of a character
        self.assertEqual(list(dbfread.DBF(path, encoding="utf-8", char_decode_errors="strict"))[0]["name"],
                         "Øster Ærøskøbiø")

    def test_an_iso_8859_1_table_takes_its_page_from_the_cpg(self):
        path = ogr_table(self.folder, "ISO-8859-1", LATIN1_PLACES)
        self.assertEqual(read_bytes(os.path.join(self.folder, "places.cpg")).strip(), b"ISO-8859-1")
        self.build_index("places", "region")
        with self.start("places") as t:
            self.assertEqual(t.text(5, 1, 35), "Zürich".ljust(21) + "Schweiz".ljust(14))
            self.assertEqual(t.text(6, 1, 35), "Genève".ljust(21) + "Suisse".ljust(14))
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)

    def test_a_cp1252_file_shows_every_character_and_takes_new_ones(self):
        path = os.path.join(self.folder, "PLACES.DBF")
        dbtools.write_table(path, "NAME C(12); NOTE C(16)", CP1252_PLACES, codepage="cp1252")
        self.build_index("places", "NAME")
        before = read_bytes(path)
        with self.start("places") as t:
            self.assertEqual(t.text(5, 1, 28), "Cœur".ljust(13) + "plain".ljust(15))
            self.assertEqual(t.text(6, 1, 28), "Øster".ljust(13) + "€ 5 – deposit".ljust(15))
            self.modify_first(t, "Ærøskøbing")  # Cœur's NAME
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        after = read_bytes(path)
        self.check_only_field_changed(before, after, 1, 1, 12, "Ærøskøbing".encode("cp1252"))
        self.assertEqual([r["NAME"] for r in dbfread.DBF(path, char_decode_errors="strict")], ["Øster", "Ærøskøbing"])
        done = run(["ogr2ogr", "-f", "CSV", "-oo", "ENCODING=CP1252", "/vsistdout/", path], self.folder)
        self.assertEqual([r["NAME"] for r in csv.DictReader(io.StringIO(done.stdout))], ["Øster", "Ærøskøbing"])

    def print_jobs(self, base, downs, item_text, done):
        """Print menu item `downs` + 1 run once with RAVEL_PRINTER_CHARSET=utf-8
        and once without: the two jobs as text, the CP437 one decoded as CP437
        without the paragraph marks (0xFF), which the UTF-8 one leaves out."""
        jobs = []
        for charset in ("utf-8", ""):
            output = os.path.join(self.folder, "printed-%d-%s.prn" % (downs, charset or "cp437"))
            with self.start(base, RAVEL_PRINTER=output, RAVEL_PRINTER_CHARSET=charset) as t:
                t.key("F1", "Right", "Right")
                t.wait_text("Selected Record(s)", row=3)
                t.key(*(["Down"] * downs))
                t.wait(lambda: t.text(3 + downs, 21, len(item_text)) == item_text and t.attr(3 + downs, 21) == 0x4F,
                       what="%r highlighted" % item_text)
                t.key("Enter")
                t.wait(lambda: os.path.exists(output) and done in read_bytes(output), timeout=30, what="the job")
                t.wait_text("Press F1 - Menu.", row=25)
                t.key("F10")
                self.assertEqual(t.wait_exit(), 0)
            jobs.append(read_bytes(output).decode("utf-8") if charset else
                        read_bytes(output).replace(b"\xff", b"").decode("cp437"))
        return jobs

    def check_same_layout(self, utf8, cp437, lacking):
        """The UTF-8 job is the CP437 job with each small square holding a
        character CP437 lacks, line for line and column for column."""
        self.assertEqual(len(utf8), len(cp437), utf8 + cp437)
        for printed, as_cp437 in zip(utf8, cp437):
            if printed != as_cp437:
                self.assertEqual(as_cp437, PLACEHOLDER, utf8 + cp437)
                self.assertIn(printed, lacking)

    def check_print_jobs(self, base, column_file, lacking):
        """Selected Record(s) and Record(s) Columns (two across, 12 wide,
        spacing 2, margin 3) printed in UTF-8 have the layout of their CP437
        jobs; the two UTF-8 jobs."""
        dbtools.write_settings(self.folder, columns=2, column_width=12, spacing=2, margin=3)
        with open(os.path.join(self.folder, base + ".col"), "wb") as f:
            f.write(b"".join(line + b"\xff\r\n" for line in column_file + [b"--- end ---"]))
        printed = []
        for downs, item, done in ((0, " Selected Record(s)  ", b"End Of Report"),
                                  (1, " Record(s) Columns   ", b"--- end ---")):
            utf8, cp437 = self.print_jobs(base, downs, item, done)
            self.check_same_layout(utf8, cp437, lacking)
            printed.append(utf8)
        return printed

    def test_a_utf8_files_print_jobs_hold_its_characters_in_the_layout_of_the_cp437_job(self):
        ogr_table(self.folder, "UTF-8", UTF8_PLACES + [("Ærøskøbing havn", "Ærø")])
        self.build_index("places", "region")
        report, columns = self.check_print_jobs("places", [b"*#NAME#*", b"*#REGION#*"], "ěšýáøØ")
        self.assertIn("\r\nØster Ærø            Danmark", report)
        self.assertIn("\r\nHněvošický háj       Morava", report)
        self.assertIn("\r\nÆrøskøbing havn      Ærø", report)
        # Cut after 12 characters, not 12 bytes.
        self.assertIn("   Øster Ærø     Hněvošický h  \r\n   Danmark       Morava", columns)

    def test_a_cp1252_files_print_jobs_hold_its_characters_in_the_layout_of_the_cp437_job(self):
        dbtools.write_table(os.path.join(self.folder, "PLACES.DBF"), "NAME C(12); NOTE C(16)", CP1252_PLACES,
                            codepage="cp1252")
        self.build_index("places", "NAME")
        report, columns = self.check_print_jobs("places", [b"*#NAME#*", b"*#NOTE#*"], "Øœ€–")
        self.assertIn("\r\nCœur         plain", report)
        self.assertIn("\r\nØster        € 5 – deposit", report)
        self.assertIn("   Cœur          Øster         \r\n   plain         € 5 – deposi  \r\n", columns)

    def test_a_libreoffice_utf8_export_shows_its_characters(self):
        if shutil.which("soffice") is None:
            self.skipTest("LibreOffice is not installed")
        with open(os.path.join(self.folder, "towns.csv"), "w", encoding="utf-8") as f:
            f.write("NAME,REGION\nHněvošice,Morava\nŁódź,Polska\n")
        # The CSV read as UTF-8 (76), the dBASE file written in UTF-8.
        done = subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + self.folder + "/lo",
                               "--infilter=CSV:44,34,76,1", "--convert-to", "dbf:dBase:76", "towns.csv"],
                              cwd=self.folder, capture_output=True, text=True, timeout=180)
        path = os.path.join(self.folder, "towns.dbf")
        if done.returncode != 0 or not os.path.exists(path):
            self.skipTest("LibreOffice's dBASE export did not run: " + done.stderr[-200:])
        with open(os.path.join(self.folder, "towns.cpg"), "w") as f:
            f.write("UTF-8")
        self.build_index("towns", "REGION")
        with self.start("towns") as t:
            self.assertIn("Hněvošice", t.row(5) + t.row(6))
            self.assertIn("Łódź", t.row(5) + t.row(6))
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)

    def test_an_unknown_ravel_codepage_ends_the_start_with_one_line(self):
        dbtools.write_table(os.path.join(self.folder, "PLACES.DBF"), "NAME C(12)", [("a",)])
        done = subprocess.run([term.program("ravel"), "places"], cwd=self.folder, capture_output=True, text=True,
                              env=dict(os.environ, RAVEL_CODEPAGE="latin-9x"), timeout=30)
        self.assertNotEqual(done.returncode, 0)
        self.assertEqual(done.stderr, "ravel: RAVEL_CODEPAGE names no code page known here: latin-9x\n")

    def test_create_with_utf8_writes_a_cpg(self):
        done = subprocess.run([term.program("create"), "clubs", "NAME,C,20", "--key", "NAME"], cwd=self.folder, input="",
                              capture_output=True, text=True, env=dict(os.environ, RAVEL_CODEPAGE="utf-8"),
                              timeout=30)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        names = {name.upper(): name for name in os.listdir(self.folder)}
        self.assertEqual(read_bytes(os.path.join(self.folder, names["CLUBS.DBF"]))[29], 0)
        self.assertEqual(read_bytes(os.path.join(self.folder, names["CLUBS.CPG"])), b"UTF-8")


if __name__ == "__main__":
    unittest.main()

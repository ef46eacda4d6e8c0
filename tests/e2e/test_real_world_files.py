"""Data files written by other programs, end to end: GDAL's ogr2ogr (lower-
case field names, real numbers as N 24.15 and N 33.16, cp1252 text),
python3-dbf (cp1252 text) and LibreOffice Calc in headless mode (when it is
installed). None comes with an index: create --index builds one, ravel opens
the file, browses it in key order, Modify changes one field of one record
and a number of another, and a byte comparison shows that nothing else
changed but the header's date of last update (and the end byte dBASE puts
after the last record, for a writer that left it out). python3-dbfread and
GDAL read the edited file back with the new values.

The later members of the family: a dBASE III file with a field of type F
from Perl's XBase, FoxPro 2.x and Visual FoxPro tables with their memos from
python3-dbf, and dBASE IV tables with their memo file built from the
published layout (no Debian program writes them). Each opens; browse and
Display Record show every field's value as python3-dbfread reads it; an
editable kind takes a Modify of one C and one N or F field that changes only
those bytes and the header's date (the form passing over the binary fields
of Visual FoxPro with a beep and a line, which a new record gets empty); a
read-only kind (a production index belongs to it) shows its line at start,
refuses Add, Modify, F8 and Purge with it and is byte for byte as it was
after a session that tried them all and a Re-Index.

Files beyond what the engine holds -- 282 fields from GDAL, a dBASE 7
table -- are refused by create --index and by ravel with one line that
names the file and the limit, and are left as they were.
"""

import csv
import datetime
import decimal
import io
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

import dbf
import dbfread

import dbtools
import term

ROWS = range(5, 24)


def run(argv, folder, **kwargs):
    return subprocess.run(argv, cwd=folder, capture_output=True, text=True, timeout=120, **kwargs)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def fields_of(data):
    """(name, offset in the record, width) of each field of a dBASE III
    header."""
    fields, offset, at = [], 1, 32
    while data[at] != 0x0D:
        name = data[at:at + 11].split(b"\0")[0].decode("ascii")
        fields.append((name, offset, data[at + 16]))
        offset += data[at + 16]
        at += 32
    return fields


def records_of(data):
    count, header, length = struct.unpack_from("<IHH", data, 4)
    return [data[header + i * length:header + (i + 1) * length] for i in range(count)]


def read_back_with_gdal(path):
    """The rows of a data file as GDAL reads them: dicts by field name."""
    done = run(["ogr2ogr", "-f", "CSV", "-oo", "ENCODING=CP1252", "/vsistdout/", path], os.path.dirname(path))
    assert done.returncode == 0, done.stderr
    return list(csv.DictReader(io.StringIO(done.stdout)))


def make_world(folder):
    """world.dbf by ogr2ogr from a CSV: name, continent, area (Real: N 24.15),
    pop (Real(33.16): N 33.16), text in cp1252."""
    rows = [("Norway", "Europe", "323802.123456789012345", "5.4"), ("Curaçao", "America", "444", "0.15"),
            ("Egypt", "Africa", "1284000.5", "17.2"), ("Tromsø", "Europe", "2521.3", "0.077")]
    with open(os.path.join(folder, "world.csv"), "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f)
        writer.writerow(["name", "continent", "area", "pop"])
        writer.writerows(rows)
    with open(os.path.join(folder, "world.csvt"), "w") as f:
        f.write('"String(20)","String(15)","Real","Real(33.16)"\n')
    done = run(["ogr2ogr", "-f", "ESRI Shapefile", "-lco", "ENCODING=CP1252", "out", "world.csv"], folder)
    assert done.returncode == 0, done.stderr
    shutil.move(os.path.join(folder, "out", "world.dbf"), os.path.join(folder, "world.dbf"))
    shutil.rmtree(os.path.join(folder, "out"))
    return "world"


def make_towns(folder):
    """TOWNS.DBF by python3-dbf in cp1252."""
    table = dbf.Table(os.path.join(folder, "towns.dbf"), "NAME C(20); REGION C(12); POP N(10,0)",
                      dbf_type="db3", codepage="cp1252")
    table.open(dbf.READ_WRITE)
    for row in [("Ålesund", "Vestland", 67114), ("Bodø", "Nordland", 53712), ("Arendal", "Agder", 45509)]:
        table.append(row)
    table.close()
    return "towns"


def make_calc(folder):
    """CALC.DBF by LibreOffice Calc, converted from a CSV in headless mode."""
    with open(os.path.join(folder, "calc.csv"), "w") as f:
        f.write("name,town,area\nNorway,Oslo,323802.5\nChad,Abeche,1284000.25\nPeru,Lima,12.75\n")
    done = run(["soffice", "--headless", "--convert-to", "dbf:dBase:1", "--infilter=CSV:44,34,76,1", "calc.csv"],
               folder, env=dict(os.environ, HOME=folder))
    assert os.path.exists(os.path.join(folder, "calc.dbf")), done.stdout + done.stderr
    return "calc"


def make_wide(folder):
    """wide.dbf by ogr2ogr: 282 fields."""
    with open(os.path.join(folder, "wide.csv"), "w") as f:
        f.write(",".join("c%d" % i for i in range(282)) + "\n" + ",".join("x" for _ in range(282)) + "\n")
    done = run(["ogr2ogr", "-f", "ESRI Shapefile", "out", "wide.csv"], folder)
    assert done.returncode == 0, done.stderr
    shutil.move(os.path.join(folder, "out", "wide.dbf"), os.path.join(folder, "wide.dbf"))
    shutil.rmtree(os.path.join(folder, "out"))


def make_fylk(folder):
    """FYLK.DBF by Perl's XBase: a dBASE III file with a field of type F."""
    script = ('use XBase; my $t = XBase->create(name => "fylk.dbf", field_names => ["NAVN", "AREA"], '
              'field_types => ["C", "F"], field_lengths => [20, 12], field_decimals => [0, 4]) or die; '
              '$t->set_record(0, "Oslo", 454.03); $t->set_record(1, "Bergen", 465.3); $t->close;')
    done = run(["perl", "-e", script], folder)
    assert done.returncode == 0, done.stderr


def make_seven(folder):
    """SEVEN.DBF in the dBASE 7 layout (version byte 0x04, a 68-byte header
    part and 48-byte field descriptors): one field NAME C(10), no records."""
    header = bytearray(68)
    header[0] = 0x04
    struct.pack_into("<IHH", header, 4, 0, 68 + 48 + 1, 11)
    descriptor = bytearray(48)
    descriptor[0:4] = b"NAME"
    descriptor[32] = ord("C")
    descriptor[33] = 10
    with open(os.path.join(folder, "seven.dbf"), "wb") as f:
        f.write(bytes(header) + bytes(descriptor) + b"\x0d\x1a")


TOWNS = [("Oslo", 454.03, 709000, "Capital of Norway", datetime.date(1048, 1, 1)),
         ("Bergen", 465.3, 285000, "Rain", datetime.date(1070, 6, 1)),
         ("Tromso", 2521.0, 77000, "", datetime.date(1794, 8, 20))]


def make_foxpro(folder):
    """foxp.dbf and its foxp.fpt by python3-dbf as FoxPro 2.x (0xF5)."""
    table = dbf.Table(os.path.join(folder, "foxp.dbf"),
                      "NAME C(12); AREA F(10,2); POP N(8,0); NOTE M; FOUNDED D", dbf_type="fp")
    table.open(dbf.READ_WRITE)
    for row in TOWNS:
        table.append(row)
    table.close()


def make_visual(folder, name="vfox", production_index=False):
    """NAME.dbf and its NAME.fpt by python3-dbf as Visual FoxPro (0x30):
    the binary types I, B, Y and T, a field that may be null (and the hidden
    _NullFlags field that comes with it), 4-byte memo pointers, a numeric
    field last. With `production_index` header byte 28 says that a .CDX
    belongs to it, as Visual FoxPro marks a table with a structural index."""
    path = os.path.join(folder, name + ".dbf")
    table = dbf.Table(path, "NAME C(12); AREA B; POP I; PRICE Y; SEEN T; NOTE M; NICK C(6) null; FOUNDED D; "
                            "RANK N(4,0)", dbf_type="vfp")
    table.open(dbf.READ_WRITE)
    for n, (town, area, pop, note, founded) in enumerate(TOWNS):
        table.append((town, area, pop, decimal.Decimal("12.5") * (n + 1),
                      datetime.datetime(2024, 1, 5 + n, 10, 30, 15), note, None if n == 1 else town[:3], founded,
                      n + 1))
    table.close()
    if production_index:
        with open(path, "r+b") as f:
            f.seek(28)
            flags = f.read(1)[0]
            f.seek(28)
            f.write(bytes([flags | 0x01]))


def make_dbase4(folder, name="db4", production_index=False):
    """NAME.DBF (0x8B) and NAME.DBT in the dBASE IV layouts: NAME C(12), AREA
    F(10,2), POP N(8,0), NOTE M, FOUNDED D; the memo file's block size in
    bytes 20-21 of its header, each memo FF FF 08 00, its length with those
    8 bytes, its text. With `production_index` header byte 28 says that a
    production index (.MDX) belongs to it."""
    fields = [("NAME", "C", 12, 0), ("AREA", "F", 10, 2), ("POP", "N", 8, 0), ("NOTE", "M", 10, 0),
              ("FOUNDED", "D", 8, 0)]
    memo = bytearray(512)
    records = []
    for town, area, pop, note, founded in TOWNS:
        block = 0
        if note:
            block = len(memo) // 512
            text = note.encode("cp437")
            memo += b"\xff\xff\x08\x00" + struct.pack("<I", 8 + len(text)) + text + b"\x1f\x1f"
            memo += bytes(-len(memo) % 512)
        records.append(b" " + town.encode().ljust(12) + ("%10.2f" % area).encode() + ("%8d" % pop).encode()
                       + (("%10d" % block) if block else " " * 10).encode() + founded.strftime("%Y%m%d").encode())
    struct.pack_into("<I", memo, 0, len(memo) // 512)
    struct.pack_into("<H", memo, 20, 512)
    header = bytearray(32 + 32 * len(fields) + 1)
    header[0:4] = bytes([0x8B, 124, 1, 2])
    struct.pack_into("<IHH", header, 4, len(records), len(header), len(records[0]))
    header[28] = 1 if production_index else 0
    for n, (field, kind, width, decimals) in enumerate(fields):
        at = 32 + 32 * n
        header[at:at + len(field)] = field.encode()
        header[at + 11] = ord(kind)
        header[at + 16] = width
        header[at + 17] = decimals
    header[-1] = 0x0D
    with open(os.path.join(folder, name + ".dbf"), "wb") as f:
        f.write(bytes(header) + b"".join(records) + b"\x1a")
    with open(os.path.join(folder, name + ".dbt"), "wb") as f:
        f.write(bytes(memo))


def shown_as_dbfread_reads(value, shown):
    """Whether a value shown by ravel (its blanks stripped) is what
    python3-dbfread read."""
    if value is None or value == "":
        return shown == ""
    if isinstance(value, bool):
        return shown == ("T" if value else "F")
    if isinstance(value, datetime.datetime):
        return shown == value.strftime("%m/%d/%Y %H:%M:%S")
    if isinstance(value, datetime.date):
        return shown.startswith(value.strftime("%m/%d/%y"))
    if isinstance(value, (int, float, decimal.Decimal)):
        try:
            return decimal.Decimal(shown) == decimal.Decimal(repr(value) if isinstance(value, float) else value)
        except decimal.InvalidOperation:
            return False
    # A memo's first line, up to its soft line break.
    return shown == value.split("\x8d\n")[0].rstrip()[:69]


class RealWorldFilesTest(dbtools.FolderTest):
    def build_index(self, base, key):
        done = run([term.program("create"), "--index", base, "--key", key], self.folder)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        # These programs name their files in small letters; the index follows.
        self.assertIn("Built %s.ndx for %s.dbf" % (base, base), done.stdout)
        self.assertIn(base + ".ndx", os.listdir(self.folder))
        self.assertNotIn(base.upper() + ".NDX", os.listdir(self.folder))

    def edit(self, base, key_field, text_field, new_text, number_field, new_number, passed=()):
        """Builds the index on UPPER(key field), checks the browse order, then
        Modify: `text_field` of the first record in key order becomes
        `new_text`, `number_field` of the second `new_number` (the form's
        cursor passes over the fields named in `passed`). Returns the record
        numbers (from 0) edited."""
        path = os.path.join(self.folder, base + ".dbf")
        before = read_bytes(path)
        fields = fields_of(before)
        names = [name.upper() for name, _, _ in fields]
        on_form = [name for name in names if name not in passed and not name.startswith("_")]
        key = names.index(key_field.upper())
        _, key_at, key_width = fields[key]
        records = records_of(before)
        order = sorted(range(len(records)),
                       key=lambda n: (records[n][key_at:key_at + key_width].upper(), n))

        self.build_index(base, "UPPER(%s)" % key_field)
        self.assertEqual(read_bytes(path), before, "create --index changed the data file")

        with dbtools.ravel(self.folder, base) as t:
            # A file that names no code page starts with the hint instead.
            t.wait(lambda: "Press F1 - Menu." in t.row(25) or "names no code page" in t.row(25),
                   what="the prompt line")
            # Key order; the ASCII letters of the first column are compared (how
            # cp1252 letters are shown is the code page's business).
            expected = [records[n][key_at:key_at + 4] for n in order]

            def shown_in_order():
                return all(all(b >= 0x80 or chr(b) == c for b, c in zip(want, t.text(row, 1, 4)))
                           for want, row in zip(expected, ROWS))
            t.wait(shown_in_order, what="the records in key order %r" % expected)
            for number, field, value in ((0, text_field, new_text), (1, number_field, new_number)):
                if number == 1:
                    t.key("Down")
                    t.wait(lambda: t.attr(6, 1) == 0xF0, what="the second row highlighted")
                t.key("F1", "Down", "Enter")  # Record > Modify Record
                t.wait_text("F1) SAVE Record", row=2)
                t.key(*(["Down"] * on_form.index(field.upper())))
                t.key("F3")
                t.type(value)
                t.key("F1")
                t.wait_text("Press F1 - Menu.", row=25)
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)

        after = read_bytes(path)
        edited = {order[0]: text_field.upper(), order[1]: number_field.upper()}
        self.assertEqual(len(records_of(after)), len(records))
        # Only the header's date of last update (bytes 1 to 3) may differ.
        self.assertEqual(after[:1] + after[4:32], before[:1] + before[4:32])
        header_length = struct.unpack_from("<H", before, 8)[0]
        self.assertEqual(after[32:header_length], before[32:header_length])
        for n, (old, new) in enumerate(zip(records, records_of(after))):
            for name, at, width in fields:
                if edited.get(n) == name.upper():
                    self.assertNotEqual(new[at:at + width], old[at:at + width], (n, name))
                else:
                    self.assertEqual(new[at:at + width], old[at:at + width], (n, name))
            self.assertEqual(new[0:1], old[0:1])
        end = header_length + len(records) * len(records[0])
        self.assertEqual(after[end:], b"\x1a")
        self.assertEqual(before[end:], b"\x1a"[:len(before) - end])
        return order[0], order[1], fields

    def check_read_back(self, base, edits, checks):
        path = os.path.join(self.folder, base + ".dbf")
        table = list(dbfread.DBF(path, encoding="cp1252", char_decode_errors="strict"))
        gdal = read_back_with_gdal(path)
        for reader, rows in (("dbfread", table), ("GDAL", gdal)):
            lower = [{k.lower(): v for k, v in row.items()} for row in rows]
            for n, field, expected in checks(edits):
                value = lower[n][field.lower()]
                if isinstance(expected, float):
                    self.assertAlmostEqual(float(value), expected, msg=(reader, n, field))
                else:
                    self.assertEqual(str(value).rstrip(), expected, (reader, n, field))

    def test_gdal_lower_case_names_wide_numbers_and_cp1252(self):
        base = make_world(self.folder)
        data = read_bytes(os.path.join(self.folder, "world.dbf"))
        self.assertEqual([(name, width) for name, _, width in fields_of(data)],
                         [("name", 20), ("continent", 15), ("area", 24), ("pop", 33)])
        first, second, _ = self.edit(base, "name", "continent", "Caribbean", "pop", "42")
        self.check_read_back(base, (first, second), lambda e: [
            (e[0], "continent", "Caribbean"), (e[0], "name", "Curaçao"), (e[1], "pop", 42.0),
            (e[1], "area", 1284000.5), (3, "name", "Tromsø"), (0, "area", 323802.123456789)])

    def test_python_dbf_cp1252(self):
        base = make_towns(self.folder)
        first, second, _ = self.edit(base, "NAME", "REGION", "Innlandet", "POP", "61000")
        self.check_read_back(base, (first, second), lambda e: [
            (e[0], "REGION", "Innlandet"), (e[1], "POP", 61000.0), (0, "NAME", "Ålesund"), (1, "NAME", "Bodø")])

    def test_libreoffice_calc(self):
        if shutil.which("soffice") is None:
            self.skipTest("LibreOffice is not installed")
        base = make_calc(self.folder)
        first, second, _ = self.edit(base, "NAME", "TOWN", "Sarh", "AREA", "12.5")
        self.check_read_back(base, (first, second), lambda e: [
            (e[0], "TOWN", "Sarh"), (e[1], "AREA", 12.5), (e[0], "NAME", "Chad")])

    def test_files_beyond_the_engine_are_refused_with_the_reason(self):
        make_wide(self.folder)
        make_seven(self.folder)
        for base, line in (("wide", "ERROR: WIDE.DBF: 282 fields, at most 128"),
                           ("seven", "ERROR: SEVEN.DBF: a dBASE 7 table (version byte 0x04), not read here")):
            path = os.path.join(self.folder, base + ".dbf")
            before = read_bytes(path)
            done = run([term.program("create"), "--index", base, "--key", "X"], self.folder)
            self.assertEqual(done.returncode, 1, done.stdout)
            self.assertIn(line + "\n", done.stdout)
            with dbtools.ravel(self.folder, base) as t:
                self.assertEqual(t.wait_exit(), 1)
                self.assertTrue(t.contains(line), t.dump())
                self.assertFalse(t.contains("Re-Index"), t.dump())
            self.assertEqual(read_bytes(path), before)
            self.assertEqual(sorted(n for n in os.listdir(self.folder) if n.upper().endswith(".NDX")), [])

    # ---- the later members of the family ----------------------------------

    def index_of(self, base):
        """The index create --index built for `base`, whatever the case of
        its name."""
        names = [n for n in os.listdir(self.folder) if n.upper() == base.upper() + ".NDX"]
        self.assertEqual(len(names), 1, os.listdir(self.folder))
        return os.path.join(self.folder, names[0])

    def check_shown_as_dbfread_reads(self, base):
        """Builds the index on NAME; the browse shows the first field of each
        record in key order, and Display Record of each shows every field
        (hidden ones left out) as python3-dbfread reads it."""
        path = os.path.join(self.folder, base + ".dbf")
        rows = list(dbfread.DBF(path, encoding="cp437", char_decode_errors="strict"))
        before = read_bytes(path)
        self.build_index(base, "NAME")
        self.assertEqual(read_bytes(path), before, "create --index changed the data file")
        order = sorted(range(len(rows)), key=lambda n: (rows[n]["NAME"], n))
        with dbtools.ravel(self.folder, base) as t:
            t.wait(lambda: t.text(5, 1, 1) != " ", what="the browse filled")
            for row, n in zip(ROWS, order):
                self.assertEqual(t.text(row, 1, len(rows[n]["NAME"])), rows[n]["NAME"], t.dump())
            self.check_browse_columns(t, rows, order)
            for step, n in enumerate(order):
                if step:
                    t.key("Down")
                    t.wait(lambda: t.attr(5 + step, 1) == 0xF0, what="row %d highlighted" % (step + 1))
                t.key("Enter")
                t.wait_text("DISPLAY RECORD", row=1)
                names = [name for name in rows[n] if not name.startswith("_")]
                for line, name in enumerate(names):
                    self.assertEqual(t.text(5 + line, 1, 11), name.ljust(10) + ":", t.dump())
                    shown = t.text(5 + line, 12, 69).strip()
                    self.assertTrue(shown_as_dbfread_reads(rows[n][name], shown), (name, rows[n][name], shown))
                self.assertEqual(t.text(5 + len(names), 1, 11).strip(), "")
                t.key("Esc")
                t.wait(lambda: "DISPLAY RECORD" not in t.row(1), what="the main screen")
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(read_bytes(path), before)

    def check_browse_columns(self, t, rows, order):
        """Right brings each field in turn to the browse's first column: its
        values are what python3-dbfread reads (dates as stored, memos left
        blank as the browse leaves them); Left goes back."""
        names = [name for name in rows[0] if not name.startswith("_")]
        for k, name in enumerate(names):
            if k:
                t.key("Right")
                t.wait(lambda: t.row(3).split()[0] == name, what="%s first in the browse" % name)
            header = t.row(3)
            width = header.index(" " + names[k + 1] + " ") + 1 if k + 1 < len(names) else 80
            for row, n in zip(ROWS, order):
                shown, value = t.text(row, 1, width).strip(), rows[n][name]
                if isinstance(value, datetime.date) and not isinstance(value, datetime.datetime):
                    self.assertEqual(shown, value.strftime("%Y%m%d"), (name, t.dump()))
                elif name == "NOTE":
                    self.assertEqual(shown, "", (name, t.dump()))
                else:
                    self.assertTrue(shown_as_dbfread_reads(value, shown), (name, value, shown, t.dump()))
        t.key(*["Left"] * (len(names) - 1))
        t.wait(lambda: t.row(3).split()[0] == names[0], what="the browse back at its first column")

    def check_exported_as_dbfread_reads(self, base):
        """export gives every field of every record as python3-dbfread
        reads it (dates and times in ISO order, memos as their text)."""
        rows = list(dbfread.DBF(os.path.join(self.folder, base + ".dbf"), encoding="cp437"))
        done = run([term.program("export"), base], self.folder)
        self.assertEqual(done.returncode, 0, done.stderr)
        exported = list(csv.DictReader(io.StringIO(done.stdout)))
        self.assertEqual(len(exported), len(rows))
        for row, out in zip(rows, exported):
            for name, value in row.items():
                if name.startswith("_"):
                    continue
                if isinstance(value, datetime.date):  # a datetime too
                    value = value.isoformat(" ") if isinstance(value, datetime.datetime) else value.isoformat()
                if isinstance(value, (int, float, decimal.Decimal)) and not isinstance(value, bool):
                    self.assertEqual(decimal.Decimal(out[name]), decimal.Decimal(repr(value) if isinstance(value, float)
                                                                                  else value), (name, out))
                else:
                    self.assertEqual(out[name], (value or "").rstrip(), (name, out))

    def check_read_only(self, base, line, memo):
        """A session that tries Add, Modify, F8 and Purge (each refused with
        the line) and a Re-Index (which builds the index) leaves the data and
        memo files byte for byte as they were."""
        files = [os.path.join(self.folder, base + ext) for ext in (".dbf", memo) if ext]
        before = [read_bytes(f) for f in files]
        with dbtools.ravel(self.folder, base) as t:
            t.wait_text(line, row=25)
            options = ["F1", "Right", "Right", "Right", "Right"]
            for keys in (["F1", "Enter"], ["F1", "Down", "Enter"], ["F8"], options + ["Down", "Enter"]):
                t.key("Esc")
                t.wait(lambda: "ERROR" not in t.row(25), what="the line taken away")
                t.key(*keys)
                t.wait_text("ERROR: " + line, row=25)
            t.key("Esc")
            t.wait(lambda: "ERROR" not in t.row(25), what="the line taken away")
            t.key(*options, "Enter")
            t.wait_text("to select field", row=25)
            t.key("Enter")
            # The open after the Re-Index shows the line again.
            t.wait_text("INDEXING FILE", timeout=20)
            t.wait(lambda: t.row(25).startswith(line), timeout=20, what="the line at the open again")
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        self.assertEqual([read_bytes(f) for f in files], before)
        self.assertTrue(os.path.exists(self.index_of(base)))

    def edit_and_read_back(self, base, number_field, new_number, passed=()):
        os.remove(self.index_of(base))
        first, second, _ = self.edit(base, "NAME", "NAME", "Stavanger", number_field, new_number, passed)
        rows = list(dbfread.DBF(os.path.join(self.folder, base + ".dbf"), encoding="cp437"))
        self.assertEqual(rows[first]["NAME"], "Stavanger")
        self.assertAlmostEqual(float(rows[second][number_field]), float(new_number))
        self.assertEqual(rows[2]["FOUNDED"], datetime.date(1794, 8, 20))

    def test_type_f_from_perl_xbase_is_edited_as_n(self):
        make_fylk(self.folder)
        first, second, _ = self.edit("fylk", "NAVN", "NAVN", "Trondheim", "AREA", "341.2")
        self.assertEqual((first, second), (1, 0))
        rows = list(dbfread.DBF(os.path.join(self.folder, "fylk.dbf")))
        self.assertEqual([row["NAVN"] for row in rows], ["Oslo", "Trondheim"])
        self.assertAlmostEqual(rows[0]["AREA"], 341.2)

    def test_foxpro_two_opens_shows_its_memos_and_is_edited(self):
        make_foxpro(self.folder)
        self.check_shown_as_dbfread_reads("foxp")
        self.check_exported_as_dbfread_reads("foxp")
        self.edit_and_read_back("foxp", "AREA", "12.5")

    def test_dbase_four_opens_shows_its_memos_and_is_edited(self):
        make_dbase4(self.folder)
        self.check_shown_as_dbfread_reads("db4")
        self.check_exported_as_dbfread_reads("db4")
        self.edit_and_read_back("db4", "POP", "123")

    def test_visual_foxpro_of_text_fields_is_edited(self):
        table = dbf.Table(os.path.join(self.folder, "vtext.dbf"), "NAME C(12); AREA N(10,2); POP N(8,0); FOUNDED D",
                          dbf_type="vfp")
        table.open(dbf.READ_WRITE)
        for name, area, pop, _, founded in TOWNS:
            table.append((name, area, pop, founded))
        table.close()
        self.check_shown_as_dbfread_reads("vtext")
        self.edit_and_read_back("vtext", "POP", "9")

    def test_visual_foxpro_with_binary_fields_is_shown_printed_and_edited(self):
        make_visual(self.folder)
        self.check_shown_as_dbfread_reads("vfox")
        rows = list(dbfread.DBF(os.path.join(self.folder, "vfox.dbf")))
        printed = os.path.join(self.folder, "printed.prn")
        with dbtools.ravel(self.folder, "vfox", RAVEL_PRINTER=printed) as t:
            t.wait(lambda: t.text(5, 1, 6) == "Bergen", what="the browse filled")
            # Print Record of Bergen, the first in key order.
            t.key("F1", "Down", "Down", "Down", "Down", "Enter")
            t.wait(lambda: os.path.exists(printed) and sum(
                line != b"" and line.strip(b"-") == b"" for line in dbtools.read_bytes(printed).split(b"\r\n")) == 3,
                   timeout=10, what="the printout's closing rule")
            # The form passes over the binary fields, with a beep and a line.
            t.key("F1", "Down", "Enter")
            t.wait_text("F1) SAVE Record", row=2)
            t.key("Down")
            t.wait_text("Field AREA of type B cannot be edited", row=25)
            t.wait(lambda: t.cursor()[:2] == (11, 12), what="the cursor on NICK, past AREA to NOTE")
            t.key("Esc", "F10")
            self.assertEqual(t.wait_exit(), 0)
        lines = dbtools.read_bytes(printed).decode("cp437").split("\r\n")
        for name in ("AREA", "POP", "PRICE", "SEEN"):
            line = [line for line in lines if line.startswith(name.ljust(14))]
            self.assertEqual(len(line), 1, lines)
            self.assertTrue(shown_as_dbfread_reads(rows[1][name], line[0][14:].strip()), (name, line))
        self.check_exported_as_dbfread_reads("vfox")
        binary = ("AREA", "POP", "PRICE", "SEEN", "NOTE")
        self.edit_and_read_back("vfox", "RANK", "77", passed=binary)
        # Add: the new record's binary fields are empty, as Visual FoxPro adds them.
        with dbtools.ravel(self.folder, "vfox") as t:
            t.wait(lambda: t.text(5, 1, 4) == "Oslo", what="the browse filled")
            t.key("F1", "Enter")
            t.wait_text("F1) SAVE Record", row=2)
            t.type("Haugesund")
            t.key("Down", "Down", "Down")
            t.type("5")
            t.key("F1")
            t.wait(lambda: "Haugesund" in t.row(5), what="the new record in the browse")
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        added = list(dbfread.DBF(os.path.join(self.folder, "vfox.dbf")))[3]
        self.assertEqual((added["NAME"], added["RANK"], added["POP"], added["AREA"], added["PRICE"]),
                         ("Haugesund", 5, 0, 0.0, 0))
        self.assertIn(added["SEEN"], (None, ""))
        self.assertIn(added["NOTE"], (None, ""))
        # python3-dbf, which wrote the file, reads it back; the null flags are
        # the bytes of _NullFlags, which the byte comparison found unchanged.
        table = dbf.Table(os.path.join(self.folder, "vfox.dbf"))
        table.open(dbf.READ_ONLY)
        self.assertEqual([(row.name.strip(), row.pop, row.rank) for row in table],
                         [("Oslo", 709000, 77), ("Stavanger", 285000, 2), ("Tromso", 77000, 3), ("Haugesund", 0, 5)])
        table.close()

    def test_visual_foxpro_with_its_cdx_is_shown_and_read_only(self):
        make_visual(self.folder, production_index=True)
        self.check_shown_as_dbfread_reads("vfox")
        self.check_read_only("vfox", "Read-only: VFOX.DBF: a production index (.CDX) would go stale", ".fpt")

    def test_a_production_index_makes_dbase_four_read_only(self):
        make_dbase4(self.folder, "mdx", production_index=True)
        before = read_bytes(os.path.join(self.folder, "mdx.dbf"))
        self.build_index("mdx", "NAME")
        self.assertEqual(read_bytes(os.path.join(self.folder, "mdx.dbf")), before)
        self.check_read_only("mdx", "Read-only: MDX.DBF: a production index (.MDX) would go stale", ".dbt")

    def test_lines_naming_the_file_and_the_leniency_of_other_readers(self):
        # A field list ended by 0x0A where the header length says it ends.
        make_dbase4(self.folder, "lf")
        path = os.path.join(self.folder, "lf.dbf")
        data = bytearray(read_bytes(path))
        data[32 + 5 * 32] = 0x0A
        with open(path, "wb") as f:
            f.write(bytes(data))
        self.assertEqual([row["NAME"] for row in dbfread.DBF(path)], ["Oslo", "Bergen", "Tromso"])
        self.check_shown_as_dbfread_reads("lf")
        # A memo file that is missing: its line names it, the memo fields say so.
        os.remove(os.path.join(self.folder, "lf.dbt"))
        with dbtools.ravel(self.folder, "lf") as t:
            t.wait_text("while trying to open MEMO file: LF.DBT", row=25)
            t.wait(lambda: t.text(5, 1, 6) == "Bergen", what="the browse filled")
            t.key("Enter")
            t.wait_text("DISPLAY RECORD", row=1)
            self.assertEqual(t.text(8, 1, 30), "NOTE      :(memo file missing)")
            t.key("Esc", "F10")
            self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(read_bytes(path), bytes(data))
        # A data file without fields: one line names it, at start and in create.
        header = bytearray(33)
        header[0] = 0x03
        struct.pack_into("<IHH", header, 4, 0, 33, 1)
        header[32] = 0x0D
        path = os.path.join(self.folder, "empty.dbf")
        with open(path, "wb") as f:
            f.write(bytes(header) + b"\x1a")
        done = run([term.program("create"), "--index", "empty", "--key", "X"], self.folder)
        self.assertEqual(done.returncode, 1)
        self.assertIn("ERROR: EMPTY.DBF: no fields to build a key from\n", done.stdout)
        with dbtools.ravel(self.folder, "empty") as t:
            t.wait_text("Read-only: EMPTY.DBF: it has no fields", row=25)
            t.key("F10")
            t.wait_exit()
        self.assertEqual(read_bytes(path), bytes(header) + b"\x1a")


if __name__ == "__main__":
    unittest.main()

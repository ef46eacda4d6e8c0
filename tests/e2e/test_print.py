"""Printing end to end: ravel in a pseudo-terminal with RAVEL_PRINTER naming
a file. Print > Selected Record(s) on the sample database (or, when the
build has not made it, a small database written by python3-dbf) must leave
the whole report in that file; Record > Print Record the record printout;
and a printer that cannot be reached, or answers out of paper, shows the
printer error box and nothing is printed."""

import os
import shutil
import struct
import sys
import unittest

import dbtools

BUILD = os.environ.get("RAVEL_BUILD_DIR", "build")
SAMPLE = os.path.join(BUILD, "sample")
SAMPLE_FILES = ["CUSTOMER.DBF", "CUSTOMER.DBT", "CUSTOMER.NDX", "RAVEL.INI"]
END_LINE = b"-----------End Of Report----------"


def make_database(folder):
    """Twelve customers indexed on LAST: the stand-in for the sample."""
    names = [("ANN", "MILLER"), ("BOB", "ADAMS"), ("CY", "JONES"), ("DI", "BAKER"), ("ED", "YOUNG"),
             ("FAY", "CLARK"), ("GUS", "HILL"), ("HAL", "KING"), ("IDA", "LEWIS"), ("JO", "MOORE"),
             ("KIM", "NASH"), ("LEE", "OWENS")]
    dbtools.write_table(os.path.join(folder, "CUSTOMER.DBF"),
                        "FIRST C(15); LAST C(15); CITY C(20); AMOUNT N(10,2)",
                        [(first, last, "SPRINGFIELD", 10.5 * n) for n, (first, last) in enumerate(names)])
    dbtools.write_index(os.path.join(folder, "CUSTOMER.NDX"), "LAST",
                        [(last.ljust(15), n + 1) for n, (_, last) in enumerate(names)])


def prepare(folder):
    """The sample copied into `folder` when the build has it, else a stand-in."""
    if all(os.path.exists(os.path.join(SAMPLE, f)) for f in SAMPLE_FILES):
        for f in SAMPLE_FILES:
            shutil.copy(os.path.join(SAMPLE, f), folder)
    else:
        make_database(folder)


def read_dbf(path):
    """Field (name, type, width) list and raw records (deletion flag first)."""
    with open(path, "rb") as f:
        data = f.read()
    header_length, record_length = struct.unpack_from("<HH", data, 8)
    count = struct.unpack_from("<I", data, 4)[0]
    fields = []
    at = 32
    while data[at] != 0x0D:
        name = data[at:at + 11].split(b"\x00")[0].decode("ascii")
        fields.append((name, chr(data[at + 11]), data[at + 16]))
        at += 32
    records = [data[header_length + i * record_length:header_length + (i + 1) * record_length]
               for i in range(count)]
    return fields, records


def printer_width(folder):
    path = os.path.join(folder, "RAVEL.INI")
    if not os.path.exists(path):
        return 80
    with open(path, "rb") as f:
        width = struct.unpack_from("<h", f.read(), 8)[0]
    return width if width > 0 else 80


def expected_report(folder, width):
    """The report of every record in index order (the index is on LAST)."""
    fields, records = read_dbf(os.path.join(folder, "CUSTOMER.DBF"))
    offsets, at = [], 1
    for _, _, size in fields:
        offsets.append(at)
        at += size
    columns, total = [], 0
    for i, (name, kind, size) in enumerate(fields):
        if total >= width:
            break
        columns.append(i)
        total += max(len(name), size) + 1

    def fitted(text, size):
        return text[:size].ljust(size)

    heading = b"".join(fitted(fields[i][0].encode("ascii"), max(len(fields[i][0]), fields[i][2]) + 1)
                       for i in columns)[:width]

    def row(record):
        parts = []
        for i in columns:
            name, kind, size = fields[i]
            column = max(len(name), size) + 1
            value = b"" if kind == "M" else record[offsets[i]:offsets[i] + size]
            parts.append(fitted(value, column))
        return b"".join(parts)[:width]

    last = [i for i, f in enumerate(fields) if f[0] == "LAST"][0]
    order = sorted(range(len(records)),
                   key=lambda n: (records[n][offsets[last]:offsets[last] + fields[last][2]], n))
    lines = [row(records[n]) for n in order]
    rule = b"=" * width
    out = b""
    pages = [lines[i:i + 50] for i in range(0, len(lines), 50)] or [[]]
    for number, page in enumerate(pages, start=1):
        if number > 1:
            out += b"\r\r\n\r\r\n\f"
        out += b" " * (width // 2 - 4) + b"Page: " + str(number).encode() + b" \r\r\n"
        out += rule + b"\r\n" + heading + b"\r\n" + rule + b"\r\n"
        out += b"".join(line + b"\r\n" for line in page)
    return out + b"\r\n\r\n\r\n" + b" " * (width // 2 - 18) + END_LINE + b"\r\n"


def ravel(folder, printer, **env):
    return dbtools.ravel(folder, RAVEL_PRINTER=printer, **env)


class PrintTest(dbtools.FolderTest):
    def setUp(self):
        super().setUp()
        prepare(self.folder)
        self.output = os.path.join(self.folder, "printed.prn")

    def test_selected_records_report_goes_to_the_named_file(self):
        width = printer_width(self.folder)
        expected = expected_report(self.folder, width)
        with ravel(self.folder, self.output) as t:
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F1", "Right", "Right")
            t.wait_text("Selected Record(s)", row=3)
            t.key("Enter")
            t.wait(lambda: END_LINE in dbtools.read_bytes(self.output), timeout=30, what="the end of the report")
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        report = dbtools.read_bytes(self.output)
        self.assertEqual(report, expected)

    def test_print_record_prints_the_dated_heading_and_every_field(self):
        fields, _ = read_dbf(os.path.join(self.folder, "CUSTOMER.DBF"))
        width = printer_width(self.folder)
        with ravel(self.folder, self.output) as t:
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F1", "Down", "Down", "Down", "Down")
            t.wait(lambda: t.attr(8, 5) == 0x4F, what="Print Record highlighted")
            self.assertEqual(t.text(8, 5, 20), " Print Record       ")
            t.key("Enter")
            rule = b"-" * (width - 1) + b"\r\n"
            t.wait(lambda: dbtools.read_bytes(self.output).count(rule) == 3, timeout=10, what="the closing rule")
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        lines = dbtools.read_bytes(self.output).split(b"\r\n")
        self.assertEqual(lines[0], b"-" * (width - 1))
        self.assertTrue(lines[1].startswith(b"Record printout" + b" " * (width - 50) + b"Printed "), lines[1])
        rules = [i for i, line in enumerate(lines) if line == b"-" * (width - 1)]
        self.assertEqual(len(rules), 3)
        # The heading may take two lines: a long month name moves the time on.
        self.assertIn(rules[1], (2, 3))
        body = lines[rules[1] + 1:rules[2]]
        self.assertEqual(len(body), len(fields))
        for line, (name, _, _) in zip(body, fields):
            self.assertTrue(line.startswith(name.encode("ascii").ljust(14)), line)
        self.assertEqual(lines[-1], b"")

    def test_unreachable_printer_shows_the_box_and_prints_nothing(self):
        missing = os.path.join(self.folder, "no such folder", "LPT1.PRN")
        with ravel(self.folder, missing) as t:
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F1", "Right", "Right")
            t.wait_text("Selected Record(s)", row=3)
            t.key("Enter")
            t.wait_text(" Printer Error! ", row=10)
            self.assertEqual(t.text(11, 24, 20), " Printer not Ready  ")
            t.wait(lambda: "Printer Error" not in t.row(10), what="the box to close")
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        self.assertFalse(os.path.exists(os.path.dirname(missing)))

    def test_forced_out_of_paper_status_shows_its_box(self):
        with ravel(self.folder, self.output, RAVEL_PRINTER_STATUS="0x30") as t:
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F1", "Down", "Down", "Down", "Down")
            t.wait(lambda: t.attr(8, 5) == 0x4F, what="Print Record highlighted")
            t.key("Enter")
            t.wait_text(" Printer Error! ", row=10)
            self.assertEqual(t.text(11, 24, 20), "Printer out of paper")
            t.wait(lambda: "Printer Error" not in t.row(10), what="the box to close")
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(dbtools.read_bytes(self.output), b"")


if __name__ == "__main__":
    sys.argv[1:] = []
    unittest.main()

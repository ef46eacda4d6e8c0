"""The sample database and the distribution folder as the build leaves them.

Reads <build>/dist with independent readers (python3-dbfread for the data and
memo files, a small reader of the dBASE III index here) and compares every
record with the sample's customer list; checks that the working copy in
<build>/sample (which may have been changed since) holds the same files; then starts ravel on a copy of the sample in a
pseudo-terminal and checks that it opens without any error on row 25, shows
a customer's notes from the memo file, and that its editor shows the sample's help file and saves it back unchanged.
Reads every menu item off the running program's pull-down menus and checks
that the manual RAVEL.DOC names each of them, and that the tutorial states
the column settings the shipped RAVEL.INI really gives.
"""

import os
import re
import shutil
import struct
import sys
import tempfile

import dbf
import dbfread

import dbtools
import term

BUILD = os.environ.get("RAVEL_BUILD_DIR", "build")
DIST = os.path.join(BUILD, "dist")
INSTALL_COPY = os.path.join(BUILD, "sample-install")
WORKING_COPY = os.path.join(BUILD, "sample")
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sample")

TEN_FILES = ["RAVEL.EXE", "RAVEL.INI", "RAVEL.DOC", "CREATE.EXE", "TUTORIAL.DOC",
             "CUSTOMER.DBF", "CUSTOMER.NDX", "CUSTOMER.BAK", "ORDER.FRM", "SAMPLE.LTR"]
EDITOR_FILES = ["CUSTOMER.HLP", "CUSTOMER.LBL", "CUSTOMER.COL", "SAMPLE.LTR", "ORDER.FRM"]
FIELDS = [("FIRST", "C", 15, 0), ("LAST", "C", 15, 0), ("COMPANY", "C", 25, 0),
          ("ADDRESS", "C", 25, 0), ("CITY", "C", 20, 0), ("STATE", "C", 2, 0),
          ("ZIP", "C", 10, 0), ("PHONE", "C", 14, 0), ("AMOUNT", "N", 10, 2),
          ("LASTORDER", "D", 8, 0), ("ACTIVE", "L", 1, 0), ("NOTES", "M", 10, 0)]


def customer_list():
    """The customers as the sample's list gives them, each a dict of the record's values."""
    customers = []
    with open(os.path.join(SOURCE, "customers.txt"), encoding="ascii") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            parts = line.split("|")
            assert len(parts) == 12, line
            values = dict(zip([f[0] for f in FIELDS], parts))
            values["AMOUNT"] = float(values["AMOUNT"])
            values["ACTIVE"] = values["ACTIVE"] == "Y"
            values["NOTES"] = values["NOTES"].replace("~", "\r\n")
            customers.append(values)
    return customers


def check_data_file(folder, with_notes=True):
    """The records of CUSTOMER.DBF; the distribution's copy has no NOTES
    field, because the installer's file list carries no memo file."""
    fields = FIELDS if with_notes else FIELDS[:-1]
    table = dbfread.DBF(os.path.join(folder, "CUSTOMER.DBF"), char_decode_errors="strict")
    assert [(f.name, f.type, f.length, f.decimal_count) for f in table.fields] == fields
    records = list(table)
    expected = customer_list()
    assert len(records) == len(expected) == 200, len(records)
    for number, (record, wanted) in enumerate(zip(records, expected), 1):
        for name, _type, _width, _decimals in fields:
            got = record[name]
            if name == "LASTORDER":
                got = got.strftime("%Y%m%d") if got else ""
            elif name == "NOTES":
                got = got or ""
            assert got == wanted[name], (number, name, got, wanted[name])
    with open(os.path.join(folder, "CUSTOMER.DBF"), "rb") as f:
        header = f.read(4)
    if not with_notes:
        assert header[0] == 0x03, header  # dBASE III without a memo file
        assert not os.path.exists(os.path.join(folder, "CUSTOMER.DBT"))
        print("ok data file without memo field in", folder)
        return
    assert header[0] == 0x83, header  # dBASE III with a memo file
    # A second, independent reader: python3-dbf.
    table = dbf.Table(os.path.join(folder, "CUSTOMER.DBF"))
    table.open(dbf.READ_ONLY)
    try:
        assert len(table) == 200
        first = table[0]
        assert (first.first.strip(), first.last.strip(), first.amount) == ("John", "Smith", 1250.0)
        assert first.notes.startswith("Long-time customer since 1989.")
    finally:
        table.close()
    print("ok data and memo file in", folder)


def check_index(folder):
    index = dbtools.read_index(os.path.join(folder, "CUSTOMER.NDX"))
    assert (index.expression, index.key_length, index.key_type) == ("LAST", 15, 0), index[:3]
    customers = customer_list()
    wanted = sorted(((c["LAST"].ljust(15), n) for n, c in enumerate(customers, 1)),
                    key=lambda e: (e[0].encode("ascii"), e[1]))
    assert index.entries == wanted, index.entries[:5]
    print("ok index in", folder)


def check_companion_files(folder):
    with open(os.path.join(folder, "CUSTOMER.DBF"), "rb") as a, \
            open(os.path.join(folder, "CUSTOMER.BAK"), "rb") as b:
        assert a.read() == b.read()
    with open(os.path.join(folder, "RAVEL.INI"), "rb") as f:
        assert struct.unpack("<10h", f.read()) == (0, 0, 0, 0, 80, 3, 25, 2, 80, 0)
    field_names = {f[0] for f in FIELDS}
    for name in EDITOR_FILES:
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        lines = data.split(b"\r\n")
        assert lines[-1] == b"" and all(line.endswith(b"\xff") for line in lines[:-1]), name
        assert len(lines) - 1 <= 150 and all(len(line) <= 79 for line in lines), name
        text = data.decode("latin-1")
        for code in text.split("*#")[1:]:
            code = code.split("#*")[0]
            if code.startswith("@DATE") and "(" in code:
                code = code[code.index("(") + 1:code.index(")")]
            assert code in field_names or code in ("@DATE", "@MMDDYY", "@TIME"), (name, code)
    with open(os.path.join(folder, "CUSTOMER.LBL"), "rb") as f:
        assert len(f.read().split(b"\r\n")) - 1 <= 10
    for name in ("RAVEL.DOC", "TUTORIAL.DOC"):
        with open(os.path.join(folder, name), encoding="ascii") as f:
            text = f.read()
        assert len(text) > 1000, name
        # Plain text to read on an 80-column screen.
        long_lines = [line for line in text.split("\n") if len(line) > 78]
        assert not long_lines, (name, long_lines)
    print("ok companion files in", folder)


def check_distribution():
    for name in TEN_FILES:
        assert os.path.isfile(os.path.join(DIST, name)), name
    for name, program in (("RAVEL.EXE", "ravel"), ("CREATE.EXE", "create")):
        with open(os.path.join(DIST, name), "rb") as a, open(term.program(program), "rb") as b:
            assert a.read() == b.read(), name
        assert os.access(os.path.join(DIST, name), os.X_OK), name
    print("ok distribution folder")


def sample_files(folder):
    return sorted(n for n in os.listdir(folder)
                  if n.isupper() and not n.endswith(".EXE") and os.path.isfile(os.path.join(folder, n)))


def check_working_copy():
    assert sample_files(WORKING_COPY) == sample_files(INSTALL_COPY), sample_files(WORKING_COPY)
    print("ok working copy")


def copy_sample(folder):
    for name in sample_files(INSTALL_COPY):
        shutil.copy(os.path.join(INSTALL_COPY, name), folder)


def check_ravel_opens_the_sample():
    with tempfile.TemporaryDirectory() as folder:
        copy_sample(folder)
        with dbtools.ravel(folder) as t:
            t.wait_text("Press F1 - Menu.", row=25)
            t.settle(0.5)
            # Start-up messages stay on row 25 only for a moment: look at all
            # the program wrote.
            assert b"ERROR" not in t.raw and b"currupt" not in t.raw, t.raw
            assert t.contains(" Record "), t.dump()
            # The third customer in index order, Lisa Allen, has notes in the memo file.
            t.key("Down", "Down", "Enter")
            t.wait_text("DISPLAY RECORD", row=1)
            t.wait_text("NOTES     :Account opened by phone. Ask for the purchasing office.")
            assert "LAST      :Allen" in t.dump(), t.dump()
            t.key("Esc")
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F10")
            assert t.wait_exit() == 0
            assert t.restored()
    print("ok ravel opens the sample")


def check_help_file_in_the_editor():
    with tempfile.TemporaryDirectory() as folder:
        copy_sample(folder)
        with dbtools.ravel(folder) as t:
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F1")
            t.wait_text(" Add New Record ")
            t.key("Left", "Left")  # Record, Quit, Help
            t.wait_text(" Help Using RAVEL ")
            t.key("Down", "Enter")
            t.wait_text("Editing: CUSTOMER.HLP", row=1)
            assert "HELP FOR THE SAMPLE CUSTOMER DATABASE" in t.row(2), t.dump()
            assert "LAST        character   15     last name (the index key)" in t.row(14), t.dump()
            t.key("F1")
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F10")
            assert t.wait_exit() == 0
        with open(os.path.join(folder, "CUSTOMER.HLP"), "rb") as a, \
                open(os.path.join(DIST, "CUSTOMER.HLP"), "rb") as b:
            assert a.read() == b.read()
    print("ok the help file in the editor")


MENU_COLUMNS = (5, 13, 21, 28, 37, 46, 54, 65)


def menu_items(t, column):
    """The item texts of the open pull-down whose title starts at `column`,
    separators left out."""
    items = []
    bar = t.text(3, column - 1, 1)
    for row in range(3, 12):
        line = t.text(row, column - 1, 40)
        if not line.startswith(bar):
            break
        item = line[1:line.index(bar, 1)]
        if item.strip(item[0]) and item.strip():
            items.append(item)
    return items


def words(path):
    with open(path, encoding="ascii") as f:
        return " ".join(f.read().split())


def check_manuals_match_the_menus():
    with tempfile.TemporaryDirectory() as folder:
        copy_sample(folder)
        with dbtools.ravel(folder) as t:
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F1")
            t.wait_text(" Add New Record ")
            menus = []
            for column in MENU_COLUMNS:
                t.settle(0.2)
                menus.append(menu_items(t, column))
                t.key("Right")
            t.key("Esc")
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F10")
            assert t.wait_exit() == 0
    assert [len(items) for items in menus] == [5, 3, 6, 5, 3, 6, 2, 2], menus
    manual = words(os.path.join(DIST, "RAVEL.DOC"))
    config = {}
    for items in menus:
        for item in items:
            # Values shown in an item (Config numbers, the current letter,
            # the letter type) are not part of its name.
            name = " ".join(item.split("<")[0].split())
            value = re.search(r" (\d+|OFF)$", name)
            if value:
                name = name[:value.start()]
                config[name] = value.group(1)
            assert name in manual, name
    assert sorted(config) == ["Column Spacing", "Column Width", "Left Margin", "Printer Width",
                              "Total Columns", "Word Wrap"], config
    tutorial = words(os.path.join(DIST, "TUTORIAL.DOC"))
    for name in ("Total Columns", "Column Width", "Column Spacing"):
        assert "%s %s" % (name, config[name]) in tutorial, (name, config[name])
    print("ok the manual names every menu item; the tutorial gives the shipped column settings")


def main():
    check_distribution()
    check_data_file(DIST, with_notes=False)
    check_index(DIST)
    check_companion_files(DIST)
    check_data_file(INSTALL_COPY)
    check_index(INSTALL_COPY)
    check_working_copy()
    check_ravel_opens_the_sample()
    check_help_file_in_the_editor()
    check_manuals_match_the_menus()
    return 0


if __name__ == "__main__":
    sys.exit(main())

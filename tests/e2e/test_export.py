"""The export program end to end: its CSV, read back by Python's csv
module, holds python3-dbfread's records of the same file in the same order
with the same values: the sample (record order and index order, memo texts
included) and a cp1252 table made by python3-dbf (letters outside ASCII,
commas and quotes, a deleted record, a memo). --where picks what Multiple
Select picks in ravel, typed in the pseudo-terminal while ravel has the
database open, for the expressions that dialogue builds. A bad expression,
an unknown field, a missing file and a wrong command line are refused with
one line (and the usage), write nothing, and no export changes a byte or
the time of the database's files.
"""

import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile

import dbfread

import dbtools
import term
import test_sample_tutorial as tutorial

BUILD = os.environ.get("RAVEL_BUILD_DIR", "build")
SAMPLE = os.path.join(BUILD, "sample-install")


def export(folder, *args):
    return subprocess.run([term.program("export"), *args], cwd=folder, capture_output=True, timeout=60)


def rows_of(done):
    assert done.returncode == 0, done
    text = done.stdout.decode("utf-8")
    assert text.endswith("\r\n"), text[-20:]
    return list(csv.reader(io.StringIO(text, newline="")))


def cell(value, raw):
    """The CSV cell python3-dbfread's value stands for; `raw` is the stored
    field, for numbers as stored."""
    if value is True or value is False:
        return "T" if value else "F"
    if isinstance(value, (int, float)):
        return raw.decode("ascii").strip()
    if value is None:
        return ""
    if hasattr(value, "isoformat"):
        return value.isoformat()
    return value


def expected_rows(path, recnos=None, fields=None):
    """Header and rows from python3-dbfread: the records not deleted, in
    record order or in the order of `recnos`."""
    table = dbfread.DBF(path, load=True)
    raw = dbfread.DBF(path, raw=True, load=True)
    names = fields or table.field_names
    numbered = {}
    n = 0
    # dbfread gives the records and the deleted ones apart; number them as the file does.
    with open(path, "rb") as f:
        data = f.read()
    header_length = int.from_bytes(data[8:10], "little")
    record_length = int.from_bytes(data[10:12], "little")
    count = int.from_bytes(data[4:8], "little")
    live = iter(zip(table.records, raw.records))
    for recno in range(1, count + 1):
        if data[header_length + (recno - 1) * record_length] != ord("*"):
            numbered[recno] = next(live)
    order = [r for r in (recnos or sorted(numbered)) if r in numbered]
    rows = [list(names)]
    for recno in order:
        record, stored = numbered[recno]
        rows.append([cell(record[name], stored[name]) for name in names])
    return rows


def check_sample(folder):
    data = os.path.join(folder, "CUSTOMER.DBF")
    assert rows_of(export(folder, "CUSTOMER")) == expected_rows(data)
    index = dbtools.read_index(os.path.join(folder, "CUSTOMER.NDX"))
    in_index = [recno for _key, recno in index.entries]
    assert rows_of(export(folder, "customer", "--index", "customer")) == expected_rows(data, in_index)
    fields = ["LAST", "NOTES", "AMOUNT"]
    got = rows_of(export(folder, "CUSTOMER", "--fields", "last,Notes,AMOUNT"))
    assert got == expected_rows(data, fields=fields), got[:3]
    assert any("\r\n" in row[1] for row in got[1:]), "the sample's memos have several lines"
    print("ok the sample as python3-dbfread reads it: %d records, record and index order" % (len(got) - 1))


CP1252_ROWS = [("Zürich", "Müller, Anna", 12.5, (1999, 12, 31), True, "Grüße aus Zürich\r\nund €"),
               ("Århus", 'Say "hej"', 0, None, False, ""),
               ("Montréal", "Côté", -3.25, (2001, 2, 3), None, "Œuvre: 1ère")]


def make_cp1252(folder):
    import datetime
    path = os.path.join(folder, "EUROPE.DBF")
    rows = [(city, name, amount, datetime.date(*born) if born else None, member, notes)
            for city, name, amount, born, member, notes in CP1252_ROWS]
    dbtools.write_table(path, "CITY C(15); NAME C(25); AMOUNT N(8,2); BORN D; MEMBER L; NOTES M", rows,
                        deleted=(2,), codepage="cp1252")
    return path


def check_cp1252(folder):
    path = make_cp1252(folder)
    got = rows_of(export(folder, "EUROPE"))
    assert got == expected_rows(path), got
    assert got[1] == ["Zürich", "Müller, Anna", "12.50", "1999-12-31", "T", "Grüße aus Zürich\r\nund €"], got
    deleted = rows_of(export(folder, "EUROPE", "--deleted", "--fields", "city,name"))
    assert deleted == [["CITY", "NAME"], ["Zürich", "Müller, Anna"], ["Århus", 'Say "hej"'],
                       ["Montréal", "Côté"]], deleted
    print("ok a cp1252 table with a memo as python3-dbfread reads it; --deleted")


# The expressions Multiple Select builds, with how to pick them in its dialogue:
# (field, operator as the criteria box shows it, value, combine moves down the list).
OPERATOR_MOVES = {"=": 0, "<>": 5}
SELECTIONS = [
    ([("STATE", "=", "MA", 1), ("ACTIVE", "=", "Y", 0)],
     'MID$(STATE,1,2).EQ."MA".AND.IIF(ACTIVE,"T","F").EQ."T"'),
    ([("STATE", "=", "WA", 2), ("STATE", "=", "OR", 1), ("ACTIVE", "=", "N", 0)],
     'MID$(STATE,1,2).EQ."WA".OR.MID$(STATE,1,2).EQ."OR".AND.IIF(ACTIVE,"T","F").EQ."F"'),
    ([("LAST", "<>", "sm", 0)], 'MID$(LAST,1,2).NE."sm"'),
]


def multiple_select(t, conditions):
    tutorial.open_menu(t, 1, " Multiple Select ")
    t.key("Down", "Down")
    t.key("Enter")
    for field, operator, value, combine_moves in conditions:
        tutorial.pick_field(t, field)
        t.wait_text(" =  Equal To ")
        for _ in range(OPERATOR_MOVES[operator]):
            t.key("Down")
        t.key("Enter")
        t.wait_text(field + " " + operator)
        t.type(value + "\r")
        t.wait_text(" No More Conditions ")
        for _ in range(combine_moves):
            t.key("Down")
        t.key("Enter")


def check_where_is_multiple_select(folder):
    with dbtools.ravel(folder) as t:
        t.wait_text("Press F1 - Menu.", row=25)
        for conditions, expression in SELECTIONS:
            multiple_select(t, conditions)
            t.settle(0.5)
            # ravel has the database open: the export reads it all the same.
            got = rows_of(export(folder, "CUSTOMER", "--index", "CUSTOMER", "--where", expression,
                                 "--fields", "FIRST,LAST"))
            wanted = [tuple(row) for row in got[1:20]]
            assert wanted, expression
            t.wait(lambda: tutorial.browse_rows(t) == wanted, what="the rows of " + expression)
            print("ok --where %s: %d records, as Multiple Select shows them" % (expression, len(got) - 1))
        t.key("F10")


def snapshot(folder):
    return {name: (os.stat(os.path.join(folder, name)).st_mtime_ns, dbtools.read_bytes(os.path.join(folder, name)))
            for name in sorted(os.listdir(folder)) if name.endswith((".DBF", ".DBT", ".NDX"))}


def check_refusals(folder):
    existing = os.path.join(folder, "old.csv")
    with open(existing, "w") as f:
        f.write("old\n")
    cases = [
        (["CUSTOMER", "--where", 'LAST = "Smith" .AND. CITY BOSTON'], 1,
         'ERROR: The expression LAST = "Smith" .AND. CITY BOSTON does not compile at position 27: '
         '134 Invalid operator.'),
        (["CUSTOMER", "--where", "AMOUNT * 2"], 1, "ERROR: Select expression must return a logical result."),
        (["CUSTOMER", "--fields", "LAST,AGE"], 1, "ERROR: CUSTOMER.DBF has no field AGE."),
        (["NOSUCH"], 1, "ERROR: NOSUCH.DBF: 2 File not found."),
        (["CUSTOMER", "--index", "NOSUCH"], 1, "ERROR: NOSUCH.NDX: 2 File not found."),
        (["CUSTOMER", "--output", "CUSTOMER.DBF"], 1, "ERROR: CUSTOMER.DBF is CUSTOMER.DBF itself"),
        (["CUSTOMER", "--colour"], 2, "Unknown option --colour.\nUsage: export NAME"),
    ]
    for args, code, message in cases:
        for output in ([], ["--output", "old.csv"]):
            done = export(folder, *args, *(output if "--output" not in args else []))
            errors = done.stderr.decode()
            assert done.returncode == code and errors.startswith(message), (args, done)
            assert done.stdout == b"", (args, done.stdout)
            if code == 1:
                assert errors.count("\n") == 1, errors
            with open(existing) as f:
                assert f.read() == "old\n", args
    assert not [n for n in os.listdir(folder) if n.startswith("old.csv.")], os.listdir(folder)
    print("ok refusals: one line, exit 1 (2 for the command line), nothing written")


def check_output_file(folder):
    done = export(folder, "CUSTOMER", "--output", "all.csv")
    assert done.returncode == 0 and done.stdout.startswith(b"Wrote 2"), done
    with open(os.path.join(folder, "all.csv"), "rb") as f:
        assert f.read() == export(folder, "CUSTOMER").stdout
    print("ok --output writes the same CSV")


def check_help_and_version(folder):
    done = export(folder, "--help")
    assert done.returncode == 0 and done.stdout.startswith(b"Usage: export NAME [--index INDEX]"), done
    done = export(folder, "--version")
    assert done.returncode == 0 and done.stdout == b"export 1.5\n", done
    print("ok --help and --version")


def main():
    with tempfile.TemporaryDirectory() as folder:
        for name in os.listdir(SAMPLE):
            shutil.copy(os.path.join(SAMPLE, name), folder)
        before = snapshot(folder)
        check_sample(folder)
        check_cp1252(folder)
        check_refusals(folder)
        check_output_file(folder)
        check_help_and_version(folder)
        after = snapshot(folder)
        assert {n: after[n] for n in before} == before, "an export changed the database's files"
        print("ok no export changed the database's files")
        check_where_is_multiple_select(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())

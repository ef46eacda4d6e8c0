#!/usr/bin/python3
"""Prints what python3-dbfread finds in the data file given.

First line: "count=<records> date=<year byte>-<month>-<day>" from the header.
Then one line per live record, in file order, then one per deleted record:
"<live|deleted>|<field>|<field>..." with numbers as %.2f, dates as YYYYMMDD,
logicals as T, F or ?, blanks and missing values empty, and every byte
outside printable ASCII (and "\\" and "|") as \\xHH.
Exit 77 when python3-dbfread is missing.
"""
import sys

try:
    import dbfread
except ImportError:
    sys.exit(77)


def text(value):
    if value is None:
        return ""
    if value is True:
        return "T"
    if value is False:
        return "F"
    if isinstance(value, (int, float)):
        return "%.2f" % value
    if hasattr(value, "strftime"):
        return value.strftime("%Y%m%d")
    return escaped(str(value))


def escaped(s):
    return "".join(c if 0x20 <= ord(c) < 0x7F and c not in "\\|" else "\\x%02x" % ord(c) for c in s)


def line(kind, record, types):
    cells = []
    for name, kind_letter in types:
        value = record[name]
        cells.append("?" if kind_letter == "L" and value is None else text(value))
    return "|".join([kind] + cells)


def main():
    table = dbfread.DBF(sys.argv[1], encoding="latin-1", ignore_missing_memofile=True)
    h = table.header
    print("count=%d date=%d-%d-%d" % (h.numrecords, h.year, h.month, h.day))
    types = [(f.name, f.type) for f in table.fields]
    for record in table:
        print(line("live", record, types))
    for record in table.deleted:
        print(line("deleted", record, types))


main()

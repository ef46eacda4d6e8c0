#!/usr/bin/python3
"""Writes PEER.DBF and PEER.DBT into the folder given, with python3-dbf.

Record i (1..12): NAME "Name<i>", AMOUNT i * 12.5 - 40, BORN 1990+i-i-i,
ACTIVE true for odd i; every fifth record has blank AMOUNT, BORN and ACTIVE;
NOTES is MEMO_LENGTHS[i-1] letters, letter j being chr(ord('a') + (i + j) % 26);
every fourth record is deleted. Exit 77 when python3-dbf is missing.
"""
import datetime
import os
import sys

try:
    import dbf
except ImportError:
    sys.exit(77)

MEMO_LENGTHS = [0, 1, 100, 511, 512, 513, 1023, 1024, 1025, 2000, 5, 3000]


def memo(i):
    return "".join(chr(ord("a") + (i + j) % 26) for j in range(MEMO_LENGTHS[i - 1]))


def main():
    path = os.path.join(sys.argv[1], "PEER.DBF")
    table = dbf.Table(path, "NAME C(20); AMOUNT N(10,2); BORN D; ACTIVE L; NOTES M", dbf_type="db3")
    table.open(mode=dbf.READ_WRITE)
    for i in range(1, 13):
        blank = i % 5 == 0
        table.append((
            "Name%d" % i,
            None if blank else i * 12.5 - 40,
            None if blank else datetime.date(1990 + i, i, i),
            None if blank else i % 2 == 1,
            memo(i),
        ))
    for i, record in enumerate(table, start=1):
        if i % 4 == 0:
            dbf.delete(record)
    table.close()


main()

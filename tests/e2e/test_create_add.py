"""create and ravel together, end to end: a database made by create (one
field of each type and an index) is opened by ravel, a record is added on
the record form, and after F10 the data and index files read back with
python3-dbfread and a reader of the index. python3-dbf then writes notes
into the new memo file, and ravel shows them on the record's display. A
database with a numeric key gets its keys as 8-byte numbers in numeric
order."""

import os
import struct
import subprocess
import sys
import tempfile

import dbf
import dbfread

import dbtools
import term


def add_records(folder, name, values):
    with dbtools.ravel(folder, name) as t:
        t.wait_text("Press F1 - Menu.", row=25)
        for value in values:
            t.key("F1")
            t.wait_text(" Add New Record ")
            t.key("Enter")
            t.wait_text("NUM       :")
            t.type(value)
            t.key("Enter")
            t.settle(0.2)
            t.key("F1")
            t.wait_text("Press F1 - Menu.", row=25)
        t.key("F10")
        assert t.wait_exit() == 0, t.dump()


def check_numeric_key():
    with tempfile.TemporaryDirectory() as folder:
        done = subprocess.run([term.program("create"), "parts", "NUM,N,6,1", "--key", "NUM"], cwd=folder,
                              capture_output=True, timeout=10)
        assert done.returncode == 0, done
        add_records(folder, "parts", ("12.5", "3", "-1"))
        records = [r["NUM"] for r in dbfread.DBF(os.path.join(folder, "PARTS.DBF"))]
        assert records == [12.5, 3.0, -1.0], records
        index = dbtools.read_index(os.path.join(folder, "PARTS.NDX"))
        assert (index.expression, index.key_length) == ("NUM", 8) and index.key_type != 0, index[:3]
        keys = [(struct.unpack("<d", key.encode("latin-1"))[0], recno) for key, recno in index.entries]
        assert keys == [(-1.0, 3), (3.0, 2), (12.5, 1)], keys
    print("ok a numeric key made by create orders the records ravel adds")


def main():
    with tempfile.TemporaryDirectory() as folder:
        done = subprocess.run([term.program("create"), "club", "NAME,C,20", "AMOUNT,N,10,2", "BORN,D",
                               "MEMBER,L", "NOTES,M", "--key", "NAME"], cwd=folder, capture_output=True,
                              timeout=10)
        assert done.returncode == 0, done
        with dbtools.ravel(folder, "club") as t:
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F1")
            t.wait_text(" Add New Record ")
            t.key("Enter")
            t.wait_text("NAME")
            for value in ("Ada Lovelace", "1234.5", "063095", "y"):
                t.type(value)
                t.key("Enter")
            t.settle(0.3)
            t.key("F1")
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F10")
            assert t.wait_exit() == 0, t.dump()
        records = list(dbfread.DBF(os.path.join(folder, "CLUB.DBF")))
        assert len(records) == 1, records
        record = records[0]
        assert (record["NAME"], record["AMOUNT"], record["BORN"].isoformat(), record["MEMBER"]) == \
            ("Ada Lovelace", 1234.5, "1995-06-30", True), record
        index = dbtools.read_index(os.path.join(folder, "CLUB.NDX"))
        assert index == ("NAME", 20, 0, [("Ada Lovelace".ljust(20), 1)]), index
        assert record["NOTES"] in ("", None), record
        print("ok a record added by ravel to a database made by create")

        table = dbf.Table(os.path.join(folder, "CLUB.DBF"))
        table.open(dbf.READ_WRITE)
        try:
            with table[0] as row:
                row.notes = "First programmer.\r\nWrote the notes on the engine."
        finally:
            table.close()
        with dbtools.ravel(folder, "club") as t:
            t.wait_text("Ada Lovelace", row=5)
            t.key("Enter")
            t.wait_text("DISPLAY RECORD", row=1)
            t.wait_text("NOTES     :First programmer. Wrote the notes on the engine.")
            t.key("Esc")
            t.wait_text("Press F1 - Menu.", row=25)
            t.key("F10")
            assert t.wait_exit() == 0, t.dump()
        print("ok notes written by python3-dbf into the memo file create made are shown")
    check_numeric_key()
    return 0


if __name__ == "__main__":
    sys.exit(main())

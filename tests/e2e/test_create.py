"""The create program end to end in a pseudo-terminal.

create asks for a database name, one field of each type and an index key,
refusing a wrong field and a key that does not compile with their reasons;
the files it writes are read back with python3-dbfread and a reader of the
index header; an existing database is replaced only after "y"; ravel then
opens the new database without an error. Names are DOS names, found
whatever their letter case: an existing club.dbf is the CLUB.DBF that
"create club" would write.
"""

import os
import struct
import subprocess
import sys
import tempfile

import dbfread

import term

FIELDS = [("NAME", "C", 20, 0), ("AMOUNT", "N", 10, 2), ("BORN", "D", 8, 0),
          ("MEMBER", "L", 1, 0), ("NOTES", "M", 10, 0)]


def create(folder, *args):
    return term.Terminal([term.program("create"), *args], cwd=folder)


def answer(t, prompt, text):
    t.wait_text(prompt)
    t.type(text + "\r")


def index_header(path):
    with open(path, "rb") as f:
        data = f.read()
    root, next_free, _, key_length, per_node, key_type, entry_size = struct.unpack_from("<IIIHHHH", data)
    expression = data[24:data.index(b"\0", 24)].decode("ascii")
    return dict(root=root, next_free=next_free, key_length=key_length, per_node=per_node,
                key_type=key_type, entry_size=entry_size, expression=expression, size=len(data))


def files_of(folder):
    return sorted(os.listdir(folder))


def check_dialogue(folder):
    with create(folder) as t:
        answer(t, "Database name: ", "club")
        answer(t, "Field 1: ", "NAME,C,20")
        answer(t, "Field 2: ", "AMOUNT,N,10,12")
        t.wait_text("at most 8 decimals fit a width of 10")
        answer(t, "Field 2: ", "AMOUNT,N,10,2")
        answer(t, "Field 3: ", "BORN,D")
        answer(t, "Field 4: ", "MEMBER,L")
        answer(t, "Field 5: ", "NOTES,M")
        answer(t, "Field 6: ", "")
        answer(t, "Index key expression (for example NAME): ", "UPPER(NAMES)")
        t.wait_text("The key expression does not compile: Error in field name (106).")
        t.type("UPPER(NAME)\r")
        assert t.wait_exit() == 0, t.dump()
        assert t.contains("Created CLUB.DBF, CLUB.DBT and CLUB.NDX: 5 fields, 50 bytes a record"), t.dump()
    assert files_of(folder) == ["CLUB.DBF", "CLUB.DBT", "CLUB.NDX"], files_of(folder)

    table = dbfread.DBF(os.path.join(folder, "CLUB.DBF"))
    assert [(f.name, f.type, f.length, f.decimal_count) for f in table.fields] == FIELDS
    assert len(list(table)) == 0
    with open(os.path.join(folder, "CLUB.DBF"), "rb") as f:
        assert f.read(1) == b"\x83"
    with open(os.path.join(folder, "CLUB.DBT"), "rb") as f:
        memo = f.read()
    assert len(memo) == 512 and struct.unpack_from("<I", memo)[0] == 1
    header = index_header(os.path.join(folder, "CLUB.NDX"))
    assert header == dict(root=1, next_free=2, key_length=20, per_node=509 // 28, key_type=0,
                          entry_size=28, expression="UPPER(NAME)", size=1024), header
    print("ok dialogue")


def check_replace_asks(folder):
    before = {}
    for name in files_of(folder):
        with open(os.path.join(folder, name), "rb") as f:
            before[name] = f.read()
    with create(folder, "club", "ID,N,6", "--key", "ID") as t:
        answer(t, "CLUB.DBF, CLUB.NDX exist. Replace (y/n)? ", "n")
        assert t.wait_exit() == 1
        assert t.contains("Nothing was written.")
    for name, data in before.items():
        with open(os.path.join(folder, name), "rb") as f:
            assert f.read() == data, name

    with create(folder, "club", "ID,N,6", "TITLE,C,30", "--key", "ID") as t:
        answer(t, "Replace (y/n)? ", "y")
        assert t.wait_exit() == 0, t.dump()
    table = dbfread.DBF(os.path.join(folder, "CLUB.DBF"))
    assert [f.name for f in table.fields] == ["ID", "TITLE"]
    header = index_header(os.path.join(folder, "CLUB.NDX"))
    assert (header["expression"], header["key_length"]) == ("ID", 8)
    assert header["key_type"] != 0
    print("ok replacing asks first")


def check_command_line_refusals(folder):
    before = files_of(folder)
    for args, message in ((["x", "A,C,300"], "1 to 254 characters wide"),
                          (["x", "A,C,3", "--key", "B"], "Error in field name")):
        with create(folder, *args) as t:
            assert t.wait_exit() != 0
            assert t.contains(message), t.dump()
    assert files_of(folder) == before
    print("ok refusals write nothing")


def check_other_letter_case():
    """Files named in small letters are the database's files all the same:
    create asks before it replaces them, and replaces them in place."""
    with tempfile.TemporaryDirectory() as folder:
        done = subprocess.run([term.program("create"), "club", "NAME,C,20", "NOTES,M", "--key", "NAME"],
                              cwd=folder, capture_output=True, timeout=10)
        assert done.returncode == 0, done
        for name in ("CLUB.DBF", "CLUB.DBT", "CLUB.NDX"):
            os.rename(os.path.join(folder, name), os.path.join(folder, name.lower()))
        before = {}
        for name in files_of(folder):
            with open(os.path.join(folder, name), "rb") as f:
                before[name] = f.read()

        with create(folder, "Club", "ID,N,6", "NOTES,M", "--key", "ID") as t:
            answer(t, "CLUB.DBF, CLUB.NDX, CLUB.DBT exist. Replace (y/n)? ", "n")
            assert t.wait_exit() == 1, t.dump()
            assert t.contains("Nothing was written.")
        assert files_of(folder) == ["club.dbf", "club.dbt", "club.ndx"], files_of(folder)
        for name, data in before.items():
            with open(os.path.join(folder, name), "rb") as f:
                assert f.read() == data, name

        with create(folder, "CLUB", "ID,N,6", "--key", "ID") as t:
            answer(t, "CLUB.DBF, CLUB.NDX exist. Replace (y/n)? ", "y")
            assert t.wait_exit() == 0, t.dump()
        # Replaced where they stand: no second database in capitals beside them.
        assert files_of(folder) == ["club.dbf", "club.dbt", "club.ndx"], files_of(folder)
        table = dbfread.DBF(os.path.join(folder, "club.dbf"))
        assert [f.name for f in table.fields] == ["ID"]
        assert index_header(os.path.join(folder, "club.ndx"))["expression"] == "ID"
    print("ok names in another letter case are found")


def check_ravel_opens_it(folder):
    with create(folder, "club", "NAME,C,20", "AMOUNT,N,10,2", "BORN,D", "MEMBER,L", "NOTES,M",
                "--key", "NAME") as t:
        answer(t, "Replace (y/n)? ", "y")
        assert t.wait_exit() == 0, t.dump()
    with term.Terminal([term.program("ravel"), "club"], cwd=folder) as t:
        t.wait_text("Press F1 - Menu.", row=25)
        t.settle(0.5)
        assert b"ERROR" not in t.raw and b"currupt" not in t.raw, t.raw
        t.key("F10")
        assert t.wait_exit() == 0
    print("ok ravel opens the new database")


def main():
    with tempfile.TemporaryDirectory() as folder:
        check_dialogue(folder)
        check_replace_asks(folder)
        check_command_line_refusals(folder)
        check_ravel_opens_it(folder)
    check_other_letter_case()
    return 0


if __name__ == "__main__":
    sys.exit(main())

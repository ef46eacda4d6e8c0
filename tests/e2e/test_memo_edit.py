"""Memos edited in ravel, end to end. On a database written by python3-dbf
(a name, 18 one-letter fields and a memo as field 20, so that the memo
scrolls in at the bottom of the display view), Modify opens a record's memo
with Ctrl+PgDn, three lines are typed over its old text, the editor's F1
keeps them and the form's F1 saves the record. After F10, python3-dbfread
and python3-dbf read the three lines for that record and the old texts for
the others; the display view shows the three lines; a second edit with F5
appends again and the field names the new blocks, the first new text left
where it was; Esc after typing asks, and "n" keeps the memo as it was. A
database whose memo file is missing gets one at its first memo. Killed at a
random moment of the save, ravel leaves the old memo or the new one. In a
UTF-8 database (its .cpg says so) the editor shows, moves over and deletes
"Ærøskøbing" by character, and python3-dbfread reads back exactly the
UTF-8 text typed."""

import os
import random
import signal
import struct
import subprocess
import sys
import tempfile

import dbf
import dbfread

import dbtools
import term

MAIN = "Press F1 - Menu."
FORM = "F1) SAVE Record"
SOFT = b"\x8d\n".decode("cp437")  # the soft line break as the readers decode it
FILLERS = ["F%02d" % n for n in range(2, 20)]
NAMES = ["ADAMS", "BAKER", "CLARK"]
THREE = ["first line", "second line", "third line"]


def seed(folder):
    fields = "; ".join(["NAME C(10)"] + ["%s C(1)" % f for f in FILLERS] + ["NOTES M"])
    dbtools.write_table(os.path.join(folder, "CUSTOMER.DBF"), fields,
                        [tuple([n] + ["x"] * len(FILLERS) + ["old " + n]) for n in NAMES], codepage="cp437")
    dbtools.write_index(os.path.join(folder, "CUSTOMER.NDX"), "NAME",
                        [(n.ljust(10), i + 1) for i, n in enumerate(NAMES)])


def notes_by_dbfread(folder, name="CUSTOMER"):
    table = dbfread.DBF(os.path.join(folder, name + ".DBF"), encoding="cp437")
    return {r["NAME"]: r["NOTES"] for r in table}


def notes_by_dbf(folder, name="CUSTOMER"):
    table = dbf.Table(os.path.join(folder, name + ".DBF"), codepage="cp437")
    table.open(dbf.READ_ONLY)
    try:
        return {r.name.strip(): r.notes for r in table}
    finally:
        table.close()


def memo_field(folder, recno):
    """The stored block number of record `recno`'s memo field."""
    data = dbtools.read_bytes(os.path.join(folder, "CUSTOMER.DBF"))
    header, length = struct.unpack_from("<HH", data, 8)
    record = data[header + (recno - 1) * length:header + recno * length]
    return int(record[-10:].decode("ascii").strip() or 0)


def memo_at(folder, block, name="CUSTOMER"):
    memo = dbtools.read_bytes(os.path.join(folder, name + ".DBT"))
    text = memo[block * 512:]
    return text[:text.index(b"\x1a\x1a")].decode("cp437")


def modify(t, row):
    """Modify Record on browse row `row` (5 = the first), the cursor then on
    the memo field, the form's last."""
    t.key("Ctrl+Home")
    for _ in range(row - 5):
        t.key("Down")
    t.wait(lambda: t.attr(row, 1) == 0xF0, what="row %d highlighted" % row)
    t.key("F1", "Down", "Enter")
    t.wait_text(FORM, row=2)
    t.key("Ctrl+End")
    t.settle(0.2)


def open_editor(t, key):
    t.key(key)
    t.wait_text("Editing MEMO: NOTES", row=1)


def back_on_form(t, key="F1"):
    """Leaves the editor with `key`; the form is back."""
    t.settle(0.2)
    t.key(key)
    t.wait_text(FORM, row=2)


def save_and_exit(t):
    t.key("F1")
    t.wait_text(MAIN, row=25)
    t.key("F10")
    assert t.wait_exit() == 0, t.dump()


def first_edit(folder):
    with dbtools.ravel(folder) as t:
        t.wait_text(MAIN, row=25)
        modify(t, 6)  # BAKER
        assert "F5 or Ctrl+PgDn) EDIT Memo" in t.row(2), t.dump()
        open_editor(t, "Ctrl+PgDn")
        t.wait_text("old BAKER", row=2)
        t.key("Ctrl+Y")
        t.type(THREE[0])
        for line in THREE[1:]:
            t.key("Enter")
            t.type(line)
        back_on_form(t)
        # Off the memo line, which the field editor shows as its block
        # number, the form shows the kept text.
        t.key("Up")
        t.wait_text("NOTES     :first line", row=23)
        save_and_exit(t)
    expected = SOFT.join(THREE) + SOFT
    for notes in (notes_by_dbfread(folder), notes_by_dbf(folder)):
        assert notes == {"ADAMS": "old ADAMS", "BAKER": expected, "CLARK": "old CLARK"}, notes
    print("ok three lines typed in the memo editor are read back by python3-dbfread and python3-dbf")


def display_shows_three_lines(folder):
    with dbtools.ravel(folder) as t:
        t.wait_text(MAIN, row=25)
        t.key("Down")
        t.wait(lambda: t.attr(6, 1) == 0xF0, what="BAKER highlighted")
        t.key("Enter")
        t.wait_text("DISPLAY RECORD", row=1)
        t.key("Down")  # the memo, field 20, scrolls in at the bottom
        t.wait_text("third line", row=23)
        assert [t.text(r, 1, 22).rstrip() for r in (21, 22, 23)] == \
            ["NOTES     :first line", "           second line", "           third line"], t.dump()
        t.key("Esc")
        t.wait_text(MAIN, row=25)
        t.key("F10")
        assert t.wait_exit() == 0, t.dump()
    print("ok the display view shows the memo's three lines")


def second_edit_and_esc(folder):
    first = memo_field(folder, 2)
    with dbtools.ravel(folder) as t:
        t.wait_text(MAIN, row=25)
        modify(t, 6)
        open_editor(t, "F5")
        t.type("F")
        back_on_form(t)
        t.key("F1")
        t.wait_text(MAIN, row=25)
        # CLARK: typing, then Esc; the question, and "n".
        modify(t, 7)
        open_editor(t, "F5")
        t.type("zzz")
        t.settle(0.2)
        t.key("Esc")
        t.wait_text("Keep the changes to NOTES? (Y/N", row=25)
        t.key("n")
        t.wait_text(FORM, row=2)
        t.key("Up")
        t.wait_text("NOTES     :old CLARK", row=23)
        save_and_exit(t)
    second = memo_field(folder, 2)
    assert second > first, (first, second)
    assert memo_at(folder, first) == SOFT.join(THREE) + SOFT
    assert memo_at(folder, second) == SOFT.join(["First line"] + THREE[1:]) + SOFT
    assert memo_field(folder, 3) == 3 and notes_by_dbfread(folder)["CLARK"] == "old CLARK"
    print("ok a second edit appends again; Esc asks and no keeps the memo as it was")


def missing_memo_file():
    with tempfile.TemporaryDirectory() as folder:
        done = subprocess.run([term.program("create"), "club", "NAME,C,10", "NOTES,M", "--key", "NAME"],
                              cwd=folder, capture_output=True, timeout=10)
        assert done.returncode == 0, done
        os.remove(os.path.join(folder, "CLUB.DBT"))
        with dbtools.ravel(folder, "club") as t:
            t.wait_text(MAIN, row=25)
            t.key("F1")
            t.wait_text(" Add New Record ")
            t.key("Enter")
            t.wait_text(FORM, row=2)
            t.type("ADA")
            t.key("Down")
            open_editor(t, "F5")
            t.type("The first memo.")
            back_on_form(t)
            save_and_exit(t)
        assert os.path.exists(os.path.join(folder, "CLUB.DBT")), os.listdir(folder)
        assert notes_by_dbfread(folder, "CLUB") == {"ADA": "The first memo." + SOFT}
        assert notes_by_dbf(folder, "CLUB") == {"ADA": "The first memo." + SOFT}
    print("ok a database without its memo file gets one at the first memo")


def utf8_memo():
    """In a UTF-8 database the editor takes characters of several bytes:
    each shows as itself in one cell, the cursor moves over it as one
    column, Del and Backspace take it whole; the stored memo is exactly the
    UTF-8 text typed."""
    with tempfile.TemporaryDirectory() as folder:
        seed(folder)
        with open(os.path.join(folder, "CUSTOMER.cpg"), "w") as f:
            f.write("UTF-8\n")
        with dbtools.ravel(folder) as t:
            t.wait_text(MAIN, row=25)
            modify(t, 6)  # BAKER
            open_editor(t, "F5")
            t.wait_text("old BAKER", row=2)
            t.key("Ctrl+Y")
            t.type("Ærøskøøbingx")
            t.wait_text("Ærøskøøbingx", row=2)
            t.wait(lambda: t.cursor()[:2] == (2, 14), what="the cursor behind the twelve characters")
            t.key("Backspace")  # the x
            for _ in range(5):
                t.key("Left")
            t.key("Del")  # the second ø
            t.wait_text("Ærøskøbing ", row=2)
            t.wait(lambda: t.cursor()[:2] == (2, 8), what="the cursor on the b")
            t.key("End", "Enter")
            t.type("Genève – søen")
            t.wait_text("Genève – søen", row=3)
            assert t.text(2, 2, 11) == "Ærøskøbing ", t.dump()
            back_on_form(t)
            t.key("Up")
            t.wait_text("NOTES     :Ærøskøbing", row=23)
            save_and_exit(t)
        table = dbfread.DBF(os.path.join(folder, "CUSTOMER.DBF"), encoding="utf-8",
                            char_decode_errors="surrogateescape")
        notes = {r["NAME"]: r["NOTES"].encode("utf-8", "surrogateescape") for r in table}
        soft = b"\x8d\n"
        assert notes == {"ADAMS": b"old ADAMS", "BAKER": "Ærøskøbing".encode("utf-8") + soft +
                         "Genève – søen".encode("utf-8") + soft, "CLARK": b"old CLARK"}, notes
    print("ok a UTF-8 memo is edited by character and python3-dbfread reads back the UTF-8 text typed")


def killed_saves(runs=4):
    rng = random.Random(os.environ.get("RAVEL_CRASH_SEED"))
    for run in range(runs):
        with tempfile.TemporaryDirectory() as folder:
            seed(folder)
            t = dbtools.ravel(folder)
            try:
                t.wait_text(MAIN, row=25)
                modify(t, 5)  # ADAMS
                open_editor(t, "F5")
                t.key("Ctrl+Y")
                t.type("killed")
                back_on_form(t)
                t.key("F1")
                t._pump(rng.uniform(0, 0.03))
                t.signal(signal.SIGKILL)
                t.wait_exit()
            finally:
                t.close()
            for notes in (notes_by_dbfread(folder), notes_by_dbf(folder)):
                assert notes["ADAMS"] in ("old ADAMS", "killed" + SOFT), (run, notes)
                assert (notes["BAKER"], notes["CLARK"]) == ("old BAKER", "old CLARK"), (run, notes)
    print("ok a kill in the middle of a memo's save leaves the old memo or the new one")


def main():
    with tempfile.TemporaryDirectory() as folder:
        seed(folder)
        first_edit(folder)
        display_shows_three_lines(folder)
        second_edit_and_esc(folder)
    missing_memo_file()
    utf8_memo()
    killed_saves()
    return 0


if __name__ == "__main__":
    sys.exit(main())

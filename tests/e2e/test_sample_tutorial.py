"""The tutorial's lessons on the sample, key by key as TUTORIAL.DOC tells
them, in a pseudo-terminal: Specific Record on LAST with Smith (lesson 3),
Multiple Select of the active customers in Massachusetts (lesson 4), a new
customer typed on the record form and saved with F1 (lesson 5), F8 marking
and unmarking it (lesson 6). Each step's outcome is compared with the
sample's customer list and, for the new record, read back with
python3-dbfread.
"""

import os
import shutil
import sys
import tempfile

import dbfread

import dbtools

BUILD = os.environ.get("RAVEL_BUILD_DIR", "build")
INSTALL_COPY = os.path.join(BUILD, "sample-install")
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sample")
PICK_COLUMN = 35  # the field pick list's entries start here


def customers():
    rows = []
    with open(os.path.join(SOURCE, "customers.txt"), encoding="ascii") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                first, last, _company, _address, _city, state, *rest = line.rstrip("\n").split("|")
                rows.append(dict(first=first, last=last, state=state, active=rest[4] == "Y"))
    return rows


def browse_rows(t):
    """The (first, last) names the browse window shows, top to bottom."""
    shown = []
    for row in range(5, 24):
        first, last = t.text(row, 1, 15).strip(), t.text(row, 17, 15).strip()
        if first or last:
            shown.append((first, last))
    return shown


def expected(rows):
    """The first 19 of `rows` in index order (last name, then record order)."""
    ordered = sorted(enumerate(rows), key=lambda e: (e[1]["last"].ljust(15).encode(), e[0]))
    return [(c["first"], c["last"]) for _n, c in ordered][:19]


def open_menu(t, rights, item):
    t.key("F1")
    t.wait_text(" Add New Record ")
    for _ in range(rights):
        t.key("Right")
    t.wait_text(item)


def pick_field(t, name):
    """Moves the field pick list's highlight down to `name` and picks it."""
    t.wait_text(" FIRST      ")
    for _ in range(20):
        t.settle(0.1)
        highlighted = [r for r in range(2, 24) if t.text(r, PICK_COLUMN, 10).strip() == name
                       and t.attr(r, PICK_COLUMN) != t.attr(r - 1, PICK_COLUMN)
                       and t.attr(r, PICK_COLUMN) != t.attr(r + 1, PICK_COLUMN)]
        if highlighted:
            t.key("Enter")
            return
        t.key("Down")
    raise AssertionError("no field %s in the pick list\n%s" % (name, t.dump()))


def lesson_3(t):
    open_menu(t, 1, " Specific Record ")
    t.key("Down")
    t.key("Enter")
    pick_field(t, "LAST")
    t.wait_text("LAST =")
    t.type("Smith\r")
    smiths = [c for c in customers() if c["last"].lower().startswith("smith")]
    t.wait(lambda: browse_rows(t) == expected(smiths), what="the Smiths")
    assert browse_rows(t)[0] == ("John", "Smith"), browse_rows(t)  # lesson 8 starts from here
    print("ok lesson 3: %d customers named Smith" % len(smiths))


def lesson_4(t):
    open_menu(t, 1, " Multiple Select ")
    t.key("Down", "Down")
    t.key("Enter")
    pick_field(t, "STATE")
    t.wait_text(" =  Equal To ")
    t.key("Enter")
    t.wait_text("STATE =")
    t.type("MA\r")
    t.wait_text(" Combine With .AND. ")
    t.key("Down", "Enter")
    pick_field(t, "ACTIVE")
    t.wait_text(" =  Equal To ")
    t.key("Enter")
    t.wait_text("ACTIVE =")
    t.type("Y\r")
    t.wait_text(" No More Conditions ")
    t.key("Enter")
    wanted = [c for c in customers() if c["state"] == "MA" and c["active"]]
    assert wanted, "the sample has active customers in Massachusetts"
    t.wait(lambda: browse_rows(t) == expected(wanted), what="the active customers in MA")
    open_menu(t, 1, " All Records ")
    t.key("Enter")
    t.wait(lambda: browse_rows(t) == expected(customers()), what="every customer again")
    print("ok lesson 4: %d active customers in Massachusetts" % len(wanted))


NEW_CUSTOMER = [("FIRST", "Grace"), ("LAST", "Hopper"), ("COMPANY", "Harbor Light Supply"),
                ("ADDRESS", "1 Harbor Way"), ("CITY", "Portland"), ("STATE", "ME"), ("ZIP", "04101"),
                ("PHONE", "(207) 555-0199"), ("AMOUNT", "0"), ("LASTORDER", "063095"), ("ACTIVE", "Y")]


def lesson_5_and_6(t, folder):
    open_menu(t, 0, " Add New Record ")
    t.key("Enter")
    t.wait_text("FIRST")
    for _name, value in NEW_CUSTOMER:
        t.type(value + "\r")
    t.settle(0.3)
    t.key("F1")
    t.wait_text("Press F1 - Menu.", row=25)
    # The new customer takes its place in the list once it is filled again:
    # the Hoppers of lesson 3's kind of selection include her.
    open_menu(t, 1, " Specific Record ")
    t.key("Down")
    t.key("Enter")
    pick_field(t, "LAST")
    t.wait_text("LAST =")
    t.type("Hopper\r")
    with_new = customers() + [dict(first="Grace", last="Hopper", state="ME", active=True)]
    hoppers = [c for c in with_new if c["last"].lower().startswith("hopper")]
    t.wait(lambda: browse_rows(t) == expected(hoppers), what="the list with Grace Hopper")
    print("ok lesson 5: the new customer is listed")

    row = 5 + browse_rows(t).index(("Grace", "Hopper"))
    for _ in range(row - 5):
        t.key("Down")
    t.key("F8")
    t.wait_text("DELETED", row=25)
    t.key("F8")
    t.wait(lambda: "DELETED" not in t.row(25), what="the mark taken off")
    t.key("F10")
    assert t.wait_exit() == 0
    records = list(dbfread.DBF(os.path.join(folder, "CUSTOMER.DBF"), load=True))
    assert len(records) == 201, len(records)
    added = records[-1]
    assert (added["FIRST"], added["LAST"], added["ZIP"], added["AMOUNT"], added["ACTIVE"]) == \
        ("Grace", "Hopper", "04101", 0.0, True), added
    assert added["LASTORDER"].isoformat() == "1995-06-30", added
    deleted = list(dbfread.DBF(os.path.join(folder, "CUSTOMER.DBF")).deleted)
    assert deleted == [], deleted
    index = dbtools.read_index(os.path.join(folder, "CUSTOMER.NDX"))
    assert ("Hopper".ljust(15), 201) in index.entries, index.entries
    print("ok lesson 6: marked and unmarked; the record reads back")


def main():
    with tempfile.TemporaryDirectory() as folder:
        for name in os.listdir(INSTALL_COPY):
            shutil.copy(os.path.join(INSTALL_COPY, name), folder)
        with dbtools.ravel(folder) as t:
            t.wait_text("Press F1 - Menu.", row=25)
            lesson_3(t)
            lesson_4(t)
            lesson_5_and_6(t, folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())

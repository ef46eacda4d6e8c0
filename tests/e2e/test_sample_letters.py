"""The sample's letter, label and column files merged by ravel end to end.

ravel runs on a copy of the distributed sample with RAVEL_PRINTER naming a
file. The browse window starts on the first customer in index order; the
letter SAMPLE.LTR printed for that customer, the mailing label of
CUSTOMER.LBL and the column list of CUSTOMER.COL (three across, as the
distributed RAVEL.INI sets it) come out with every merge code replaced by
the customers' values.
"""

import os
import shutil
import sys
import tempfile

import term

BUILD = os.environ.get("RAVEL_BUILD_DIR", "build")
DIST = os.path.join(BUILD, "dist")
MARK = b"\xff"


def sample_copy(folder):
    for name in os.listdir(DIST):
        if not name.endswith(".EXE"):
            shutil.copy(os.path.join(DIST, name), folder)


def printed(path):
    with open(path, "rb") as f:
        return f.read()


def run(folder, printer, *keys_and_waits):
    with term.Terminal([term.program("ravel")], cwd=folder, env={"RAVEL_PRINTER": printer}) as t:
        t.wait_text("Press F1 - Menu.", row=25)
        # The first customer in index order: Kathleen Alexander.
        t.wait_text("Kathleen".ljust(16) + "Alexander", row=5)
        assert "FIRST" in t.row(3) and "LAST" in t.row(3), t.dump()
        for step in keys_and_waits:
            if isinstance(step, tuple):
                t.key(*step)
            else:
                t.wait_text(step)
        t.settle(0.5)
        t.key("F10")
        assert t.wait_exit() == 0, t.dump()


def check_letter(folder):
    printer = os.path.join(folder, "LETTER.PRN")
    run(folder, printer, ("F1",), " Add New Record ", ("Right", "Right", "Right"), " Current Letter <NONE>",
        ("Enter",), "SAMPLE.LTR", ("Enter",), " Current Letter <SAMPLE.LTR>", ("Down", "Down", "Enter"))
    text = printed(printer)
    assert b"*#" not in text, text
    lines = text.split(b"\r\n")
    assert b"Kathleen Alexander" + MARK in lines, lines
    assert b"5417 Center St" + MARK in lines, lines
    assert b"Seattle, WA  98171" + MARK in lines, lines
    assert b"Dear Kathleen Alexander," + MARK in lines, lines
    assert b"    Account balance:        0.00" + MARK in lines, lines
    assert b"    Your last order:    November 8, 1993" + b" " * 10 + MARK in lines, lines
    assert text.endswith(b"\x0c\r\n"), text[-20:]
    print("ok the sample letter")


def check_label(folder):
    printer = os.path.join(folder, "LABEL.PRN")
    run(folder, printer, ("F1",), " Add New Record ", ("Right", "Right"), " Mailing Label...    ",
        ("Down", "Down", "Down", "Enter"))
    assert printed(printer) == (b"Kathleen Alexander" + MARK + b"\r\n" + MARK + b"\r\n" +
                                b"5417 Center St" + MARK + b"\r\n" + b"Seattle, WA  98171" + MARK + b"\r\n"), \
        printed(printer)
    print("ok the sample label")


def check_columns(folder):
    printer = os.path.join(folder, "COLUMNS.PRN")
    run(folder, printer, ("F1",), " Add New Record ", ("Right", "Right"), " Record(s) Columns   ",
        ("Down", "Enter"))
    text = printed(printer)
    assert b"*#" not in text, text
    lines = text.split(b"\r\n")
    assert lines[0].startswith(b"CUSTOMER ADDRESS LIST ") and lines[0].endswith(MARK), lines[0]
    assert lines[1] == MARK, lines[1]
    # Three columns of 25 and a spacing of 2: the last keeps the one blank that fits in 80.
    def row(names):
        return names[0].ljust(27) + names[1].ljust(27) + names[2].ljust(26)
    assert lines[2] == row((b"Kathleen Alexander", b"Ashley Allen", b"Lisa Allen")), lines[2]
    assert lines[5] == row((b"(714) 555-8895", b"(816) 555-6572", b"(568) 555-6942")), lines[5]
    assert lines[6] == b"", lines[6]
    # 200 customers: 66 full rows and one of 2, 5 lines each, between heading and end.
    assert len(lines) == 2 + 67 * 5 + 2, len(lines)
    assert lines[-2] == b"End of the customer address list." + MARK and lines[-1] == b"", lines[-2:]
    print("ok the sample column list")


def main():
    for check in (check_letter, check_label, check_columns):
        with tempfile.TemporaryDirectory() as folder:
            sample_copy(folder)
            check(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())

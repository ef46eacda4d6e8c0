"""install with the real distribution folder of the build.

install, started in <build>/dist with a temporary home folder (drive C:),
installs the ten files of its list into C:\\RAVEL, each byte for byte; the
installed CREATE.EXE answers --help, and the installed RAVEL.EXE starts on
the installed sample and leaves with F10. The installed folder holds no
label, column or help file, and the program does what the tutorial says
it then does: the built-in three-line label, no column list, an empty help
file.
"""

import os
import subprocess
import sys
import tempfile

import term

BUILD = os.environ.get("RAVEL_BUILD_DIR", "build")
DIST = os.path.join(BUILD, "dist")
TEN_FILES = ["RAVEL.EXE", "RAVEL.INI", "RAVEL.DOC", "CREATE.EXE", "TUTORIAL.DOC",
             "CUSTOMER.DBF", "CUSTOMER.NDX", "CUSTOMER.BAK", "ORDER.FRM", "SAMPLE.LTR"]
COMPLETE = "Installation is COMPLETE!  --- Press Any Key ---"


def install(home):
    with term.Terminal([term.program("install")], cwd=DIST, env={"HOME": home}) as t:
        t.wait_text("Exit <return to dos>")
        t.type("i")
        t.wait_text("C:\\RAVEL", row=14)
        t.key("Enter")
        t.wait_text("C:\\RAVEL Does not exist create it y/n ?")
        t.type("y")
        t.wait_text(COMPLETE, row=23, timeout=30)
        t.key("Enter")
        t.wait_text("Exit <return to dos>")
        t.type("e")
        assert t.wait_exit() == 0


def check_installed(target):
    assert sorted(os.listdir(target)) == sorted(TEN_FILES), os.listdir(target)
    for name in TEN_FILES:
        with open(os.path.join(DIST, name), "rb") as a, open(os.path.join(target, name), "rb") as b:
            assert a.read() == b.read(), name
    assert os.access(os.path.join(target, "RAVEL.EXE"), os.X_OK)
    done = subprocess.run([os.path.join(target, "CREATE.EXE"), "--help"], cwd=target,
                          capture_output=True, timeout=10)
    assert done.returncode == 0 and done.stdout.startswith(b"Usage: CREATE.EXE [NAME"), done
    print("ok ten files installed")


def check_installed_ravel_runs(target):
    with term.Terminal([os.path.join(target, "RAVEL.EXE")], cwd=target) as t:
        t.wait_text("Press F1 - Menu.", row=25)
        t.settle(0.5)
        # The distribution's CUSTOMER.DBF has no memo field, so nothing is
        # missing: no error flashes on row 25.
        assert b"ERROR" not in t.raw, t.raw
        assert t.contains(" Record ") and t.contains(" Quit "), t.dump()
        t.key("F10")
        assert t.wait_exit() == 0
        assert t.restored()
    print("ok installed RAVEL.EXE runs")


def run_installed(target, printer, *steps):
    with term.Terminal([os.path.join(target, "RAVEL.EXE")], cwd=target, env={"RAVEL_PRINTER": printer}) as t:
        t.wait_text("Press F1 - Menu.", row=25)
        t.wait_text("Kathleen".ljust(16) + "Alexander", row=5)
        t.key("F1")
        t.wait_text(" Add New Record ")
        for step in steps:
            if isinstance(step, tuple):
                t.key(*step)
            elif callable(step):
                step(t)
            else:
                t.wait_text(step)
        t.settle(0.5)
        t.key("F10")
        assert t.wait_exit() == 0, t.dump()


def empty_text(t):
    t.settle(0.3)
    assert all(not t.text(row, 2, 78).strip() for row in range(2, 24)), t.dump()


def check_without_companion_files(target):
    with tempfile.TemporaryDirectory() as spool:
        label = os.path.join(spool, "LABEL.PRN")
        run_installed(target, label, ("Right", "Right"), " Mailing Label...    ", ("Down", "Down", "Down", "Enter"))
        with open(label, "rb") as f:
            assert f.read() == (b"Kathleen Alexander\r\n" + b"5417 Center St".ljust(25) + b"\r\n" +
                                b"Seattle, WA 98171\r\n")
        columns = os.path.join(spool, "COLUMNS.PRN")
        run_installed(target, columns, ("Right", "Right"), " Record(s) Columns   ", ("Down", "Enter"),
                      "Press F1 - Menu.")
        assert not os.path.exists(columns) or os.path.getsize(columns) == 0
        run_installed(target, os.path.join(spool, "NONE.PRN"), ("Left", "Left"), " Help Using RAVEL ",
                      ("Down", "Enter"), "Editing: CUSTOMER.HLP", empty_text, ("Esc",), "Press F1 - Menu.")
    assert sorted(os.listdir(target)) == sorted(TEN_FILES), os.listdir(target)
    print("ok built-in label, no column list, empty help without the companion files")


def main():
    with tempfile.TemporaryDirectory() as home:
        install(home)
        target = os.path.join(home, "RAVEL")
        check_installed(target)
        check_installed_ravel_runs(target)
        check_without_companion_files(target)
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""install with the real distribution folder of the build.

install, started in <build>/dist with a temporary home folder (drive C:),
installs the ten files of its list into C:\\RAVEL, each byte for byte; the
installed CREATE.EXE answers --help, and the installed RAVEL.EXE starts on
the installed sample and leaves with F10.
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
    assert done.returncode == 0 and b"Usage: create" in done.stdout, done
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


def main():
    with tempfile.TemporaryDirectory() as home:
        install(home)
        target = os.path.join(home, "RAVEL")
        check_installed(target)
        check_installed_ravel_runs(target)
    return 0


if __name__ == "__main__":
    sys.exit(main())

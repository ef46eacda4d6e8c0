"""cmake --install of the build: the programs go into bin, the sample into
share/ravel/sample and the manuals into share/doc/ravel; the installed
create makes a database that the installed ravel opens, in a copy of the
installed sample folder as well as on its own."""

import os
import shutil
import subprocess
import sys
import tempfile

import term

BUILD = os.environ.get("RAVEL_BUILD_DIR", "build")
SAMPLE = ["CUSTOMER.BAK", "CUSTOMER.COL", "CUSTOMER.DBF", "CUSTOMER.DBT", "CUSTOMER.HLP",
          "CUSTOMER.LBL", "CUSTOMER.NDX", "ORDER.FRM", "RAVEL.INI", "SAMPLE.LTR"]


def run_ravel(program, folder, *args):
    with term.Terminal([program, *args], cwd=folder) as t:
        t.wait_text("Press F1 - Menu.", row=25)
        t.settle(0.5)
        assert b"ERROR" not in t.raw and b"currupt" not in t.raw, t.raw
        t.key("F10")
        assert t.wait_exit() == 0


def main():
    with tempfile.TemporaryDirectory() as prefix:
        done = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix],
                              capture_output=True, timeout=120)
        assert done.returncode == 0, done
        bin_dir = os.path.join(prefix, "bin")
        assert sorted(os.listdir(bin_dir)) == ["create", "ravel"], os.listdir(bin_dir)
        sample = os.path.join(prefix, "share", "ravel", "sample")
        assert sorted(os.listdir(sample)) == SAMPLE, os.listdir(sample)
        docs = os.path.join(prefix, "share", "doc", "ravel")
        assert sorted(os.listdir(docs)) == ["RAVEL.DOC", "TUTORIAL.DOC"], os.listdir(docs)
        print("ok installed files")

        work = os.path.join(prefix, "work")
        shutil.copytree(sample, work)
        run_ravel(os.path.join(bin_dir, "ravel"), work)
        print("ok installed ravel opens the installed sample")

        done = subprocess.run([os.path.join(bin_dir, "create"), "notes", "TITLE,C,30", "TEXT,M",
                               "--key", "TITLE"], cwd=work, capture_output=True, timeout=10)
        assert done.returncode == 0, done
        run_ravel(os.path.join(bin_dir, "ravel"), work, "notes")
        print("ok installed create makes a database ravel opens")
    return 0


if __name__ == "__main__":
    sys.exit(main())

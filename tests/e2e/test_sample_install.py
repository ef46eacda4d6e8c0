"""cmake --install of the build: the programs go into bin (create as
ravel-create, export as ravel-export), the sample into share/ravel/sample, the manuals into
share/doc/ravel and the manual pages into share/man/man1, where man finds
them and renders them; the installed ravel-create makes a database that the
installed ravel opens, in a copy of the installed sample folder as well as
on its own, and its usage text and ravel's advice after a missing index name it
ravel-create; the installed ravel-export writes the installed sample as CSV
and names itself in its usage and version lines."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

import dbtools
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


# What each page must say: its name line, its command line, and an
# environment variable and a file it names.
PAGES = {
    "ravel.1": ["ravel - menu-driven database manager", "ravel [data [index]]",
                "RAVEL_PRINTER", "RAVEL.INI", "ravel-create(1)"],
    "ravel-create.1": ["ravel-create - make a new, empty database",
                       "ravel-create [name [field...]] [--key expression]", "DBFILES", "NAME.NDX",
                       "EXIT STATUS", "ravel(1)"],
    "ravel-export.1": ["ravel-export - write the records of a ravel database as CSV",
                       "ravel-export name [--index index] [--where expression]", "RAVEL_CODEPAGE",
                       "NAME.DBT", "EXIT STATUS", "ravel-create(1)"],
}


def check_manual_pages(prefix):
    man1 = os.path.join(prefix, "share", "man", "man1")
    assert sorted(os.listdir(man1)) == sorted(PAGES), os.listdir(man1)
    env = dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="", LANG="C.UTF-8")
    for page, texts in PAGES.items():
        done = subprocess.run(["man", "--warnings", "-l", os.path.join(man1, page)],
                              capture_output=True, text=True, env=env, timeout=30)
        assert done.returncode == 0 and done.stderr == "", (page, done.stderr)
        shown = re.sub(r".\x08", "", done.stdout)  # overstriking, should a pager format it
        shown = re.sub(r"\s+", " ", shown)
        for text in texts:
            assert text in shown, (page, text, shown[:2000])
    # man finds the pages by name below the prefix, as it would in /usr/local.
    done = subprocess.run(["man", "-M", os.path.join(prefix, "share", "man"), "-w", "ravel-create"],
                          capture_output=True, text=True, env=env, timeout=30)
    assert done.stdout.strip() == os.path.join(man1, "ravel-create.1"), done


def check_usage_names(program):
    """--help and a refused command line name the program as installed."""
    done = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=10)
    assert done.returncode == 0 and done.stdout.startswith("Usage: ravel-create [NAME"), done
    assert "\n       ravel-create --index NAME" in done.stdout, done.stdout
    done = subprocess.run([program, "x", "A,C,300"], capture_output=True, text=True, timeout=10)
    assert done.returncode == 2 and "\nUsage: ravel-create [NAME" in done.stderr, done


def check_export(program, folder):
    """The installed ravel-export writes the sample's customers and names
    itself as installed."""
    done = subprocess.run([program, "customer", "--fields", "last"], cwd=folder, capture_output=True,
                          timeout=30)
    assert done.returncode == 0 and done.stdout.startswith(b"LAST\r\nSmith\r\n"), done
    done = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=10)
    assert done.returncode == 0 and done.stdout.startswith("Usage: ravel-export NAME"), done
    done = subprocess.run([program, "--version"], capture_output=True, text=True, timeout=10)
    assert done.returncode == 0 and done.stdout == "ravel-export 1.5\n", done


def check_index_advice(program, folder):
    """The line under a missing index's error names ravel-create, the
    installed name of the program that builds it: by its name when PATH
    finds it, by its path otherwise, so that it runs as typed in `folder`."""
    bin_dir = os.path.dirname(program)
    command = dbtools.index_advice(folder, [program, "notes"], PATH=bin_dir + os.pathsep + os.environ["PATH"])
    assert command == "ravel-create --index NOTES --key TITLE", command
    # The sample's copy lies beside bin/: the shorter, relative path.
    command = dbtools.index_advice(folder, [program, "notes"])
    assert command == "../bin/ravel-create --index NOTES --key TITLE", command


def main():
    with tempfile.TemporaryDirectory() as prefix:
        done = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix],
                              capture_output=True, timeout=120)
        assert done.returncode == 0, done
        bin_dir = os.path.join(prefix, "bin")
        assert sorted(os.listdir(bin_dir)) == ["ravel", "ravel-create", "ravel-export"], os.listdir(bin_dir)
        sample = os.path.join(prefix, "share", "ravel", "sample")
        assert sorted(os.listdir(sample)) == SAMPLE, os.listdir(sample)
        docs = os.path.join(prefix, "share", "doc", "ravel")
        assert sorted(os.listdir(docs)) == ["RAVEL.DOC", "TUTORIAL.DOC"], os.listdir(docs)
        print("ok installed files")
        check_manual_pages(prefix)
        print("ok manual pages")

        work = os.path.join(prefix, "work")
        shutil.copytree(sample, work)
        run_ravel(os.path.join(bin_dir, "ravel"), work)
        print("ok installed ravel opens the installed sample")

        done = subprocess.run([os.path.join(bin_dir, "ravel-create"), "notes", "TITLE,C,30", "TEXT,M",
                               "--key", "TITLE"], cwd=work, capture_output=True, timeout=10)
        assert done.returncode == 0, done
        run_ravel(os.path.join(bin_dir, "ravel"), work, "notes")
        print("ok installed create makes a database ravel opens")

        check_usage_names(os.path.join(bin_dir, "ravel-create"))
        print("ok ravel-create's usage names ravel-create")

        check_export(os.path.join(bin_dir, "ravel-export"), work)
        print("ok installed ravel-export writes the sample as CSV")

        os.remove(os.path.join(work, "NOTES.NDX"))
        check_index_advice(os.path.join(bin_dir, "ravel"), work)
        print("ok a missing index is built with the command as installed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

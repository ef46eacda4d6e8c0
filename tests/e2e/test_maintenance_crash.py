"""Re-Index File and Purge Records killed with SIGKILL at random moments of
the job: afterwards the data file holds either every old record or exactly
the kept ones (never one lost or twice), the index is the old one or a whole
new one that agrees with the data file (Purge killed between its two
renames leaves the new data file marked in header byte 14 as changed in the
middle, with the old index), and the next start opens the database as
usual (after the index notice when the file is marked), removing the
temporary files the killed job left. The files are read with python3-dbfread and the index reader of
dbtools, independent of the program. RAVEL_CRASH_RUNS sets the number of
kills of each command (4 unless set)."""

import os
import random
import shutil
import signal
import struct
import sys
import time
import unittest

import dbfread

import dbtools

RECORDS = 30000
RUNS = int(os.environ.get("RAVEL_CRASH_RUNS", "4"))


def record(n, deleted):
    name = "N%09d" % ((n * 7919) % 100003)
    city = "C%011d" % n
    return (b"*" if deleted else b" ") + name.encode("ascii") + city.encode("ascii")


def write_data(path, deleted_every=0):
    """CUSTOMER.DBF with NAME C(10) and CITY C(12) written byte by byte:
    RECORDS records, every `deleted_every`-th marked deleted."""
    fields = [(b"NAME", 10), (b"CITY", 12)]
    header_length = 32 + 32 * len(fields) + 1
    header = struct.pack("<BBBBIHH20x", 3, 126, 1, 1, RECORDS, header_length, 23)
    for name, width in fields:
        header += name.ljust(11, b"\x00") + b"C" + b"\x00" * 4 + bytes([width, 0]) + b"\x00" * 14
    body = b"".join(record(n, deleted_every and n % deleted_every == 0) for n in range(1, RECORDS + 1))
    with open(path, "wb") as f:
        f.write(header + b"\x0d" + body + b"\x1a")


def records_of(path):
    """Every record of the data file as bytes (deletion flag first), and
    whether the file is exactly as long as its header says."""
    data = dbtools.read_bytes(path)
    count, header_length, record_length = struct.unpack_from("<IHH", data, 4)
    rows = [data[header_length + i * record_length:header_length + (i + 1) * record_length] for i in range(count)]
    whole = len(data) == header_length + count * record_length + 1 and data[-1:] == b"\x1a"
    return rows, whole


FIELDS = {"NAME": (1, 10), "CITY": (11, 12)}


class MaintenanceCrashTest(dbtools.FolderTest):
    def path(self, name):
        return os.path.join(self.folder, name)

    def run_command(self, item_keys, pick=None, kill_after=None):
        """Starts ravel and runs the Options command reached by `item_keys`,
        answering the field pick list with `pick`; kills the program
        `kill_after` seconds after the last key, or lets the command finish
        and returns how long it took."""
        with dbtools.ravel(self.folder) as t:
            t.wait_text("Press F1 - Menu.", row=25, timeout=30)
            t.key("F1", "Right", "Right", "Right", "Right")
            t.wait_text(" Re-Index File ", row=3)
            t.key(*item_keys)
            if pick:
                t.wait(lambda: any(t.text(r, 34, 12) == " NAME       " for r in range(5, 24)),
                       what="the field pick list")
                t.key(*pick)
            if kill_after is not None:
                time.sleep(kill_after)
                t.signal(signal.SIGKILL)
                t.proc.wait(10)
                return None
            started = time.monotonic()
            t.wait(lambda: "Press F1 - Menu." in t.row(25) and "ING " not in t.row(3), timeout=60,
                   what="the main screen again")
            took = time.monotonic() - started
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)
            return took

    def assert_index_agrees(self, rows, field):
        at, width = FIELDS[field]
        index = dbtools.read_index(self.path("CUSTOMER.NDX"))
        self.assertEqual(sorted(recno for _, recno in index.entries), list(range(1, len(rows) + 1)))
        for key, recno in index.entries:
            self.assertEqual(key.encode("latin-1"), rows[recno - 1][at:at + width])
        self.assertEqual(index.entries, sorted(index.entries))

    def assert_next_start_is_normal(self, marked):
        """The next start opens the database; a data file marked as changed
        in the middle gets the index notice first. Temporary files the
        killed job left are removed, which row 25 says."""
        leftovers = [n for n in os.listdir(self.folder) if n[-1:] in "$#"]
        with dbtools.ravel(self.folder) as t:
            if marked:
                t.wait_text("Index File currupt Please Use the Re-Index File Feature", row=25, timeout=30)
            elif leftovers:
                t.wait_text("Removed the temporary files of an interrupted Re-Index or Purge", row=25, timeout=30)
            else:
                t.wait_text("Press F1 - Menu.", row=25, timeout=30)
            self.assertFalse(t.contains("ERROR"), t.dump())
            t.key("F10")
            self.assertEqual(t.wait_exit(), 0)

    def crash_runs(self, item_keys, pick, deleted_every, field):
        """An index on CITY made by Re-Index, the command once to the end
        (how long it takes), then the command killed RUNS times at random
        moments within that time, each on the files as they were."""
        write_data(self.path("CUSTOMER.DBF"), deleted_every)
        dbtools.write_index(self.path("CUSTOMER.NDX"), "CITY", [("C%011d" % n, n) for n in range(1, 20)])
        self.run_command(["Enter"], pick=["Down", "Enter"])
        shutil.copy(self.path("CUSTOMER.DBF"), self.path("OLD.DBF"))
        shutil.copy(self.path("CUSTOMER.NDX"), self.path("OLD.NDX"))
        old_rows, _ = records_of(self.path("OLD.DBF"))
        old_index = dbtools.read_bytes(self.path("OLD.NDX"))
        kept = [row for row in old_rows if row[:1] != b"*"]
        took = self.run_command(item_keys, pick)
        chooser = random.Random(int(os.environ.get("RAVEL_CRASH_SEED", "15")))
        for run in range(RUNS):
            with self.subTest(run=run):
                shutil.copy(self.path("OLD.DBF"), self.path("CUSTOMER.DBF"))
                shutil.copy(self.path("OLD.NDX"), self.path("CUSTOMER.NDX"))
                self.run_command(item_keys, pick, kill_after=chooser.uniform(0, took * 1.2))
                rows, whole = records_of(self.path("CUSTOMER.DBF"))
                self.assertTrue(whole)
                self.assertTrue(rows == old_rows or rows == kept)
                marked = dbtools.read_bytes(self.path("CUSTOMER.DBF"))[14] != 0
                if dbtools.read_bytes(self.path("CUSTOMER.NDX")) == old_index:
                    self.assertTrue(rows == old_rows or marked)
                else:
                    self.assert_index_agrees(rows, field)
                self.assert_next_start_is_normal(marked)
                # What the killed job left beside the files is gone after the start.
                self.assertEqual([n for n in os.listdir(self.folder) if n[-1:] in "$#"], [])

    def test_reindex_killed_at_any_moment(self):
        self.crash_runs(["Enter"], ["Enter"], 0, "NAME")

    def test_purge_killed_at_any_moment(self):
        self.crash_runs(["Down", "Enter"], None, 10, "CITY")


if __name__ == "__main__":
    sys.argv[1:] = []
    unittest.main()

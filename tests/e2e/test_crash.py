"""ravel killed with SIGKILL in the middle of its work. Each run starts ravel
on a small database, makes a random sequence of Adds, Modifies (a new name,
so the index entry moves, and a new city) and F8s on the highlighted
record, and kills the program either right after a change was confirmed
(the main screen is back, its highlighted row showing the modified record)
or a random moment after the keys of a change were sent. Half the runs use the smallest block cache (DBPOOL=8), whose
blocks leave it in the middle of a change.

After each kill the files are read without the program: every confirmed
change must be on disk (records by python3-dbfread and by their bytes), the
header's record count must fit the file, and the index must agree with the
data file: each entry pointing at a record with that key, each record with
one entry. The change under way at the kill may or may not be there. When
the data file carries the interrupted-change mark (header byte 14), the
files need not agree, but the next start must show the Re-Index notice,
and Re-Index File must leave files that agree and no mark; the next run
goes on with them. The mark stays set between changes that follow each
other and comes off when the program is idle a moment: some runs wait
until it is off before the kill, and then find it off.

RAVEL_CRASH_RUNS sets the number of runs (8 by default, so that the normal
suite stays quick; `RAVEL_CRASH_RUNS=200 ctest -L crash` for the long run);
RAVEL_CRASH_SEED makes a run repeatable."""

import os
import random
import signal
import struct
import sys
import tempfile
import time

import dbfread

import dbtools

NOTICE = "Index File currupt Please Use the Re-Index File Feature"
MAIN_PROMPT = "Press F1 - Menu."
FORM = "F1) SAVE Record"
HIGHLIGHTED_ROW = 5  # the browse window's first row, where the highlight stays in a session
NAME_WIDTH, CITY_WIDTH = 12, 10
SEED_NAMES = ["BAKER", "CLARK", "DAVIS", "EVANS", "FOSTER", "GRANT", "HAYES", "IRWIN"]


def seed(folder):
    path = os.path.join(folder, "CUSTOMER.DBF")
    dbtools.write_table(path, "NAME C(12); CITY C(10)", [(n, "BOSTON") for n in SEED_NAMES])
    dbtools.write_index(os.path.join(folder, "CUSTOMER.NDX"), "NAME",
                        [(n.ljust(NAME_WIDTH), i + 1) for i, n in enumerate(SEED_NAMES)])


def read_data(folder):
    """The mark and every counted record as (deleted, name, city), from the
    bytes. python3-dbfread, which reads up to the end byte whatever the
    count says, must read the same live records, and more only when the
    mark is set: an append interrupted before its commit lies past the
    count."""
    path = os.path.join(folder, "CUSTOMER.DBF")
    data = dbtools.read_bytes(path)
    count, header, length = struct.unpack_from("<IHH", data, 4)
    assert header + count * length <= len(data), "the header counts %d records the file does not hold" % count
    records = []
    for n in range(count):
        raw = data[header + n * length:header + (n + 1) * length].decode("latin-1")
        records.append((raw[0] == "*", raw[1:1 + NAME_WIDTH].rstrip(), raw[1 + NAME_WIDTH:].rstrip()))
    marked = data[14] != 0
    live = [(r["NAME"], r["CITY"]) for r in dbfread.DBF(path)]
    counted = [(name, city) for deleted, name, city in records if not deleted]
    assert live[:len(counted)] == counted, (live, records)
    assert marked or len(live) == len(counted), ("records past the count", live, records)
    return marked, records


def index_problem(folder, records):
    """What is wrong between the index and the records, or None."""
    index = dbtools.read_index(os.path.join(folder, "CUSTOMER.NDX"))
    seen = [0] * len(records)
    keys = [key for key, _ in index.entries]
    if keys != sorted(keys):
        return "keys out of order"
    for key, recno in index.entries:
        if not 1 <= recno <= len(records):
            return "entry %r points at record %d of %d" % (key, recno, len(records))
        if key.rstrip() != records[recno - 1][1]:
            return "entry %r points at record %d, %r" % (key, recno, records[recno - 1][1])
        seen[recno - 1] += 1
    if any(n != 1 for n in seen):
        return "entries per record: %s" % seen
    return None


class Session:
    """ravel on the folder, and the model of what its confirmed changes
    made of the records."""

    def __init__(self, folder, rng, records, env):
        self.folder, self.rng, self.env = folder, rng, env
        self.confirmed = list(records)
        self.pending = None  # the records as they are when the change under way is done
        self.changes = 0     # changes confirmed
        # The highlighted row: the first record in index order.
        self.row = min(range(len(records)), key=lambda n: (records[n][1].ljust(NAME_WIDTH), n))
        self.t = dbtools.ravel(folder, **env)
        self.t.wait_text(MAIN_PROMPT, row=25)

    def new_name(self):
        taken = {name for _, name, _ in self.confirmed}
        while True:
            name = "N%05d" % self.rng.randrange(100000)
            if name not in taken:
                return name

    def fill_form(self, name, city, wait, shown):
        """Types the form; with `wait` returns when the main screen is back
        and the highlighted browse row shows `shown` (name, city)."""
        t = self.t
        t.wait_text(FORM, row=2)
        t.key("F3")
        t.type(name)
        t.key("Enter", "F3")
        t.type(city)
        t.key("F1")
        if wait:
            row = shown[0].ljust(NAME_WIDTH + 1) + shown[1].ljust(CITY_WIDTH)
            t.wait(lambda: MAIN_PROMPT in t.row(25) and FORM not in t.row(2) and t.text(HIGHLIGHTED_ROW, 1,
                                                                                          len(row)) == row,
                   what="the main screen with %r on the highlighted row" % row)

    def change(self, wait):
        """One change; with `wait` it returns when the change is confirmed,
        otherwise as soon as its last key is sent."""
        records = list(self.confirmed)
        kind = self.rng.choice(["add", "modify", "delete"])
        if kind == "add":
            name, city = self.new_name(), "ADDED"
            records.append((False, name, city))
            self.pending = records
            self.t.key("F1")
            self.t.wait_text(" Add New Record ")
            self.t.key("Enter")
            # An Add leaves the browse window as it was.
            _, shown_name, shown_city = records[self.row]
            self.fill_form(name, city, wait, (shown_name, shown_city))
        elif kind == "modify":
            deleted, _, _ = records[self.row]
            name, city = self.new_name(), "CHANGED"
            records[self.row] = (deleted, name, city)
            self.pending = records
            self.t.key("F1")
            self.t.wait_text(" Modify Record ")
            self.t.key("Down", "Enter")
            self.fill_form(name, city, wait, (name, city))
        else:
            deleted, name, city = records[self.row]
            records[self.row] = (not deleted, name, city)
            self.pending = records
            self.t.key("F8")
            if wait:
                self.t.wait(lambda: ("DELETED" in self.t.row(25)) == (not deleted), what="the deletion mark")
        if wait:
            self.confirmed, self.pending = records, None
            self.changes += 1

    def kill(self):
        self.t.signal(signal.SIGKILL)
        self.t.wait_exit()
        self.t.close()


def check_after_kill(folder, session):
    """Every confirmed change on disk; the index agrees, or the mark is set.
    Returns whether the mark was set."""
    marked, records = read_data(folder)
    possible = [session.confirmed] + ([session.pending] if session.pending else [])
    assert records in possible, "records on disk %s, confirmed %s, pending %s" % (
        records, session.confirmed, session.pending)
    problem = index_problem(folder, records)
    assert marked or problem is None, "unmarked files disagree: %s" % problem
    return marked, problem


def cure(folder):
    """The next start shows the Re-Index notice; Re-Index File on NAME, then
    F10, leaves files that agree and no mark."""
    with dbtools.ravel(folder) as t:
        t.wait_text(NOTICE, row=25)
        t.key("F1", "Right", "Right", "Right", "Right")
        t.wait_text(" Re-Index File ", row=3)
        t.key("Enter")
        t.wait(lambda: any(t.text(r, 34, 12) == " NAME       " for r in range(5, 24)), what="the field pick list")
        t.key("Enter")
        t.wait(lambda: "INDEXING FILE" not in t.row(3) and MAIN_PROMPT in t.row(25), what="the main screen again")
        assert not t.contains("currupt"), t.dump()
        t.key("F10")
        assert t.wait_exit() == 0, t.dump()
    marked, records = read_data(folder)
    assert not marked, "the mark stays after Re-Index"
    problem = index_problem(folder, records)
    assert problem is None, "after Re-Index: %s" % problem


def wait_for_idle_mark(folder, timeout=10):
    """Waits until the running program, idle on the main screen after its
    last confirmed change, has taken the change mark off the data file."""
    end = time.monotonic() + timeout
    while dbtools.read_bytes(os.path.join(folder, "CUSTOMER.DBF"))[14] != 0:
        assert time.monotonic() < end, "the change mark stays set while the program is idle"
        time.sleep(0.05)


def run(folder, rng, number):
    env = {"DBPOOL": "8"} if number % 2 else {}
    _, records = read_data(folder)
    session = Session(folder, rng, records, env)
    idle = False
    try:
        for _ in range(rng.randint(0, 4)):
            session.change(wait=True)
        ending = rng.random()
        if ending < 0.35:
            session.change(wait=True)
        elif ending < 0.5:
            session.change(wait=True)
            idle = True
            wait_for_idle_mark(folder)
        else:
            session.change(wait=False)
            # Most kills land within the few milliseconds the save takes.
            time.sleep(rng.uniform(0, 0.004) if rng.random() < 0.7 else rng.uniform(0, 0.03))
    finally:
        session.kill()
    marked, problem = check_after_kill(folder, session)
    assert not (idle and marked), "the mark is back after the idle moment"
    if marked:
        cure(folder)
    return marked, problem, session.changes, idle


def main():
    runs = int(os.environ.get("RAVEL_CRASH_RUNS", "8"))
    start = int(os.environ.get("RAVEL_CRASH_SEED", str(int(time.time()))))
    print("seed %d, %d runs" % (start, runs))
    marked = disagreed = changes = idle = 0
    with tempfile.TemporaryDirectory() as folder:
        seed(folder)
        for number in range(runs):
            rng = random.Random(start + number)
            try:
                was_marked, problem, confirmed, was_idle = run(folder, rng, number)
            except Exception:
                print("run %d failed; RAVEL_CRASH_SEED=%d repeats the runs" % (number, start))
                raise
            marked += was_marked
            disagreed += problem is not None
            changes += confirmed
            idle += was_idle
    print("ok %d runs killed, all %d confirmed changes on disk; %d left the interrupted-change mark "
          "(%d of them with an index that disagreed), each told at the next start and cured by Re-Index; "
          "%d killed after an idle moment, with the mark off and the files agreeing"
          % (runs, changes, marked, disagreed, idle))


if __name__ == "__main__":
    sys.exit(main())

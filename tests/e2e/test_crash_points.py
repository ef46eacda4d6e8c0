"""ravel killed at each file-changing call of one fixed session. The session
(Adds, Modifies, F8s, a memo typed in the editor, an idle moment, Re-Index
File and Purge Records, an Add after them, F10) runs once under the
crash_shim library, which counts its file-changing calls (pwrite, write to
a file, fdatasync, fsync, ftruncate, rename). Then, on fresh copies of the
same database, the session runs again with the program killed before call
N, and for the writes once more with the write at N torn in half (its first
half written, then the kill).

After each kill the files are read without the program (python3-dbfread
and the bytes): every change the screen confirmed is there once; the
records are those confirmed or, for the change under way, those it makes
whole, or, when a torn write left the one record it rewrites new up to the
tear and old after it, those with that record and the mark set; the index
agrees with the data file unless the data file carries the
interrupted-change mark (header byte 14). The next start shows the Re-Index
notice exactly when the mark is set, and the line that it removed the
temporary files of an interrupted Re-Index or Purge (CUSTOMER.DBF$,
CUSTOMER.NDX$, CUSTOMER.NDX#) exactly when there were some, none of them
left once it has opened the database, and no error; Re-Index File then
leaves files that agree and no mark.

The same for `create --index CUSTOMER --key CITY` over the index on NAME:
after each kill the data file is as it was, the index the old one or the
new one whole, and the next start removes and tells of what the job left.

Every call is a kill point unless RAVEL_CRASH_POINTS (the session) or
RAVEL_CRASH_INDEX_POINTS (create --index) names some, a comma list of call
numbers, to repeat a failure; RAVEL_CRASH_JOBS runs that many at once (4
unless set)."""

import collections
import concurrent.futures
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

import dbfread
import pyte

import dbtools
import term

NOTICE = "Index File currupt Please Use the Re-Index File Feature"
MAIN_PROMPT = "Press F1 - Menu."
FORM = "F1) SAVE Record"
HIGHLIGHTED_ROW = 5
NAME_WIDTH, CITY_WIDTH = 12, 10
SOFT = b"\x8d\n".decode("cp437")  # the memo editor's soft line break as the readers decode it
REMOVED = "Removed the temporary files of an interrupted Re-Index or Purge"
LEFTOVERS = ["CUSTOMER.DBF$", "CUSTOMER.NDX$", "CUSTOMER.NDX#"]

Record = collections.namedtuple("Record", "deleted name city notes")

# RAVEL_CRASH_POOL=small runs the session with the smallest block cache
# (DBPOOL=8) on 800 more records, so that blocks leave the cache in the
# middle of a change.
SMALL_POOL = os.environ.get("RAVEL_CRASH_POOL") == "small"
SESSION_ENV = {"DBPOOL": "8"} if SMALL_POOL else {}

# The seeded database: ADAMS, the first in index order, is the highlighted
# record of the whole session; BAKER is deleted, for Purge. The index is one
# full leaf (25 keys of 12 bytes), which the first Add splits; for the small
# cache create --index builds it.
SEEDED = [Record(False, "ADAMS", "BOSTON", "old ADAMS"), Record(True, "BAKER", "BOSTON", "old BAKER"),
          Record(False, "CLARK", "DENVER", ""), Record(False, "DAVIS", "ELGIN", "old DAVIS")] + [
          Record(False, "P%03d" % n, "FILLER", "") for n in range(821 if SMALL_POOL else 21)]
ONE_LEAF = 25
HIGHLIGHTED = 0

# The session: (step, argument). Modify renames the highlighted record to a
# name that keeps it first in index order.
SESSION = [("add", ("EVANS", "ADDED")), ("modify", ("AARON", "CHANGED")), ("delete", None),
           ("add", ("FOSTER", "ADDED")), ("delete", None), ("memo", "NEW NOTE"), ("idle", None),
           ("delete", None), ("reindex", None), ("purge", None), ("add", ("GRANT", "ADDED")), ("exit", None)]


class Killed(Exception):
    """The program died under the shim."""


def seed(folder):
    dbtools.write_table(os.path.join(folder, "CUSTOMER.DBF"), "NAME C(12); CITY C(10); NOTES M",
                        [(r.name, r.city, r.notes) for r in SEEDED],
                        deleted=[n + 1 for n, r in enumerate(SEEDED) if r.deleted], codepage="cp437")
    if len(SEEDED) <= ONE_LEAF:
        dbtools.write_index(os.path.join(folder, "CUSTOMER.NDX"), "NAME",
                            [(r.name.ljust(NAME_WIDTH), n + 1) for n, r in enumerate(SEEDED)])
    else:
        subprocess.run([term.program("create"), "--index", "CUSTOMER", "--key", "NAME"], cwd=folder, check=True,
                       capture_output=True, timeout=60)


def apply(step, argument, records, highlighted):
    """The records and the highlighted record's number after `step`."""
    records = list(records)
    if step == "add":
        records.append(Record(False, argument[0], argument[1], ""))
    elif step == "modify":
        records[highlighted] = records[highlighted]._replace(name=argument[0], city=argument[1])
    elif step == "delete":
        records[highlighted] = records[highlighted]._replace(deleted=not records[highlighted].deleted)
    elif step == "memo":
        records[highlighted] = records[highlighted]._replace(notes=argument + SOFT)
    elif step == "purge":
        records = [r for r in records if not r.deleted]
        highlighted = None
    return records, highlighted


# ---- the session in the pseudo-terminal -------------------------------------

def until(t, predicate, what, timeout=20):
    """Waits for `predicate`; Killed when the program ends before it holds
    (after reading everything it wrote)."""
    end = time.monotonic() + timeout
    while not predicate():
        if t.proc.poll() is not None:
            while t._pump(0.05):
                pass
            if predicate():
                return
            raise Killed(what)
        if time.monotonic() > end:
            raise TimeoutError("timed out waiting for %s; screen:\n%s" % (what, t.dump()))
        t._pump(0.02)


def keys(t, *names):
    try:
        t.key(*names)
    except OSError:
        raise Killed("keys")


def typed(t, text):
    try:
        t.type(text)
    except OSError:
        raise Killed("typing")


def main_screen(t):
    return MAIN_PROMPT in t.row(25) and FORM not in t.row(2) and "ING " not in t.row(3)


def fill_form(t, name, city):
    keys(t, "F3")
    typed(t, name)
    keys(t, "Enter", "F3")
    typed(t, city)
    keys(t, "F1")


def options(t, item):
    keys(t, "F1", "Right", "Right", "Right", "Right")
    until(t, lambda: " Re-Index File " in t.row(3), "the Options menu")
    keys(t, *item)


def run_step(t, folder, step, argument, records, highlighted):
    """Sends one step's keys and returns when the screen confirms it."""
    if step == "add":
        keys(t, "F1")
        until(t, lambda: t.contains(" Add New Record "), "the Record menu")
        keys(t, "Enter")
        until(t, lambda: FORM in t.row(2), "the form")
        fill_form(t, *argument)
        until(t, lambda: main_screen(t), "the main screen after the Add")
    elif step == "modify":
        keys(t, "F1")
        until(t, lambda: t.contains(" Modify Record "), "the Record menu")
        keys(t, "Down", "Enter")
        until(t, lambda: FORM in t.row(2), "the form")
        fill_form(t, *argument)
        row = argument[0].ljust(NAME_WIDTH + 1) + argument[1].ljust(CITY_WIDTH)
        until(t, lambda: main_screen(t) and t.text(HIGHLIGHTED_ROW, 1, len(row)) == row,
              "the modified record highlighted")
    elif step == "delete":
        deleted = records[highlighted].deleted
        keys(t, "F8")
        until(t, lambda: ("DELETED" in t.row(25)) == (not deleted), "the deletion mark")
    elif step == "memo":
        keys(t, "F1")
        until(t, lambda: t.contains(" Modify Record "), "the Record menu")
        keys(t, "Down", "Enter")
        until(t, lambda: FORM in t.row(2), "the form")
        keys(t, "Ctrl+End")
        t.settle(0.1)
        keys(t, "F5")
        until(t, lambda: "Editing MEMO: NOTES" in t.row(1), "the memo editor")
        keys(t, "Ctrl+Y")
        typed(t, argument)
        t.settle(0.1)
        keys(t, "F1")
        until(t, lambda: FORM in t.row(2), "the form again")
        keys(t, "F1")
        until(t, lambda: main_screen(t), "the main screen after the memo")
    elif step == "idle":
        # The mark of the last change comes off when no key comes for a moment.
        path = os.path.join(folder, "CUSTOMER.DBF")
        until(t, lambda: dbtools.read_bytes(path)[14] == 0, "the change mark off")
    elif step == "reindex":
        options(t, ["Enter"])
        until(t, lambda: any(t.text(r, 34, 12) == " NAME       " for r in range(5, 24)), "the field pick list")
        keys(t, "Enter")
        until(t, lambda: main_screen(t) and "select field" not in t.row(25), "the main screen after Re-Index")
    elif step == "purge":
        options(t, ["Down", "Enter"])
        kept = sorted(r.name for r in records if not r.deleted)
        until(t, lambda: main_screen(t) and visible_names(t) == kept[:len(visible_names(t))] != [],
              "the browse window after Purge")


def visible_names(t):
    return [t.text(r, 1, NAME_WIDTH).rstrip() for r in range(5, 24) if t.text(r, 1, NAME_WIDTH).strip()]


def session(folder, env):
    """Runs the session with the shim's `env`; returns (records confirmed,
    records of the step under way or None, steps confirmed, whether the
    program ended by itself)."""
    records, highlighted = list(SEEDED), HIGHLIGHTED
    t = dbtools.ravel(folder, **SESSION_ENV, **env)
    done = 0
    try:
        until(t, lambda: MAIN_PROMPT in t.row(25), "the main screen")
        for step, argument in SESSION:
            after, moved = apply(step, argument, records, highlighted)
            try:
                if step == "exit":
                    keys(t, "F10")
                    if t.wait_exit(20) != 0:
                        raise Killed("exit")
                else:
                    run_step(t, folder, step, argument, records, highlighted)
            except Killed:
                return records, after, done, False
            records, highlighted = after, moved
            done += 1
        return records, None, done, True
    finally:
        t.close()


# ---- the files, read without the program --------------------------------------

def read_files(folder):
    """The mark and every counted record, from the bytes and python3-dbfread
    (for the memos). python3-dbfread reads up to the end byte whatever the
    count says: more live records than counted only while the mark is set."""
    path = os.path.join(folder, "CUSTOMER.DBF")
    data = dbtools.read_bytes(path)
    count, header, length = struct.unpack_from("<IHH", data, 4)
    assert header + count * length <= len(data), "the header counts %d records the file does not hold" % count
    table = dbfread.DBF(path, encoding="cp437")
    live, dead = list(table), list(table.deleted)
    records = []
    for n in range(count):
        raw = data[header + n * length:header + (n + 1) * length].decode("cp437")
        deleted = raw[0] == "*"
        name, city = raw[1:1 + NAME_WIDTH].rstrip(), raw[1 + NAME_WIDTH:1 + NAME_WIDTH + CITY_WIDTH].rstrip()
        source = dead if deleted else live
        assert source and (source[0]["NAME"], source[0]["CITY"]) == (name, city), (n, raw, source[:1])
        records.append(Record(deleted, name, city, source.pop(0)["NOTES"] or ""))
    marked = data[14] != 0
    assert marked or not live, ("records past the count", live)
    return marked, records


def index_problem(folder, records, field="name"):
    """What is wrong between the index on `field` and the records, or None."""
    try:
        index = dbtools.read_index(os.path.join(folder, "CUSTOMER.NDX"))
    except (ValueError, struct.error) as error:
        return "unreadable index: %s" % error
    seen = [0] * len(records)
    keys_in_order = [key for key, _ in index.entries]
    if keys_in_order != sorted(keys_in_order):
        return "keys out of order"
    for key, recno in index.entries:
        if not 1 <= recno <= len(records):
            return "entry %r points at record %d of %d" % (key, recno, len(records))
        if key.rstrip() != getattr(records[recno - 1], field):
            return "entry %r points at record %d, %r" % (key, recno, records[recno - 1])
        seen[recno - 1] += 1
    if any(n != 1 for n in seen):
        return "entries per record: %s" % seen
    return None


def record_text(record):
    return ("*" if record.deleted else " ") + record.name.ljust(NAME_WIDTH) + record.city.ljust(CITY_WIDTH)


def torn_record(records, before, after):
    """Whether `records` are the records `before` or `after` the change under
    way, but for one that a torn write left with the new bytes up to some
    point and the old ones after it."""
    if after is None or len(records) != len(after) or len(before) != len(after):
        return False
    mixed = [n for n, record in enumerate(records) if record not in (before[n], after[n])]
    if len(mixed) != 1:
        return False
    disk, old, new = (record_text(r[mixed[0]]) for r in (records, before, after))
    return records[mixed[0]].notes in (before[mixed[0]].notes, after[mixed[0]].notes) and any(
        disk == new[:k] + old[k:] for k in range(len(disk) + 1))


def leftovers(folder):
    return [name for name in LEFTOVERS if os.path.exists(os.path.join(folder, name))]


def rows_shown(raw, row):
    """Every text that row `row` held while the output `raw` was drawn: the
    output replayed on a screen of its own, one escape sequence at a time,
    so that a message the next one soon covered is seen too."""
    screen = pyte.Screen(80, 25)
    stream = pyte.ByteStream(screen)
    seen = []
    for piece in re.split(rb"(?=\x1b)", raw):
        stream.feed(piece)
        if screen.display[row - 1] not in seen[-1:]:
            seen.append(screen.display[row - 1])
    return seen


def next_start(folder, marked):
    """The next start tells of the mark, and of the temporary files it
    removes, and of nothing else; Re-Index File on NAME and F10 then leave
    files that agree and no mark. Returns the temporary files the start
    found."""
    found = leftovers(folder)
    with dbtools.ravel(folder) as t:
        # A key ends the wait of a message of the open, and the menu opens
        # once the open is done.
        t.wait(lambda: t.text(HIGHLIGHTED_ROW, 1, NAME_WIDTH).strip() or NOTICE in t.row(25)
               or REMOVED in t.row(25), timeout=20, what="the start")
        t.key("F1", "Right", "Right", "Right", "Right")
        t.wait_text(" Re-Index File ", row=3)
        shown = "\n".join(rows_shown(t.raw, 25))
        assert (NOTICE in shown) == marked, "marked %s, row 25 showed:\n%s" % (marked, shown)
        assert (REMOVED in shown) == bool(found), "%s, row 25 showed:\n%s" % (found, shown)
        assert "ERROR" not in shown, shown
        left = leftovers(folder)
        assert not left, "the next start leaves %s" % ", ".join(left)
        t.key("Enter")
        t.wait(lambda: any(t.text(r, 34, 12) == " NAME       " for r in range(5, 24)), what="the field pick list")
        t.key("Enter")
        t.wait(lambda: main_screen(t) and "select field" not in t.row(25), timeout=20, what="the main screen")
        assert not t.contains("currupt") and not t.contains("ERROR"), t.dump()
        t.key("F10")
        assert t.wait_exit() == 0, t.dump()
    marked, records = read_files(folder)
    assert not marked, "the mark stays after Re-Index"
    problem = index_problem(folder, records)
    assert problem is None, "after Re-Index: %s" % problem
    return found


# ---- the runs ----------------------------------------------------------------------

def shim_env(shim, **variables):
    env = {"LD_PRELOAD": shim, "ASAN_OPTIONS": "verify_asan_link_order=0:" + os.environ.get("ASAN_OPTIONS", "")}
    env.update({k: str(v) for k, v in variables.items()})
    return env


def count_calls(shim):
    """The session under the counting shim: its calls as (number, kind,
    bytes, file), and the files checked against the whole session."""
    with tempfile.TemporaryDirectory() as folder:
        seed(folder)
        log = os.path.join(folder, "calls.log")
        confirmed, pending, done, ended = session(folder, shim_env(shim, CRASH_SHIM_LOG=log))
        assert ended and pending is None and done == len(SESSION), (done, pending)
        marked, records = read_files(folder)
        assert records == confirmed and not marked, (records, confirmed)
        assert index_problem(folder, records) is None, index_problem(folder, records)
        return read_calls(log)


def read_calls(log):
    """The counting shim's calls as (number, kind, bytes, file)."""
    with open(log) as f:
        lines = f.read().split("\n")
    calls = []
    for line in lines:
        parts = line.split(" ", 3)
        if len(parts) == 4:
            calls.append((int(parts[0]), parts[1], int(parts[2]), parts[3]))
    assert "total %d" % len(calls) in lines, lines[-3:]
    return calls


def copy_folder(source, folder):
    for name in os.listdir(source):
        shutil.copy(os.path.join(source, name), folder)


def create_index(folder, env):
    """create --index CUSTOMER --key CITY over the index on NAME, its Replace
    answered y; the exit status."""
    done = subprocess.run([term.program("create"), "--index", "CUSTOMER", "--key", "CITY"], cwd=folder,
                          input=b"y\n", env=dict(os.environ, **env), capture_output=True, timeout=60)
    return done.returncode


def count_create_index_calls(shim):
    with tempfile.TemporaryDirectory() as folder:
        seed(folder)
        log = os.path.join(folder, "calls.log")
        assert create_index(folder, shim_env(shim, CRASH_SHIM_LOG=log)) == 0
        return read_calls(log)


def create_index_kill(shim, seeded, at, tear):
    """create --index killed at call `at`: the data file as it was, the old
    index or the new one whole, and the next start removes and tells of
    what the job left. Returns which index is there and the temporary files
    found."""
    with tempfile.TemporaryDirectory() as folder:
        copy_folder(seeded, folder)
        data, old = (dbtools.read_bytes(os.path.join(folder, name)) for name in ("CUSTOMER.DBF", "CUSTOMER.NDX"))
        status = create_index(folder, shim_env(shim, CRASH_SHIM_AT=at, CRASH_SHIM_TEAR=int(tear)))
        assert status == -signal.SIGKILL, "create --index ended with %d" % status
        assert dbtools.read_bytes(os.path.join(folder, "CUSTOMER.DBF")) == data, "the data file changed"
        _, records = read_files(folder)
        if dbtools.read_bytes(os.path.join(folder, "CUSTOMER.NDX")) == old:
            which = "old"
        else:
            which = "new"
            assert dbtools.read_index(os.path.join(folder, "CUSTOMER.NDX")).expression == "CITY"
            problem = index_problem(folder, records, "city")
            assert problem is None, "the new index: %s" % problem
        return which, next_start(folder, False)


def kill_run(shim, seeded, at, tear):
    """One killed session on a fresh copy of the database: what its files
    held (confirmed, under way, torn), whether they were marked, what was
    wrong with the index and the temporary files found; or AssertionError."""
    with tempfile.TemporaryDirectory() as folder:
        copy_folder(seeded, folder)
        env = shim_env(shim, CRASH_SHIM_AT=at, CRASH_SHIM_TEAR=int(tear))
        confirmed, pending, done, ended = session(folder, env)
        step = SESSION[done][0] if done < len(SESSION) else "-"
        what = "call %d%s (step %d %s)" % (at, " torn" if tear else "", done + 1, step)
        try:
            assert not ended, "the program was not killed"
            marked, records = read_files(folder)
            if records == confirmed:
                state = "confirmed"
            elif records == pending:
                state = "under way, whole"
            elif tear and marked and torn_record(records, confirmed, pending):
                state = "under way, torn"
            else:
                raise AssertionError("records on disk %s, confirmed %s, under way %s" % (records, confirmed, pending))
            problem = index_problem(folder, records)
            assert marked or problem is None, "unmarked files disagree: %s" % problem
            found = next_start(folder, marked)
        except AssertionError as error:
            raise AssertionError("%s: %s" % (what, error)) from None
        return state, marked, problem, found


def points(calls, chosen):
    """The (call, torn) pairs to kill at: those of `chosen` (call numbers)
    or all."""
    numbers = [int(n) for n in chosen.split(",")] if chosen else [n for n, _, _, _ in calls]
    kinds = {n: (kind, size) for n, kind, size, _ in calls}
    runs = [(n, False) for n in numbers]
    runs += [(n, True) for n in numbers if kinds[n][0] in ("pwrite", "write") and kinds[n][1] > 1]
    return runs


def call_number(line):
    return int(re.search(r"call (\d+)", line).group(1))


def main():
    try:
        shim = term.program("crash_shim.so")
    except FileNotFoundError:
        print("skipped: no crash_shim.so (built on Linux only)")
        return 0
    calls, index_calls = count_calls(shim), count_create_index_calls(shim)
    runs = points(calls, os.environ.get("RAVEL_CRASH_POINTS", ""))
    index_runs = points(index_calls, os.environ.get("RAVEL_CRASH_INDEX_POINTS", ""))
    print("%d file-changing calls in the session, %d kills; %d in create --index, %d kills"
          % (len(calls), len(runs), len(index_calls), len(index_runs)))
    jobs = int(os.environ.get("RAVEL_CRASH_JOBS", "4"))
    failures = []
    tally = collections.Counter()
    with tempfile.TemporaryDirectory() as seeded:
        seed(seeded)
        with concurrent.futures.ProcessPoolExecutor(jobs) as pool:
            futures = {pool.submit(kill_run, shim, seeded, at, tear): ("", at, tear) for at, tear in runs}
            futures.update({pool.submit(create_index_kill, shim, seeded, at, tear): ("create --index ", at, tear)
                            for at, tear in index_runs})
            for future in concurrent.futures.as_completed(futures):
                job, at, tear = futures[future]
                try:
                    result = future.result()
                except Exception as error:  # every failing point is listed, then the test fails
                    failures.append("%scall %d%s: %s: %s" % (job, at, " torn" if tear else "", type(error).__name__,
                                                             error))
                    continue
                if job:
                    which, found = result
                    tally["index " + which] += 1
                    tally["index leftovers"] += bool(found)
                    continue
                state, marked, problem, found = result
                tally[state] += 1
                tally["marked"] += marked
                tally["disagreed"] += problem is not None
                tally["leftovers"] += bool(found)
    for line in sorted(failures, key=lambda line: (line.startswith("create"), call_number(line))):
        print("FAIL", line)
    print("session, %d kills: %d with the confirmed records, %d with the change under way whole, %d with its "
          "record torn; %d marked (%d with an index that disagreed), each told at the next start and cured by "
          "Re-Index; %d left temporary files of Re-Index or Purge, which the next start removed and told of"
          % (len(runs), tally["confirmed"], tally["under way, whole"], tally["under way, torn"], tally["marked"],
             tally["disagreed"], tally["leftovers"]))
    print("create --index, %d kills: %d with the old index, %d with the new one whole; %d left temporary files, "
          "which the next start removed and told of"
          % (len(index_runs), tally["index old"], tally["index new"], tally["index leftovers"]))
    if failures:
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""Database files for the end-to-end tests, made and read without the
program under test: data files through python3-dbf, a one-leaf dBASE III
index, a reader of any index tree, the RAVEL.INI settings record, ravel
started in a pseudo-terminal (term.py), and a test case that runs in its
own temporary folder.

    import dbtools
    class SomeTest(dbtools.FolderTest): ...            # self.folder
    dbtools.write_table(os.path.join(folder, "CUSTOMER.DBF"), "NAME C(10)", [("ADAMS",)])
    dbtools.write_index(os.path.join(folder, "CUSTOMER.NDX"), "NAME", [("ADAMS", 1)])
    dbtools.write_settings(folder, margin=5)
    index = dbtools.read_index(os.path.join(folder, "CUSTOMER.NDX"))
    index.expression, index.key_length, index.key_type, index.entries   # [(key, recno), ...]
    dbtools.read_bytes(output)                          # b"" when nothing was printed
    with dbtools.ravel(folder, RAVEL_PRINTER=output) as t: ...
"""

import collections
import os
import struct
import tempfile
import unittest

import dbf

import term

BLOCK = 512

# Today's long date as ravel writes it keeps the old spelling of February.
MONTHS = ["January", "Febuary", "March", "April", "May", "June", "July", "August", "September",
          "October", "November", "December"]

Index = collections.namedtuple("Index", "expression key_length key_type entries")


class FolderTest(unittest.TestCase):
    """A test case that runs in a fresh temporary folder, self.folder,
    removed after the test."""

    def setUp(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.folder = directory.name


def write_table(path, fields, rows, deleted=(), codepage=None):
    """A dBASE III data file of `fields` (python3-dbf's "NAME C(10); ..."
    form) holding `rows`; the records numbered in `deleted` (from 1) are
    marked deleted. With `codepage` ("cp1252", "cp850", ...) python3-dbf
    writes the text in that code page and its language driver in byte 29."""
    options = {"codepage": codepage} if codepage else {}
    table = dbf.Table(path, fields, dbf_type="db3", **options)
    table.open(dbf.READ_WRITE)
    for row in rows:
        table.append(row)
    for n in deleted:
        dbf.delete(table[n - 1])
    table.close()


def write_index(path, expression, keys, encoding="ascii"):
    """A dBASE III index of character keys in one leaf: (key, recno) pairs,
    the keys blank-padded to the longest and stored in `encoding`."""
    key_length = max(len(k) for k, _ in keys)
    entry_size = (key_length + 8 + 3) // 4 * 4
    header = struct.pack("<IIIHHHHH", 1, 2, 0, key_length, 509 // entry_size, 0, entry_size, 0)
    header += b"\x00\x00" + expression.encode("ascii") + b"\x00"
    node = struct.pack("<I", len(keys))
    for key, recno in sorted(keys, key=lambda entry: (entry[0].encode(encoding), entry[1])):
        entry = struct.pack("<II", 0, recno) + key.ljust(key_length).encode(encoding)
        node += entry.ljust(entry_size, b"\x00")
    with open(path, "wb") as f:
        f.write(header.ljust(BLOCK, b"\x00") + node.ljust(BLOCK, b"\x00"))


def read_index(path):
    """The key expression, key length, key type and (key, recno) entries in
    tree order of a dBASE III index; ValueError for a header whose node
    capacity does not fit its entry size or whose next free block lies past
    the end, a node over its capacity, or a circle in the tree."""
    with open(path, "rb") as f:
        data = f.read()
    root, next_free, _, key_length, per_node, key_type, entry_size = struct.unpack_from("<IIIHHHH", data)
    if per_node != 509 // entry_size or next_free * BLOCK > len(data):
        raise ValueError("index header: %d keys of %d bytes, next free block %d" % (per_node, entry_size, next_free))
    expression = data[24:data.index(b"\x00", 24)].decode("ascii")
    entries = []

    def walk(block, depth):
        if depth > 20:
            raise ValueError("a circle in the index tree")
        node = data[block * BLOCK:(block + 1) * BLOCK]
        count = struct.unpack_from("<I", node)[0]
        if count > per_node:
            raise ValueError("block %d holds %d keys" % (block, count))
        # A leaf's child pointers are 0 and it holds `count` keys; an interior
        # node has `count` keyed children and then the rightmost one.
        leaf = struct.unpack_from("<I", node, 4)[0] == 0
        for i in range(count if leaf else count + 1):
            at = 4 + i * entry_size
            child, recno = struct.unpack_from("<II", node, at)
            if leaf:
                entries.append((node[at + 8:at + 8 + key_length].decode("latin-1"), recno))
            else:
                walk(child, depth + 1)

    walk(root, 0)
    return Index(expression, key_length, key_type, entries)


def write_settings(folder, width=80, columns=1, column_width=10, spacing=1, wrap=0, margin=0):
    """RAVEL.INI: the reserved words, then printer width, columns across,
    column width, spacing, word wrap and left margin."""
    with open(os.path.join(folder, "RAVEL.INI"), "wb") as f:
        f.write(struct.pack("<4h6h", 0, 0, 0, 0, width, columns, column_width, spacing, wrap, margin))


def read_bytes(path):
    """The file's bytes, empty when it does not exist."""
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as f:
        return f.read()


def long_date(day):
    """A date as ravel writes today's date: "Febuary 29, 1980"."""
    return "%s %d, %d" % (MONTHS[day.month - 1], day.day, day.year)


def index_advice(folder, argv, **env):
    """The command ravel (`argv`), started in `folder` on a database without
    its index, shows under the error to build the index (joined again where
    it wraps at the end of a screen line)."""
    advice = "Build it with: "
    with term.Terminal(argv, cwd=folder, env=env) as t:
        t.wait_exit()
        rows = t.screen.display
    first = next(n for n, row in enumerate(rows) if row.startswith(advice))
    lines = []
    for row in rows[first:]:
        lines.append(row)
        if row[-1] == " ":
            break
    return "".join(lines).rstrip()[len(advice):]


def ravel(folder, *args, **env):
    """ravel started in `folder` with the command-line `args` and the
    environment variables `env` added."""
    return term.Terminal([term.program("ravel"), *args], cwd=folder, env=env)

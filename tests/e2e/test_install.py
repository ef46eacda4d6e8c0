"""End to end: the install program in a terminal.

In a folder holding the ten distribution files, install asks for the target path, creates a new nested
folder after asking, reports every file and copies them byte for byte; Esc at the path prompt changes
nothing on disk; a missing file, or one that cannot be written whole (a file-size limit), stops the
list with "FAILED!". HOME is a temporary folder (drive C:).
"""

import os
import resource
import shutil
import stat
import sys
import tempfile

import pyte

import term

FILES = ["RAVEL.EXE", "RAVEL.INI", "RAVEL.DOC", "CREATE.EXE", "TUTORIAL.DOC",
         "CUSTOMER.DBF", "CUSTOMER.NDX", "CUSTOMER.BAK", "ORDER.FRM", "SAMPLE.LTR"]
MESSAGE_ROW = 19  # screen row of the file lines (window row 18)
MODES = {"RAVEL.EXE": 0o755, "CREATE.EXE": 0o750, "RAVEL.DOC": 0o644, "CUSTOMER.DBF": 0o600,
         "SAMPLE.LTR": 0o640}
COMPLETE = "Installation is COMPLETE!  --- Press Any Key ---"
FAILED = "Installation FAILED!  --- Press Any Key ---"


def make_distribution(folder):
    os.makedirs(folder)
    for i, name in enumerate(FILES):
        data = bytes((j * (i + 3) + j // 251) & 0xFF for j in range(20000 + 997 * i))
        with open(os.path.join(folder, name), "wb") as f:
            f.write(name.encode() + b"\r\n" + data)
    # Distinct permission bits: each installed file must carry its source's.
    for name, mode in MODES.items():
        os.chmod(os.path.join(folder, name), mode)


def tree(folder):
    found = []
    for root, dirs, files in os.walk(folder):
        found += [os.path.join(root, n) for n in dirs + files]
    return sorted(found)


def message_rows(raw):
    """Every state the file line went through, replaying the program's output piece by piece."""
    screen = term._Screen(80, 25)
    stream = pyte.ByteStream(screen)
    states = []
    for piece in raw.split(b"\x1b"):
        stream.feed(b"\x1b" + piece if states else piece)
        row = screen.display[MESSAGE_ROW - 1]
        if not states or states[-1] != row:
            states.append(row)
    return states


def start(dist, home, preexec=None):
    t = term.Terminal([term.program("install")], cwd=dist, env={"HOME": home}, preexec=preexec)
    t.wait_text("Exit <return to dos>")
    return t


def open_path_prompt(t):
    t.type("i")
    t.wait_text("Install RAVEL to:")
    t.wait_text("C:\\RAVEL", row=14)


def type_path(t, path):
    t.key(*["Backspace"] * len("C:\\RAVEL"))
    t.type(path)
    t.wait_text(path, row=14)
    t.key("Enter")


def leave(t):
    t.wait_text("Exit <return to dos>")
    t.type("e")
    status = t.wait_exit()
    assert status == 0, status
    assert t.restored()


def check_complete_install(work):
    dist, home = os.path.join(work, "dist"), os.path.join(work, "home")
    make_distribution(dist)
    os.makedirs(home)
    with start(dist, home) as t:
        # The menu's colours: highlight, normal, and a hot capital.
        assert (t.attr(7, 11), t.attr(8, 11), t.attr(8, 14), t.attr(2, 2)) == (79, 48, 49, 23)
        open_path_prompt(t)
        assert t.attr(14, 25) == 120 and t.attr(14, 79) == 120
        type_path(t, "C:\\NEST\\A\\B")
        question = "C:\\NEST\\A\\B Does not exist create it y/n ?"
        t.wait_text(question, row=MESSAGE_ROW)
        assert t.text(MESSAGE_ROW, 41 - len(question) // 2, len(question)) == question
        assert not os.path.exists(os.path.join(home, "NEST"))
        t.type("y")
        t.wait_text(COMPLETE, row=23)
        assert t.text(23, 16, len(COMPLETE)) == COMPLETE

        states = message_rows(t.raw)
        for name in FILES:
            line = "Copying %s to C:\\NEST\\A\\B\\%s" % (name, name)
            assert any(line in s and "COMPLETE!" in s for s in states), (line, states)
        shown = [s[65:74] == "COMPLETE!" for s in states]
        finished = sum(1 for i, now in enumerate(shown) if now and (i == 0 or not shown[i - 1]))
        assert finished == 10, states

        target = os.path.join(home, "NEST", "A", "B")
        for name in FILES:
            with open(os.path.join(dist, name), "rb") as a, open(os.path.join(target, name), "rb") as b:
                assert a.read() == b.read(), name
        for name in FILES:
            modes = [stat.S_IMODE(os.stat(os.path.join(f, name)).st_mode) for f in (dist, target)]
            assert modes[0] == modes[1], (name, [oct(m) for m in modes])
        assert stat.S_IMODE(os.stat(os.path.join(target, "CREATE.EXE")).st_mode) == 0o750
        t.key("Enter")
        leave(t)


def check_escape_changes_nothing(work):
    dist, home = os.path.join(work, "dist"), os.path.join(work, "home")
    make_distribution(dist)
    os.makedirs(os.path.join(home, "OLD"))
    before = tree(work)
    with start(dist, home) as t:
        open_path_prompt(t)
        t.key(*["Backspace"] * 5)
        t.type("ELSEWHERE")
        t.wait_text("C:\\ELSEWHERE", row=14)
        t.key("Esc")
        leave(t)
    assert tree(work) == before


def check_missing_file_fails(work):
    dist, home = os.path.join(work, "dist"), os.path.join(work, "home")
    make_distribution(dist)
    os.remove(os.path.join(dist, "TUTORIAL.DOC"))
    os.makedirs(os.path.join(home, "RAVEL"))
    # An older RAVEL.EXE in the way is replaced, its bits with it.
    old = os.path.join(home, "RAVEL", "RAVEL.EXE")
    with open(old, "wb") as f:
        f.write(b"old version")
    os.chmod(old, 0o600)
    with start(dist, home) as t:
        open_path_prompt(t)
        t.key("Enter")
        t.wait_text(FAILED, row=23)
        assert t.text(23, 16, len(FAILED)) == FAILED
        assert "Copying TUTORIAL.DOC to C:\\RAVEL\\TUTORIAL.DOC" in t.row(MESSAGE_ROW)
        assert t.text(MESSAGE_ROW, 66, 7) == "FAILED!"
        installed = sorted(os.listdir(os.path.join(home, "RAVEL")))
        assert installed == sorted(FILES[:4]), installed
        with open(os.path.join(dist, "RAVEL.EXE"), "rb") as a, open(old, "rb") as b:
            assert a.read() == b.read()
        assert stat.S_IMODE(os.stat(old).st_mode) == 0o755
        t.key("Enter")
        leave(t)


def check_file_size_limit_fails(work):
    # No file may grow past 24000 bytes: the first four fit, TUTORIAL.DOC does not.
    dist, home = os.path.join(work, "dist"), os.path.join(work, "home")
    make_distribution(dist)
    os.makedirs(os.path.join(home, "RAVEL"))
    sizes = [os.path.getsize(os.path.join(dist, name)) for name in FILES[:5]]
    assert max(sizes[:4]) <= 24000 < sizes[4], sizes

    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (24000, 24000))

    with start(dist, home, preexec=limit) as t:
        open_path_prompt(t)
        t.key("Enter")
        t.wait_text(FAILED, row=23)
        assert "Copying TUTORIAL.DOC to C:\\RAVEL\\TUTORIAL.DOC" in t.row(MESSAGE_ROW)
        assert t.text(MESSAGE_ROW, 66, 7) == "FAILED!"
        installed = sorted(os.listdir(os.path.join(home, "RAVEL")))
        assert installed == sorted(FILES[:4]), installed
        t.key("Enter")
        leave(t)


def main():
    for check in (check_complete_install, check_escape_changes_nothing, check_missing_file_fails,
                  check_file_size_limit_fails):
        work = tempfile.mkdtemp(prefix="install_e2e_")
        try:
            check(work)
            print("ok", check.__name__)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

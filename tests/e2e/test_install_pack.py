"""End to end: the pack tool that makes the installer's packed files.

pack IN OUT packs, pack -u IN OUT unpacks; known inputs give known bytes, long text and binary
inputs come back unchanged, and a cut stream ends with "UNEXPECTED END OF FILE" and exit code 255.
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile

import term


def run(*args):
    return subprocess.run([term.program("pack")] + list(args), capture_output=True, timeout=120)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    work = tempfile.mkdtemp(prefix="pack_e2e_")
    try:
        plain, packed, back = (os.path.join(work, n) for n in ("plain", "packed", "back"))
        for data, expected in ((b"", "BA 80"), (b"a", "6B 2E A0"), (b"abc", "6B 46 C2 EA")):
            write(plain, data)
            assert run(plain, packed).returncode == 0
            assert read(packed).hex(" ").upper() == expected, (data, read(packed).hex(" "))

        rng = random.Random(5)
        words = [b"customer", b"order", b"street", b"RAVEL", b"index", b"the", b"amount", b"date"]
        text = b"".join(rng.choice(words) + (b"\r\n" if rng.random() < 0.15 else b" ")
                        for _ in range(80000))
        binary = bytes(rng.randrange(256) if rng.random() < 0.3 else 0x80 + (i % 7)
                       for i in range(300000))
        for name, data in (("text", text), ("binary", binary)):
            write(plain, data)
            assert run(plain, packed).returncode == 0, name
            assert len(read(packed)) < len(data), name
            result = run("-u", packed, back)
            assert result.returncode == 0, (name, result)
            assert read(back) == data, name

        write(packed, read(packed)[:1])
        result = run("-u", packed, back)
        assert result.returncode == 255, result
        assert result.stdout == b"UNEXPECTED END OF FILE\n", result

        assert run(plain).returncode == 2
        assert run("-u", os.path.join(work, "none"), back).returncode == 2
        print("ok")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

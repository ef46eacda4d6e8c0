"""The packed format checked against a second, independent packer and unpacker.

The reference below follows the format's description step by step (adaptive Huffman tree, copy ranges,
hash chains, dictionary test, search depths); the pack tool must produce exactly its bytes for text,
dictionary-like and binary inputs longer than the history window, and the reference unpacker must give
every input back from the tool's output.
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile

import term

COPYBITS = [4, 6, 8, 10, 12, 14]
COPYMIN, COPYMAX = [], []
lo = 0
for b in COPYBITS:
    COPYMIN.append(lo); COPYMAX.append(lo + (1 << b) - 1); lo += 1 << b
MAXDIST = COPYMAX[5]; MAXSIZE = MAXDIST + 64
assert (MAXDIST, MAXSIZE) == (21839, 21903)
ROOT, LEAF, HIGH, LIMIT = 1, 629, 1257, 2000
ENDSYM, FIRSTCOPY = 256, 257

class Tree:
    def __init__(self):
        self.freq = [0] * (HIGH + 1); self.up = [0] * (HIGH + 1)
        self.left = [0] * 629; self.right = [0] * 629
        for i in range(2, HIGH + 1):
            self.up[i] = i // 2; self.freq[i] = 1
        for i in range(1, 629):
            self.left[i] = 2 * i; self.right[i] = 2 * i + 1
    def other(self, parent, child):
        return self.right[parent] if self.left[parent] == child else self.left[parent]
    def update_freq(self, a, b):
        f, up = self.freq, self.up
        while True:
            f[up[a]] = f[a] + f[b]
            a = up[a]
            if a != ROOT:
                b = self.other(up[a], a)
            if a == ROOT:
                break
        if f[ROOT] == LIMIT:
            for i in range(1, HIGH + 1):
                f[i] >>= 1
    def update(self, symbol):
        f, up = self.freq, self.up
        a = symbol + LEAF
        f[a] += 1
        if up[a] == ROOT:
            return
        ua = up[a]
        self.update_freq(a, self.other(ua, a))
        while True:
            uua = up[ua]
            b = self.other(uua, ua)
            if f[a] > f[b]:
                if self.right[uua] == b: self.right[uua] = a
                else: self.left[uua] = a
                if self.left[ua] == a:
                    self.left[ua] = b; c = self.right[ua]
                else:
                    self.right[ua] = b; c = self.left[ua]
                up[b] = ua; up[a] = uua
                self.update_freq(b, c)
                a = b
            a = up[a]; ua = up[a]
            if ua == ROOT:
                break

class BitOut:
    def __init__(self): self.out = bytearray(); self.buf = 0; self.count = 0
    def bit(self, b):
        self.buf = (self.buf * 2 + b) & 0xFFFF; self.count += 1
        if self.count == 8:
            self.out.append(self.buf & 0xFF); self.buf = 0; self.count = 0
    def code(self, value, n):
        for i in range(n): self.bit((value >> i) & 1)
    def flush(self):
        if self.count: self.out.append((self.buf << (8 - self.count)) & 0xFF)

def compress(tree, bits, symbol):
    path = []
    node = symbol + LEAF
    while node != ROOT:
        parent = tree.up[node]
        path.append(1 if tree.right[parent] == node else 0)
        node = parent
    for b in reversed(path): bits.bit(b)
    tree.update(symbol)

def encode(data):
    tree, bits = Tree(), BitOut()
    buf = bytearray(MAXSIZE)
    head = [-1] * 16384; tail = [-1] * 16384; succ = [0] * MAXSIZE; pred = [0] * MAXSIZE
    src = iter(data); st = dict(bytes_in=0, insert=3, dictfile=False, binary=False, distance=0)
    def nextbyte():
        return next(src, None)
    for p in range(3):
        c = nextbyte()
        if c is None:
            compress(tree, bits, ENDSYM); bits.flush(); return bytes(bits.out)
        compress(tree, bits, c); st["bytes_in"] += 1; buf[p] = c
    for _ in range(64):
        c = nextbyte()
        if c is None: break
        buf[st["insert"]] = c; st["insert"] += 1; st["bytes_in"] += 1
        if c >= 128: st["binary"] = True
    return encode_rest(tree, bits, buf, head, tail, succ, pred, st, nextbyte)

def key(buf, p):
    return (buf[p] ^ (buf[(p + 1) % MAXSIZE] << 4) ^ (buf[(p + 2) % MAXSIZE] << 8)) & 0x3FFF

def DICTIONARY(buf, st):
    total, start = 0, 0
    for p in range(66):
        if buf[p] != 10: continue
        i, k = start, p + 1
        while k < MAXSIZE and buf[i] == buf[k]:
            total += 1; i += 1; k += 1
        start = p + 1
    return total > 16

def encode_rest(tree, bits, buf, head, tail, succ, pred, st, nextbyte):
    st["dictfile"] = DICTIONARY(buf, st)
    def add_node(p):
        k = key(buf, p)
        if head[k] == -1:
            tail[k] = p; succ[p] = -1
        else:
            succ[p] = head[k]; pred[head[k]] = p
        head[k] = p; pred[p] = -1
    def delete_node(p):
        k = key(buf, p)
        if head[k] == tail[k]:
            head[k] = -1
        else:
            t = tail[k]; succ[pred[t]] = -1; tail[k] = pred[t]
    def match(n, depth):
        if n == MAXSIZE: n = 0
        best = 0
        i = head[key(buf, n)]
        walked = 0
        while i != -1 and walked < depth:
            walked += 1
            if buf[(i + best) % MAXSIZE] == buf[(n + best) % MAXSIZE]:
                length = 0
                a, b = i, n
                while length < 64 and a != n and b != st["insert"] and buf[a] == buf[b]:
                    length += 1; a = (a + 1) % MAXSIZE; b = (b + 1) % MAXSIZE
                d = n - i
                if d < 0: d += MAXSIZE
                d -= length
                if st["dictfile"] and d > 15:
                    break
                if length > best and d <= MAXDIST and (length > 3 or d <= COPYMAX[3 + st["binary"]]):
                    best = length; st["distance"] = d
            i = succ[i]
        return best
    k, j, copying, remaining, full = 3, 0, False, 0, False
    bytes_out = lambda: len(bits.out)
    ended = False
    while k != st["insert"]:
        if st["dictfile"] and st["bytes_in"] % 64 == 0 and st["bytes_in"] // max(bytes_out(), 1) < 2:
            st["dictfile"] = False
        if full: delete_node(st["insert"])
        add_node(j)
        if copying:
            if remaining == 2: copying = False
            remaining -= 1
        else:
            ahead = match(k + 1, 20 if st["binary"] else 50)
            n = match(k, 200 if st["binary"] else 1000)
            if n < 3 or n < ahead:
                compress(tree, bits, buf[k])
            else:
                d = st["distance"]
                r = next(r for r in range(6) if COPYMAX[r] >= d)
                compress(tree, bits, FIRSTCOPY + 62 * r + (n - 3))
                bits.code(d - COPYMIN[r], COPYBITS[r])
                copying, remaining = True, n
        k = (k + 1) % MAXSIZE; j = (j + 1) % MAXSIZE
        if not ended:
            c = nextbyte()
            if c is None:
                ended = True; full = False
            else:
                buf[st["insert"]] = c; st["insert"] += 1; st["bytes_in"] += 1
                if st["insert"] == MAXSIZE:
                    st["insert"] = 0; full = True
    compress(tree, bits, ENDSYM); bits.flush()
    return bytes(bits.out)

def decode(packed):
    tree = Tree(); pos = [0, 0, 0]  # byte index, bit buffer, bits left
    def bit():
        if pos[2] == 0:
            if pos[0] >= len(packed): raise EOFError
            pos[1] = packed[pos[0]]; pos[0] += 1; pos[2] = 8
        pos[2] -= 1
        return (pos[1] >> pos[2]) & 1
    def code(n):
        return sum(bit() << i for i in range(n))
    out = bytearray(); buf = bytearray(MAXSIZE); k = 0
    while True:
        node = ROOT
        while node <= 628:
            node = tree.right[node] if bit() else tree.left[node]
        s = node - LEAF
        tree.update(s)
        if s == ENDSYM: return bytes(out)
        if s < 256:
            out.append(s); buf[k] = s; k = (k + 1) % MAXSIZE
        else:
            r, n = (s - 257) // 62, (s - 257) % 62 + 3
            d = code(COPYBITS[r]) + COPYMIN[r]
            j = k - n - d
            if j < 0: j += MAXSIZE
            w = k
            for _ in range(n):
                c = buf[j]; out.append(c); buf[w] = c
                j = (j + 1) % MAXSIZE; w = (w + 1) % MAXSIZE
            k = w


def pack_with_tool(work, data):
    plain, packed = os.path.join(work, "plain"), os.path.join(work, "packed")
    with open(plain, "wb") as f:
        f.write(data)
    done = subprocess.run([term.program("pack"), plain, packed], capture_output=True, timeout=120)
    assert done.returncode == 0, done
    with open(packed, "rb") as f:
        return f.read()


def inputs():
    rng = random.Random(3)
    words = [b"customer", b"order", b"street", b"RAVEL", b"index", b"the", b"amount", b"date"]
    text = b"".join(rng.choice(words) + (b"\r\n" if rng.random() < 0.15 else b" ") for _ in range(6000))
    # A sorted word list: neighbouring lines share their beginnings.
    word_list = b"".join(b"aard" + bytes([97 + i // 26 % 26, 97 + i % 26]) + b"\n" for i in range(4000))
    binary = bytes(rng.randrange(256) if rng.random() < 0.3 else 0x80 + (i % 7) for i in range(30000))
    return [("empty", b""), ("one byte", b"a"), ("three bytes", b"abc"), ("text", text),
            ("word list", word_list), ("binary", binary)]


def main():
    work = tempfile.mkdtemp(prefix="pack_reference_")
    try:
        for name, data in inputs():
            packed = pack_with_tool(work, data)
            assert packed == encode(data), name
            assert decode(packed) == data, name
            print("ok", name, len(data), "->", len(packed))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes the seed inputs of the world fuzzer into tests/fuzz/corpus.

A fuzz input is one mode byte and a body: mode 0 (zlib) or 2 (gzip) means the body is an
uncompressed NBT document that the harness compresses; mode 1 means the body is the file as stored.
"""
import gzip
import os
import struct
import sys
import zlib

def s(text):
    data = text.encode()
    return struct.pack(">H", len(data)) + data

def tag(t, name):
    return bytes([t]) + s(name)

def short(name, v): return tag(2, name) + struct.pack(">h", v)
def int_(name, v): return tag(3, name) + struct.pack(">i", v)
def string(name, v): return tag(8, name) + s(v)
def bytearray_(name, b): return tag(7, name) + struct.pack(">i", len(b)) + bytes(b)
def list_(name, t, n): return tag(9, name) + bytes([t]) + struct.pack(">i", n)
END = b"\x00"

def schematic(w, h, l, blocks, data, tiles=()):
    body = tag(10, "Schematic") + short("Width", w) + short("Height", h) + short("Length", l)
    body += string("Materials", "Alpha") + bytearray_("Blocks", blocks) + bytearray_("Data", data)
    body += list_("Entities", 10, 1) + tag(9, "Pos") + bytes([6]) + struct.pack(">i", 3) + struct.pack(">ddd", 1, 2, 3) + END
    body += list_("TileEntities", 10, len(tiles))
    for (x, y, z, ident) in tiles:
        body += string("id", ident) + int_("x", x) + int_("y", y) + int_("z", z) + END
    return body + END

def every_type():
    body = tag(10, "root") + tag(1, "b") + b"\x80" + short("s", -2) + int_("i", 7)
    body += tag(4, "l") + struct.pack(">q", 1) + tag(5, "f") + struct.pack(">f", 1.0) + tag(6, "d") + struct.pack(">d", 0.5)
    body += bytearray_("ba", [1, 2, 3]) + string("str", "x") + tag(11, "ia") + struct.pack(">iii", 2, 1, 256)
    body += tag(10, "c") + short("a", 1) + END
    body += list_("ll", 9, 1) + bytes([3]) + struct.pack(">ii", 1, 5)
    body += list_("ls", 8, 2) + s("a") + s("") + list_("le", 0, 0)
    return body + END

def main(out):
    os.makedirs(out, exist_ok=True)
    cube = schematic(3, 2, 3, [i % 5 for i in range(18)], [i % 3 for i in range(18)], [(1, 1, 1, "Chest"), (2, 0, 2, "Sign")])
    tall = schematic(1, 300, 1, [1] * 300, [0] * 300)
    wide = schematic(40, 1, 17, [2] * 680, [1] * 680)
    negative = schematic(-1, 2, 2, [], [])
    seeds = {
        "cube_zlib": b"\x00" + cube,
        "cube_gzip": b"\x02" + cube,
        "cube_stored_gzip": b"\x01" + gzip.compress(cube),
        "cube_stored_zlib": b"\x01" + zlib.compress(cube),
        "tall": b"\x00" + tall,
        "wide": b"\x00" + wide,
        "negative_width": b"\x00" + negative,
        "every_type": b"\x00" + every_type(),
        "not_compressed": b"\x01" + cube,
        "errortest_eof": b"\x00" + cube[:40],
        "errortest_neg_length": b"\x00" + tag(7, "b") + struct.pack(">i", -1),
        "errortest_huge_list": b"\x00" + list_("l", 10, 0x7fffffff) + END,
        "errortest_list_of_end": b"\x00" + list_("l", 0, 3),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, "seed_" + name), "wb") as f:
            f.write(data)

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "fuzz", "corpus"))

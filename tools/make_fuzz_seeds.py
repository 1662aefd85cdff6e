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

def long_array(name, values): return tag(12, name) + struct.pack(">i", len(values)) + b"".join(struct.pack(">q", v) for v in values)
def int_array(name, values): return tag(11, name) + struct.pack(">i", len(values)) + b"".join(struct.pack(">i", v) for v in values)

def varints(values):
    out = bytearray()
    for v in values:
        while v >= 0x80:
            out.append((v & 0x7f) | 0x80)
            v >>= 7
        out.append(v)
    return bytes(out)

def sponge(version, wrapped=False):
    """A 2 x 2 x 2 Sponge schematic: air, stone, stairs and a later block (index 200: two bytes)."""
    palette = tag(10, "Palette") + int_("minecraft:air", 0) + int_("minecraft:stone", 1)
    palette += int_("minecraft:oak_stairs[facing=east,half=top]", 2) + int_("minecraft:cherry_planks", 200)
    palette += int_("create:shaft[axis=y]", 3) + END
    cells = varints([1, 0, 2, 200, 3, 1, 0, 2])
    fields = (int_("Version", version) if version > 1 else b"") + short("Width", 2) + short("Height", 2) + short("Length", 2)
    entity = int_array("Pos", [1, 0, 1]) + string("Id", "minecraft:chest") + END
    if version >= 3:
        fields += tag(10, "Blocks") + palette + bytearray_("Data", cells) + list_("BlockEntities", 10, 1) + entity + END
    else:
        fields += palette + bytearray_("BlockData", cells)
        fields += list_("BlockEntities" if version == 2 else "TileEntities", 10, 1) + entity
    if wrapped:
        return tag(10, "") + tag(10, "Schematic") + fields + END + END
    return tag(10, "Schematic") + fields + END

def packed(values, bits):
    longs = [0] * ((len(values) * bits + 63) // 64)
    for i, v in enumerate(values):
        bit = i * bits
        longs[bit // 64] |= (v << (bit % 64)) & 0xffffffffffffffff
        if bit % 64 + bits > 64:
            longs[bit // 64 + 1] |= v >> (64 - bit % 64)
    return [l - (1 << 64) if l >= 1 << 63 else l for l in longs]

def region(name, pos, size, names, cells, bits):
    body = tag(10, name) + tag(10, "Position") + int_("x", pos[0]) + int_("y", pos[1]) + int_("z", pos[2]) + END
    body += tag(10, "Size") + int_("x", size[0]) + int_("y", size[1]) + int_("z", size[2]) + END
    body += list_("BlockStatePalette", 10, len(names))
    for n in names:
        name_, _, props = n.partition("[")
        body += string("Name", name_)
        if props:
            body += tag(10, "Properties")
            for kv in props.rstrip("]").split(","):
                k, v = kv.split("=")
                body += string(k, v)
            body += END
        body += END
    body += long_array("BlockStates", packed(cells, bits))
    body += list_("TileEntities", 10, 1) + int_("x", 0) + int_("y", 0) + int_("z", 0) + string("id", "minecraft:chest") + END
    return body + END

def litematic():
    """Two overlapping regions, the second given from its far corner with negative sizes."""
    names = ["minecraft:air", "minecraft:stone", "minecraft:oak_log[axis=x]", "minecraft:deepslate_bricks",
             "minecraft:cherry_stairs[facing=north,half=bottom,shape=straight]"]
    body = tag(10, "") + int_("Version", 6) + tag(10, "Regions")
    body += region("a", (0, 0, 0), (3, 2, 2), names, [i % 5 for i in range(12)], 3)
    body += region("b", (3, 1, 2), (-2, -2, -3), names, [(i * 3) % 5 for i in range(12)], 3)
    return body + END + END

def structure(sparse):
    body = tag(10, "") + list_("size", 3, 3) + struct.pack(">iii", 2, 2, 1)
    body += list_("palette", 10, 2) + string("Name", "minecraft:stone") + END
    body += string("Name", "minecraft:oak_stairs") + tag(10, "Properties") + string("facing", "west") + END + END
    positions = [(0, 0, 0), (1, 1, 0)] if sparse else [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0)]
    body += list_("blocks", 10, len(positions))
    for i, (x, y, z) in enumerate(positions):
        body += int_("state", i % 2) + list_("pos", 3, 3) + struct.pack(">iii", x, y, z)
        if i == 0:
            body += tag(10, "nbt") + string("id", "minecraft:chest") + END
        body += END
    return body + END

def add_blocks():
    body = tag(10, "Schematic") + short("Width", 3) + short("Height", 1) + short("Length", 1)
    body += bytearray_("Blocks", [1, 2, 3]) + bytearray_("Data", [0, 0, 0]) + bytearray_("AddBlocks", [0x21, 0x03])
    return body + END

def every_type():
    body = tag(10, "root") + tag(1, "b") + b"\x80" + short("s", -2) + int_("i", 7)
    body += tag(4, "l") + struct.pack(">q", 1) + tag(5, "f") + struct.pack(">f", 1.0) + tag(6, "d") + struct.pack(">d", 0.5)
    body += bytearray_("ba", [1, 2, 3]) + string("str", "x") + tag(11, "ia") + struct.pack(">iii", 2, 1, 256)
    body += tag(10, "c") + short("a", 1) + END
    body += list_("ll", 9, 1) + bytes([3]) + struct.pack(">ii", 1, 5)
    body += list_("ls", 8, 2) + s("a") + s("") + list_("le", 0, 0) + long_array("la", [1, -1])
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
        "cube_stored_gzip": b"\x01" + gzip.compress(cube, mtime=0),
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
        "sponge_1": b"\x00" + sponge(1),
        "sponge_2": b"\x02" + sponge(2),
        "sponge_3": b"\x00" + sponge(3),
        "sponge_3_wrapped": b"\x00" + sponge(3, True),
        "litematic": b"\x00" + litematic(),
        "litematic_stored": b"\x01" + gzip.compress(litematic(), mtime=0),
        "structure_dense": b"\x00" + structure(False),
        "structure_sparse": b"\x02" + structure(True),
        "structure_uncompressed": b"\x01" + structure(True),
        "add_blocks": b"\x00" + add_blocks(),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, "seed_" + name), "wb") as f:
            f.write(data)

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "fuzz", "corpus"))

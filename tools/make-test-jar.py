#!/usr/bin/env python3
"""Writes a stand-in for the game's jar, for benchmarks and tries of the game's looks: every block
named in data/blockstates.txt gets a block state file and a model of our own (a cube, a slab, a
cross of two planes for plants, see-through cubes for glass and ice, a few blocks turned at random
as the game turns them) and a 16 x 16 picture of one colour made from its name.

    tools/make-test-jar.py OUT.jar
"""
import json
import os
import struct
import sys
import zipfile
import zlib


def png(rgba):
    """A 16 x 16 PNG of one colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + bytes(rgba) * 16 for _ in range(16))
    header = struct.pack(">IIBBBBB", 16, 16, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def colour(name, alpha):
    h = zlib.crc32(name.encode())
    return (64 + (h & 127), 64 + (h >> 8 & 127), 64 + (h >> 16 & 127), alpha)


FACES = ("down", "up", "north", "south", "west", "east")


def box(start, end, cull):
    faces = {}
    for face in FACES:
        entry = {"texture": "#t"}
        if face in cull:
            entry["cullface"] = face
        faces[face] = entry
    return {"from": start, "to": end, "faces": faces}


def model(name):
    if name.endswith("_slab"):
        return [box([0, 0, 0], [16, 8, 16], ("down", "north", "south", "west", "east"))]
    if any(word in name for word in ("sapling", "flower", "tulip", "poppy", "dandelion", "fern", "short_grass",
                                     "dead_bush", "allium", "orchid", "daisy", "bluet", "mushroom")) \
            and not name.endswith("_block") and not name.startswith("potted"):
        planes = []
        for start, end, rotation in (([0.8, 0, 8], [15.2, 16, 8], 45), ([8, 0, 0.8], [8, 16, 15.2], 45)):
            plane = {"from": start, "to": end, "shade": False,
                     "rotation": {"origin": [8, 8, 8], "axis": "y", "angle": rotation, "rescale": True},
                     "faces": {"north": {"texture": "#t"}, "south": {"texture": "#t"},
                               "west": {"texture": "#t"}, "east": {"texture": "#t"}}}
            planes.append(plane)
        return planes
    return [box([0, 0, 0], [16, 16, 16], FACES)]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    names = set()
    with open(os.path.join(root, "data", "blockstates.txt"), encoding="utf-8") as table:
        for line in table:
            words = line.split()
            if len(words) >= 3 and words[0] == "L":
                names.add(words[2].split("[")[0])
            elif len(words) >= 3 and words[0] == "M":
                names.add(words[2])
    names.discard("air")
    turned = {"stone", "dirt", "grass_block", "sand", "netherrack"}
    out = sys.argv[1]
    temporary = out + ".part"
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED) as jar:
        for name in sorted(names):
            see_through = "glass" in name or name.endswith("ice")
            jar.writestr(f"assets/minecraft/textures/block/{name}.png", png(colour(name, 120 if see_through else 255)))
            jar.writestr(f"assets/minecraft/models/block/{name}.json",
                         json.dumps({"textures": {"t": f"block/{name}"}, "elements": model(name)}))
            variant = {"model": f"block/{name}"}
            choices = [variant, dict(variant, y=90), dict(variant, y=180), dict(variant, y=270)] \
                if name in turned else variant
            jar.writestr(f"assets/minecraft/blockstates/{name}.json", json.dumps({"variants": {"": choices}}))
    os.replace(temporary, out)


if __name__ == "__main__":
    main()

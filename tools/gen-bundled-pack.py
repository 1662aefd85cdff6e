#!/usr/bin/env python3
"""Writes data/pack.zip, the built-in pack of our own looks: the blocks the "later" renderer module
draws as boxes (data/renderers/later/LaterTable.as) as block state and model files in the game's
format, with their pictures cut from our own textures/later.png. A box drawn by the module is an
element of the model, its faces but those another box of the shape covers, each face on the cell's
boundary left out against a neighbour that covers it, its picture where the module takes it from.

Reads only files of this repository: the table, data/blockstates.txt (which properties a later
block's data value counts through) and data/textures/later.png.

Usage: tools/gen-bundled-pack.py [OUT]   (OUT: data/pack.zip)

The archive is the same bytes for the same inputs: its entries sorted, each dated 1980-01-01.
"""
import json
import os
import re
import struct
import sys
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")
TABLE = os.path.join(DATA, "renderers", "later", "LaterTable.as")
STATES = os.path.join(DATA, "blockstates.txt")
ATLAS = os.path.join(DATA, "textures", "later.png")
TILES_PER_ROW = 32
NAMESPACE = "cubiscope"

# The module's shape classes it draws from the table's boxes (the others: nothing, declared cubes,
# crossed planes, crops, and the walls, fences and gates that join their neighbours).
NOT_BOXES = {"none", "cube", "cross", "crop", "wall", "fence", "gate"}

# Box faces as the module numbers them, and the model's names for them.
NORTH, EAST, SOUTH, WEST, BOTTOM, TOP = range(6)
FACE_NAMES = ["north", "east", "south", "west", "down", "up"]


def read_png(path):
    """The rows of an 8-bit RGBA PNG without interlacing, each a bytes object of width * 4."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour != 6 or interlace != 0:
                raise ValueError(path + ": not 8-bit RGBA without interlacing")
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            a = row[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(row))
        previous = row
    return width, height, rows


def png(width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def read_table():
    """The tiles' names in order, the shape sets (each a list of shapes, each a list of boxes, and
    the shape of each data value), and the blocks drawn as boxes."""
    text = open(TABLE).read()
    tiles = re.findall(r'^\s*t\.I\("([^"]*)"\);', text, re.M)
    sets = []
    for line in re.findall(r'^\s*t\.S\("([^"]*)"\);', text, re.M):
        shapes_text, _, index = line.partition("|")
        shapes = []
        for shape in shapes_text.split("/"):
            boxes = []
            for box in shape.split(","):
                n = [int(v) for v in box.split()]
                if len(n) == 6:
                    boxes.append({"pos": n[0:3], "size": n[3:6], "hidden": 0})
            hide_touching_faces(boxes)
            shapes.append(boxes)
        sets.append({"shapes": shapes, "of": [int(v) for v in index.split()]})
    blocks = []
    row = re.compile(r'^\s*t\.B\((\d+), "([^"]*)", "([^"]*)", (true|false), (-?\d+), (-?\d+), (-?\d+), (-?\d+), '
                     r'"([^"]*)", (-?\d+)\);', re.M)
    for m in row.finditer(text):
        ident, name, kind = int(m.group(1)), m.group(2), m.group(3)
        top, side, bottom, shapes = int(m.group(5)), int(m.group(6)), int(m.group(7)), int(m.group(10))
        if kind in NOT_BOXES or shapes < 0 or shapes >= len(sets) or side < 0:
            continue
        top = side if top < 0 else top
        bottom = top if bottom < 0 else bottom
        blocks.append({"id": ident, "name": name, "top": top, "side": side, "bottom": bottom, "set": shapes})
    return tiles, sets, blocks


def covers(o, p, k):
    """Whether box o touches face k of box p across its whole area (y grows downward)."""
    lo, hi = p["pos"], [p["pos"][i] + p["size"][i] for i in range(3)]
    olo, ohi = o["pos"], [o["pos"][i] + o["size"][i] for i in range(3)]
    x = olo[0] <= lo[0] and ohi[0] >= hi[0]
    y = olo[1] <= lo[1] and ohi[1] >= hi[1]
    z = olo[2] <= lo[2] and ohi[2] >= hi[2]
    if k == NORTH:
        return ohi[2] == lo[2] and x and y
    if k == SOUTH:
        return olo[2] == hi[2] and x and y
    if k == WEST:
        return ohi[0] == lo[0] and y and z
    if k == EAST:
        return olo[0] == hi[0] and y and z
    if k == TOP:
        return ohi[1] == lo[1] and x and z
    return olo[1] == hi[1] and x and z


def hide_touching_faces(boxes):
    for a, box in enumerate(boxes):
        for k in range(6):
            if any(c != a and covers(other, box, k) for c, other in enumerate(boxes)):
                box["hidden"] |= 1 << k


def on_boundary(box):
    (x, y, z), (w, h, d) = box["pos"], box["size"]
    faces = 0
    faces |= (1 << NORTH) if z == 0 else 0
    faces |= (1 << SOUTH) if z + d == 16 else 0
    faces |= (1 << WEST) if x == 0 else 0
    faces |= (1 << EAST) if x + w == 16 else 0
    faces |= (1 << TOP) if y == 0 else 0
    faces |= (1 << BOTTOM) if y + h == 16 else 0
    return faces


def element(box):
    """A box of the module (sixteenths, y down) as a model element (y up): each face's picture the
    part of its tile the module's face shows, turned as the module turns it."""
    (x, y, z), (w, h, d) = box["pos"], box["size"]
    faces = {}
    boundary = on_boundary(box)
    for k in range(6):
        if box["hidden"] & (1 << k):
            continue
        if k in (NORTH, SOUTH):
            u, v, du, dv = x, y, w, h
        elif k in (EAST, WEST):
            u, v, du, dv = z, y, d, h
        else:
            u, v, du, dv = x, z, w, d
        face = {"texture": "#top" if k == TOP else "#bottom" if k == BOTTOM else "#side",
                "uv": [u, v, u + du, v + dv]}
        if k == BOTTOM:
            face["rotation"] = 180  # the module's bottom face starts at the opposite corner
        if boundary & (1 << k):
            face["cullface"] = FACE_NAMES[k]
        faces[FACE_NAMES[k]] = face
    return {"from": [x, 16 - y - h, z], "to": [x + w, 16 - y, z + d], "faces": faces}


def read_properties():
    """By later block id: the properties its data value counts through, the first fastest."""
    properties = {}
    for line in open(STATES):
        parts = line.split()
        if len(parts) >= 3 and parts[0] == "M":
            properties[int(parts[1])] = [(p.split("=")[0], p.split("=")[1].split("|")) for p in parts[3:]]
    return properties


def variant_key(props, data):
    pairs = []
    for name, values in props:
        pairs.append("%s=%s" % (name, values[data % len(values)]))
        data //= len(values)
    return ",".join(pairs)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(DATA, "pack.zip")
    tiles, sets, blocks = read_table()
    properties = read_properties()
    width, height, rows = read_png(ATLAS)
    files = {"pack.mcmeta": json.dumps(
        {"pack": {"pack_format": 1, "description": "Cubiscope's own looks, made by tools/gen-bundled-pack.py"}},
        indent=1) + "\n"}
    used = set()
    for block in blocks:
        props = properties.get(block["id"], [])
        states = 1
        for _, values in props:
            states *= len(values)
        shape_set = sets[block["set"]]
        variants = {}
        for data in range(min(states, 256)):
            of = shape_set["of"]
            shape = of[data % len(of)] if of else 0
            model = "%s:block/%s_%d" % (NAMESPACE, block["name"], shape)
            variants[variant_key(props, data)] = {"model": model}
        for shape in sorted({v["model"] for v in variants.values()}):
            index = int(shape.rsplit("_", 1)[1])
            textures = {}
            for role in ("top", "side", "bottom"):
                textures[role] = "%s:block/%s" % (NAMESPACE, tiles[block[role]])
                used.add(block[role])
            textures["particle"] = textures["side"]
            model = {"ambientocclusion": False, "textures": textures,
                     "elements": [element(box) for box in shape_set["shapes"][index]]}
            files["assets/%s/models/block/%s_%d.json" % (NAMESPACE, block["name"], index)] = \
                json.dumps(model, separators=(",", ":")) + "\n"
        files["assets/minecraft/blockstates/%s.json" % block["name"]] = \
            json.dumps({"variants": variants}, separators=(",", ":")) + "\n"
    for tile in sorted(used):
        ox, oy = 16 * (tile % TILES_PER_ROW), 16 * (tile // TILES_PER_ROW)
        if oy + 16 > height or ox + 16 > width:
            raise ValueError("tile %d lies outside %s" % (tile, ATLAS))
        picture = [rows[oy + y][4 * ox:4 * (ox + 16)] for y in range(16)]
        files["assets/%s/textures/block/%s.png" % (NAMESPACE, tiles[tile])] = png(16, 16, picture)
    # Written whole or not at all: a temporary archive renamed into place.
    temporary = out + ".part"
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name in sorted(files):
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            body = files[name]
            archive.writestr(info, body if isinstance(body, bytes) else body.encode())
    os.replace(temporary, out)
    print("%s: %d blocks, %d pictures, %d files" % (out, len(blocks), len(used), len(files)))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes data/renderers/later/LaterTable.as, the table the "later" renderer module draws the blocks
added to the game after the classic numbering from: for every such block of data/blockstates.txt its
shape class (chosen from its collision shapes and its name), its images and, for the blocks drawn
as boxes, the boxes of each data value. Reads the npm package minecraft-data (MIT licence).

Usage: npm install minecraft-data@3.117.0 (anywhere), then
    tools/gen-later-blocks.py PATH/node_modules/minecraft-data > data/renderers/later/LaterTable.as
Run tools/make-textures.py afterwards: it paints the images the table names into textures/later.png.
"""
import json
import os
import sys

VERSION = "1.21.4"
HERE = os.path.dirname(os.path.abspath(__file__))
STATES = os.path.join(HERE, "..", "data", "blockstates.txt")

WOODS = ("pale_oak", "dark_oak", "oak", "spruce", "birch", "jungle", "acacia", "mangrove", "cherry",
         "bamboo", "crimson", "warped")
NOTHING = {"air", "cave_air", "void_air", "light"}

# Name endings that decide the class before the collision shapes do, longest first.
ENDINGS = [
    ("_wall_hanging_sign", "box"), ("_hanging_sign", "box"), ("_wall_sign", "wallsign"), ("_sign", "sign"),
    ("_wall_banner", "wallbanner"), ("_banner", "banner"), ("_fence_gate", "gate"), ("_fence", "fence"),
    ("_pressure_plate", "plate"), ("_trapdoor", "trapdoor"), ("_door", "door"), ("_button", "button"),
    ("_stairs", "stairs"), ("_slab", "slab"), ("_pane", "pane"), ("_carpet", "carpet"),
    ("_wall_torch", "walltorch"), ("_torch", "torch"), ("_wall_fan", "wallfan"), ("_candle_cake", "box"),
    ("candle", "candle"), ("lantern", "lantern"), ("chain", "chain"), ("_rod", "rod"), ("_crop", "crop"),
    ("_bed", "bed"),
]
# Blocks without collision that lie flat on the faces their properties name.
FLAT = {"glow_lichen", "sculk_vein", "resin_clump", "pink_petals", "frogspawn"}
# Walls only by name: "_wall" alone would take the wall-mounted heads, fans and signs.
WALL_EXCLUDES = ("_wall_head", "_wall_skull", "_wall_fan", "_wall_sign", "_wall_banner", "_wall_torch",
                 "_wall_hanging_sign")
# Full cubes with a top of their own, and those whose end faces show rings (axis blocks).
OWN_TOP = {"smithing_table", "cartography_table", "fletching_table", "loom", "target", "respawn_anchor",
           "lodestone", "beehive", "bee_nest", "smoker", "blast_furnace", "barrel", "crafter", "sculk_catalyst",
           "crimson_nylium", "warped_nylium", "pumpkin", "trial_spawner", "vault", "chiseled_bookshelf",
           "jigsaw", "dried_kelp_block", "reinforced_deepslate"}
RING_WORDS = ("log", "stem", "basalt", "bamboo_block", "deepslate", "froglight", "creaking_heart",
              "muddy_mangrove_roots")


def material(name):
    """The block whose image a part block (stairs, slab, ...) shows."""
    n = name.replace("waxed_", "")
    for ending in ("_stairs", "_slab", "_wall", "_fence_gate", "_fence", "_pressure_plate", "_button",
                   "_wall_hanging_sign", "_hanging_sign", "_wall_sign", "_sign"):
        if n.endswith(ending):
            n = n[: -len(ending)]
            break
    else:
        return n
    if n in WOODS:
        return n + "_planks"
    if n.endswith("_brick"):
        return n + "s"
    if n.endswith("_tile"):
        return n + "s"
    if n == "polished_blackstone_brick":
        return "polished_blackstone_bricks"
    return n


def box_list(shape):
    """Collision boxes (blocks, y up) as boxes in sixteenths with y growing downward, inside the cell."""
    out = []
    for x0, y0, z0, x1, y1, z1 in shape:
        c = [max(0, min(16, round(v * 16))) for v in (x0, y0, z0, x1, y1, z1)]
        sx, sy, sz = c[3] - c[0], c[4] - c[1], c[5] - c[2]
        if sx > 0 and sy > 0 and sz > 0:
            out.append((c[0], 16 - c[4], c[2], sx, sy, sz))
    return out


def turn(boxes, facing):
    """Boxes made for a block facing north, turned about the vertical axis to `facing`."""
    out = []
    for x, y, z, w, h, d in boxes:
        if facing == "south":
            out.append((16 - x - w, y, 16 - z - d, w, h, d))
        elif facing == "east":
            out.append((16 - z - d, y, x, d, h, w))
        elif facing == "west":
            out.append((z, y, 16 - x - w, d, h, w))
        else:
            out.append((x, y, z, w, h, d))
    return out


def made_boxes(kind, name, value):
    """Boxes for the blocks whose collision shape is not what they look like (none, or only part)."""
    facing = value.get("facing", "north")
    if kind == "button":
        face = value.get("face", "wall")
        if face == "wall":  # on the block behind it: facing north sits on the south side
            return turn([(5, 6, 14, 6, 4, 2)], facing)
        return turn([(5, 14 if face == "floor" else 0, 6, 6, 2, 4)], facing)
    if kind == "plate":
        return [(1, 15, 1, 14, 1, 14)]
    if kind == "gate":
        along_x = facing in ("north", "south")
        posts = [(0, 5, 7, 2, 11, 2), (14, 5, 7, 2, 11, 2)]
        bars = [(2, 6, 7, 12, 3, 2), (2, 12, 7, 12, 3, 2)]
        if value.get("open") == "true":
            bars = [(0, 6, 9, 2, 3, 6), (0, 12, 9, 2, 3, 6), (14, 6, 9, 2, 3, 6), (14, 12, 9, 2, 3, 6)]
        boxes = posts + bars
        return boxes if along_x else turn(boxes, "east")
    if kind == "sign":
        return [(0, 0, 7, 16, 8, 2), (7, 8, 7, 2, 8, 2)]
    if kind == "wallsign":
        return turn([(0, 4, 14, 16, 8, 2)], facing)
    if kind == "box" and name.endswith("_wall_hanging_sign"):
        return turn([(0, 0, 6, 16, 2, 4), (1, 6, 7, 14, 10, 2)], facing)
    if kind == "box" and name.endswith("_hanging_sign"):
        return [(1, 6, 7, 14, 10, 2)]
    if kind == "banner":
        return [(7, 0, 7, 2, 16, 2), (2, 1, 9, 12, 13, 1)]
    if kind == "wallbanner":
        return turn([(2, 0, 14, 12, 15, 1), (1, 0, 15, 14, 1, 1)], facing)
    if kind == "torch":
        return [(7, 6, 7, 2, 10, 2)]
    if kind == "walltorch":
        return turn([(7, 3, 12, 2, 10, 2)], facing)
    if kind == "wallfan":
        return turn([(2, 4, 14, 12, 10, 2)], facing)
    if kind == "bed":
        return [(0, 7, 0, 16, 9, 16)]
    if kind == "flat":
        faces = {"down": (0, 15, 0, 16, 1, 16), "up": (0, 0, 0, 16, 1, 16), "north": (0, 0, 0, 16, 16, 1),
                 "south": (0, 0, 15, 16, 16, 1), "west": (0, 0, 0, 1, 16, 16), "east": (15, 0, 0, 1, 16, 16)}
        on = [faces[k] for k in ("down", "up", "north", "south", "west", "east") if value.get(k) == "true"]
        return on or [faces["down"]]
    return None


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = os.path.join(sys.argv[1], "minecraft-data", "data", "pc", VERSION)
    package = json.load(open(os.path.join(sys.argv[1], "package.json")))
    blocks = {b["name"]: b for b in json.load(open(os.path.join(root, "blocks.json")))}
    collision = json.load(open(os.path.join(root, "blockCollisionShapes.json")))

    def shape_of(name, state_index):
        ids = collision["blocks"][name]
        sid = ids if isinstance(ids, int) else ids[state_index]
        return collision["shapes"][str(sid)]

    rows = []
    for line in open(STATES):
        if not line.startswith("M "):
            continue
        parts = line.split()
        bid, name, props = int(parts[1]), parts[2], parts[3:]
        block = blocks[name]
        states = block["states"]

        # The state index of each data value: the listed properties as the data value says, the
        # others at their default.
        def values_of(s):  # in the order the game numbers the states: true before false
            return s.get("values") or (["true", "false"] if s["type"] == "bool" else
                                       [str(v) for v in range(s["num_values"])])
        default = block["defaultState"] - block["minStateId"]
        radix = [len(values_of(s)) for s in states]
        default_digits = []
        rest = default
        for r in reversed(radix):
            default_digits.insert(0, rest % r)
            rest //= r
        listed = [(p.split("=")[0], p.split("=")[1].split("|")) for p in props]
        count = 1
        divisors = []
        for _, vals in listed:
            divisors.append(count)
            count *= len(vals)

        def state_index(data):
            digits = list(default_digits)
            for prop, vals in listed:
                i = [s["name"] for s in states].index(prop)
                digits[i] = values_of(states[i]).index(vals[data % len(vals)])
                data //= len(vals)
            index = 0
            for d, r in zip(digits, radix):
                index = index * r + d
            return index

        default_shape = shape_of(name, default)
        kind = None
        if name in NOTHING:
            kind = "none"
        elif name in FLAT:
            kind = "flat"
        elif name.endswith("_wall") and not name.endswith(WALL_EXCLUDES):
            kind = "wall"
        else:
            for ending, k in ENDINGS:
                if name.endswith(ending):
                    kind = k
                    break
        if kind is None:
            if default_shape == [[0, 0, 0, 1, 1, 1]] and isinstance(collision["blocks"][name], int):
                kind = "cube"
            elif name == "bubble_column" or name == "powder_snow":
                kind = "cube"
            elif not default_shape:
                kind = "cross"
            else:
                kind = "box"

        mat = material(name)
        top = side = bottom = front = ""
        if kind == "cube":
            side = name if not name.endswith(("_wood", "_hyphae")) else name.replace("_wood", "_log").replace(
                "_hyphae", "_stem")
            if name in OWN_TOP or (any(w in name for w in RING_WORDS) and not name.endswith(("_wood", "_hyphae"))
                                   and name not in ("cobbled_deepslate", "polished_deepslate", "chiseled_deepslate")
                                   and "deepslate_" not in name):
                top = name + "_top"
            if any(p in ("facing", "orientation") for p, _ in listed) and name != "shulker_box":
                front = name + "_front"
        elif kind in ("door", "trapdoor", "cross", "crop", "flat", "wallfan", "torch", "walltorch", "lantern",
                      "chain", "candle", "bed", "banner", "wallbanner"):
            side = name
        else:
            side = mat

        boxes = ""
        if kind not in ("cube", "cross", "crop", "wall", "fence", "none"):
            shapes = []
            index = []
            for data in range(count):
                value = {prop: vals[(data // div) % len(vals)] for (prop, vals), div in zip(listed, divisors)}
                made = made_boxes(kind, name, value)
                if made is None:
                    made = box_list(shape_of(name, state_index(data))) or box_list(default_shape) or [(4, 8, 4, 8, 8, 8)]
                b = ",".join(" ".join(str(v) for v in box) for box in made)
                if b not in shapes:
                    shapes.append(b)
                index.append(str(shapes.index(b)))
            boxes = "/".join(shapes) + ("" if len(shapes) == 1 else "|" + " ".join(index))
        opaque = kind == "cube" and not block["transparent"] and name not in ("bubble_column",)
        # Only the cubes need the properties: every other shape is listed per data value.
        rows.append((bid, name, kind, top, side, bottom, front, " ".join(props) if kind == "cube" else "", boxes,
                     opaque))

    out = sys.stdout
    out.write("// The blocks of the game added after the classic numbering, as the later module draws them.\n")
    out.write(f"// Generated by tools/gen-later-blocks.py from the npm package minecraft-data {package['version']}\n")
    out.write(f"// ({package['license']} licence): data/pc/{VERSION}/blocks.json and blockCollisionShapes.json.\n")
    out.write("// First the images (I), tile by tile of textures/later.png (32 tiles of 16 x 16 a row), as\n")
    out.write("// tools/make-textures.py paints them; then the shapes (S): boxes as x y z width height depth\n")
    out.write("// in sixteenths (y down), split by \",\"; a block's shapes split by \"/\", and after \"|\" the shape\n")
    out.write("// of each data value (0 the first) when there is more than one. Then the blocks (B): id, name,\n")
    out.write("// shape class, opaque, the tiles of the top, sides, bottom and front (-1: the top and bottom as\n")
    out.write("// the sides, no front), for cubes the properties the data value counts through (the first\n")
    out.write("// fastest), and the number of the block's shapes (-1: none).\n")
    out.write("void FillLaterTable(LaterTable@ t, RendererBase &r) {\n")
    images = []
    for row in rows:
        for image in row[3:7]:
            if image and image not in images:
                images.append(image)
    for image in images:
        out.write(f'    t.I("{image}");\n')
    sets = []
    for row in rows:
        if row[8] and row[8] not in sets:
            sets.append(row[8])
    for boxes in sets:
        out.write(f'    t.S("{boxes}");\n')
    for bid, name, kind, top, side, bottom, front, props, boxes, opaque in rows:
        tiles = ", ".join(str(images.index(i)) if i else "-1" for i in (top, side, bottom, front))
        out.write(f'    t.B({bid}, "{name}", "{kind}", {"true" if opaque else "false"}, {tiles}, "{props}", '
                  f'{sets.index(boxes) if boxes else -1});\n')
    out.write("}\n")


if __name__ == "__main__":
    main()

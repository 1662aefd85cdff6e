#!/usr/bin/env python3
"""Paints Cubiscope's own block textures: a 256 x 256 "terrain.png" (16 x 16 tiles of 16 pixels, on
the classic tile grid) and 16 x 16 images for the blocks that have no tile there, under the names
the block renderers ask for. Everything is procedural; the block table of the renderers says which
block (and which face of it) every tile and image shows.

    python3 tools/make-textures.py [DATA_FOLDER]     (default: data)
"""
import os
import random
import re
import struct
import sys
import zlib

TABLE = 'renderers/base/BlockTable.as'
LATER_TABLE = 'renderers/later/LaterTable.as'

COLOURS = [  # first keyword found in a block's name wins
    ('light gray', (157, 157, 151)), ('light blue', (58, 175, 217)), ('magenta', (189, 68, 179)),
    ('orange', (240, 118, 19)), ('yellow', (248, 198, 39)), ('lime', (112, 185, 25)),
    ('pink', (237, 141, 172)), ('gray', (62, 68, 71)), ('cyan', (21, 137, 145)),
    ('purple', (121, 42, 172)), ('blue', (53, 57, 157)), ('brown', (114, 71, 40)),
    ('green', (84, 109, 27)), ('red', (160, 39, 34)), ('black', (20, 21, 25)), ('white', (233, 236, 236)),
    ('water', (52, 92, 220)), ('lava', (224, 96, 16)), ('obsidian', (20, 18, 30)), ('bedrock', (84, 84, 84)),
    ('netherrack', (111, 54, 53)), ('nether brick', (44, 22, 26)), ('nether wart', (150, 30, 30)),
    ('nether quartz', (120, 60, 55)), ('quartz', (235, 229, 222)), ('soul sand', (84, 64, 51)),
    ('glowstone', (230, 190, 110)), ('end stone', (221, 223, 165)), ('end portal', (20, 30, 40)),
    ('sandstone', (216, 203, 155)), ('red sand', (190, 102, 33)), ('sand', (219, 207, 163)),
    ('gravel', (131, 127, 126)), ('clay', (160, 166, 179)), ('snow', (240, 251, 251)),
    ('ice', (145, 183, 253)), ('sponge', (195, 192, 74)), ('moss', (90, 110, 80)),
    ('cobble', (122, 122, 122)), ('stone brick', (122, 121, 122)), ('brick', (150, 97, 83)),
    ('granite', (149, 103, 85)), ('diorite', (188, 188, 188)), ('andesite', (136, 136, 136)),
    ('stone', (125, 125, 125)), ('dirt', (134, 96, 67)), ('podzol', (90, 63, 28)), ('mycelium', (111, 99, 105)),
    ('farmland', (116, 78, 49)), ('grass', (150, 150, 150)), ('fern', (150, 150, 150)),
    ('leaves', (150, 150, 150)), ('vines', (150, 150, 150)), ('lily', (150, 150, 150)),
    ('spruce', (104, 78, 47)), ('birch', (196, 179, 123)), ('jungle', (160, 115, 80)),
    ('acacia', (168, 90, 50)), ('dark oak', (66, 43, 20)), ('oak', (162, 130, 78)), ('wood', (162, 130, 78)),
    ('planks', (162, 130, 78)), ('bookshelf', (162, 130, 78)), ('crafting', (140, 100, 60)),
    ('chest', (164, 116, 48)), ('sign', (162, 130, 78)), ('ladder', (150, 116, 66)), ('door', (140, 110, 70)),
    ('trapdoor', (140, 110, 70)), ('fence', (162, 130, 78)), ('gate', (162, 130, 78)), ('bed', (150, 30, 30)),
    ('tnt', (200, 50, 40)), ('pumpkin', (227, 144, 29)), ('lantern', (227, 144, 29)), ('melon', (120, 160, 40)),
    ('cactus', (20, 120, 30)), ('sugar', (140, 190, 90)), ('wheat', (170, 160, 60)), ('carrot', (230, 130, 30)),
    ('potato', (200, 170, 80)), ('cocoa', (150, 90, 40)), ('mushroom', (200, 50, 40)), ('dandelion', (250, 230, 40)),
    ('rose', (200, 20, 30)), ('poppy', (200, 20, 30)), ('tulip', (230, 80, 80)), ('orchid', (40, 170, 230)),
    ('allium', (190, 120, 230)), ('bluet', (220, 220, 240)), ('daisy', (240, 240, 220)), ('flower', (220, 80, 160)),
    ('sapling', (70, 130, 40)), ('shrub', (130, 100, 60)), ('bush', (130, 100, 60)), ('cobweb', (220, 220, 220)),
    ('torch', (250, 200, 60)), ('fire', (240, 140, 30)), ('redstone', (200, 20, 20)), ('rail', (130, 130, 130)),
    ('lever', (120, 100, 80)), ('button', (125, 125, 125)), ('pressure', (125, 125, 125)), ('iron', (216, 216, 216)),
    ('gold', (250, 238, 77)), ('diamond', (98, 237, 228)), ('emerald', (42, 203, 88)), ('lapis', (38, 67, 137)),
    ('coal', (30, 30, 30)), ('glass', (200, 230, 240)), ('bars', (100, 100, 100)), ('spawner', (30, 40, 50)),
    ('furnace', (110, 110, 110)), ('dispenser', (110, 110, 110)), ('dropper', (110, 110, 110)),
    ('piston', (150, 130, 100)), ('note', (100, 70, 50)), ('jukebox', (100, 70, 50)), ('beacon', (120, 220, 220)),
    ('command', (180, 130, 100)), ('anvil', (70, 70, 70)), ('hopper', (60, 60, 60)), ('cauldron', (60, 60, 60)),
    ('brewing', (120, 110, 90)), ('enchant', (40, 30, 60)), ('portal', (90, 20, 170)), ('egg', (30, 10, 40)),
    ('lamp', (200, 150, 80)), ('prismarine', (99, 160, 146)), ('sea lantern', (200, 220, 210)),
    ('hay', (180, 150, 30)), ('slime', (120, 200, 100)), ('purpur', (170, 125, 170)), ('magma', (140, 60, 20)),
    ('bone', (225, 220, 200)), ('observer', (90, 90, 90)), ('shulker', (140, 100, 140)), ('banner', (230, 230, 230)),
    ('barrier', (220, 40, 40)), ('structure', (120, 100, 120)), ('head', (200, 190, 170)), ('pot', (120, 70, 50)),
    ('repeater', (160, 160, 160)), ('comparator', (160, 160, 160)), ('sensor', (180, 160, 120)),
    ('tripwire', (200, 200, 200)), ('stem', (120, 160, 60)), ('cake', (230, 220, 210)),
]

SPRITES = ('cross', 'torch', 'rail')
OPEN_FLAT = ('ladder', 'rail', 'redstone wire', 'vines', 'lily', 'tripwire', 'trapdoor', 'cobweb', 'door',
             'bars', 'pane', 'fire')


def colour_of(name):
    n = name.lower()
    for key, rgb in COLOURS:
        if key in n:
            return rgb
    return (140, 140, 140)


class Image:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def set(self, x, y, rgba):
        if len(rgba) == 3:
            rgba = tuple(rgba) + (255,)
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = tuple(max(0, min(255, int(c))) for c in rgba)

    def paste(self, tile, ox, oy):
        for y in range(tile.h):
            for x in range(tile.w):
                self.px[oy + y][ox + x] = tile.px[y][x]

    def png(self):
        raw = b''.join(b'\0' + b''.join(struct.pack('4B', *p) for p in row) for row in self.px)

        def chunk(kind, data):
            return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
        return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def shade(rgb, f, a=255):
    return (rgb[0] * f, rgb[1] * f, rgb[2] * f, a)


def noise_tile(rgb, rnd, spread=0.12):
    t = Image(16, 16)
    for y in range(16):
        for x in range(16):
            t.set(x, y, shade(rgb, 1 + rnd.uniform(-spread, spread)))
    return t


def speckled(rgb, rnd, spots, spot_rgb, size=2):
    t = noise_tile(rgb, rnd, 0.10)
    for _ in range(spots):
        x, y = rnd.randrange(1, 14), rnd.randrange(1, 14)
        for dy in range(size):
            for dx in range(size):
                if rnd.random() < 0.8:
                    t.set(x + dx, y + dy, shade(spot_rgb, rnd.uniform(0.85, 1.1)))
    return t


def bricks(rgb, mortar, rnd, bw=8, bh=4):
    t = Image(16, 16)
    for y in range(16):
        row = y // bh
        for x in range(16):
            xx = (x + (bw // 2 if row % 2 else 0)) % 16
            edge = y % bh == bh - 1 or xx % bw == bw - 1
            t.set(x, y, shade(mortar, rnd.uniform(0.9, 1.05)) if edge else shade(rgb, rnd.uniform(0.85, 1.1)))
    return t


def cobble(rgb, rnd):
    t = Image(16, 16)
    seeds = [(rnd.randrange(16), rnd.randrange(16)) for _ in range(9)]
    for y in range(16):
        for x in range(16):
            d = sorted(((x - sx) % 16 - 8) ** 2 + ((y - sy) % 16 - 8) ** 2 for sx, sy in seeds)
            edge = d[1] - d[0] < 10
            t.set(x, y, shade(rgb, 0.55 if edge else rnd.uniform(0.9, 1.2)))
    return t


def planks(rgb, rnd):
    t = Image(16, 16)
    for y in range(16):
        for x in range(16):
            board = y // 4
            seam = y % 4 == 3 or (x == (board * 7 + 3) % 16)
            grain = 0.93 + 0.07 * ((x * 3 + board * 5) % 7) / 7
            t.set(x, y, shade(rgb, 0.62 if seam else grain * rnd.uniform(0.96, 1.04)))
    return t


def bark(rgb, rnd, birch=False):
    t = Image(16, 16)
    for x in range(16):
        f = rnd.uniform(0.75, 1.1)
        for y in range(16):
            v = f * rnd.uniform(0.9, 1.05)
            if birch and rnd.random() < 0.08:
                t.set(x, y, (40, 40, 40, 255))
            else:
                t.set(x, y, shade(rgb, v))
    return t


def rings(wood, bark_rgb, rnd):
    t = Image(16, 16)
    for y in range(16):
        for x in range(16):
            if x in (0, 15) or y in (0, 15):
                t.set(x, y, shade(bark_rgb, rnd.uniform(0.8, 1.0)))
                continue
            r = max(abs(x - 7.5), abs(y - 7.5))
            t.set(x, y, shade(wood, (0.75 if int(r) % 3 == 0 else 1.0) * rnd.uniform(0.95, 1.05)))
    return t


def leaves(rnd):
    t = Image(16, 16)
    for y in range(16):
        for x in range(16):
            if rnd.random() < 0.18:
                continue  # holes: the sky shows through
            t.set(x, y, shade((190, 190, 190), rnd.uniform(0.6, 1.1)))
    return t


def glass(rgb, rnd, fill=0):
    """A frame and a glint; `fill` is the alpha of the pane between (0: clear)."""
    t = Image(16, 16)
    if fill:
        for y in range(1, 15):
            for x in range(1, 15):
                t.set(x, y, shade(rgb, rnd.uniform(0.95, 1.05), fill))
    for i in range(16):
        for p in ((i, 0), (i, 15), (0, i), (15, i)):
            t.set(p[0], p[1], shade(rgb, 0.85))
    for i in range(3, 7):
        t.set(i, 9 - i, (255, 255, 255, 255))
    return t


def water(rgb, rnd):
    """Ripples on a closed surface; the renderers draw it see-through."""
    t = Image(16, 16)
    for y in range(16):
        for x in range(16):
            wave = 1.0 + 0.15 * (((x + 2 * y) // 3) % 4 == 0)
            t.set(x, y, shade(rgb, wave * rnd.uniform(0.92, 1.06)))
    return t


def ice(rgb, rnd):
    """Pale blue with white cracks; the renderers draw it see-through."""
    t = noise_tile(rgb, rnd, 0.05)
    for _ in range(3):
        x, y = rnd.randrange(16), rnd.randrange(16)
        for _ in range(7):
            t.set(x % 16, y % 16, (235, 245, 255, 255))
            x += rnd.choice((-1, 0, 1))
            y += 1
    return t


def cobweb(rnd):
    """Threads from the middle to the edges, and rings across them."""
    t = Image(16, 16)
    thread = (230, 230, 235, 255)
    for i in range(16):
        for p in ((i, i), (i, 15 - i), (7, i), (i, 8)):
            t.set(p[0], p[1], thread)
    for r in (3, 6):
        for i in range(-r, r + 1):
            for p in ((7 + i, 8 - r), (7 + i, 8 + r), (7 - r, 8 + i), (7 + r, 8 + i)):
                if 0 <= p[0] < 16 and 0 <= p[1] < 16 and rnd.random() < 0.8:
                    t.set(p[0], p[1], thread)
    return t


def chest(rgb, rnd):
    """Boards with a dark frame, the lid's seam and a latch."""
    t = planks(rgb, rnd)
    frame = shade(rgb, 0.55)
    for i in range(16):
        for p in ((i, 0), (i, 15), (0, i), (15, i), (i, 5)):
            t.set(p[0], p[1], frame)
    for y in range(4, 8):
        for x in range(7, 9):
            t.set(x, y, (190, 190, 195, 255))
    return t


def flower_pot(rnd):
    """Fired clay with a dark rim and earth showing at the top."""
    clay = (150, 82, 60)
    t = noise_tile(clay, rnd, 0.08)
    for x in range(16):
        for y in range(5, 7):
            t.set(x, y, shade(clay, 0.7))
    for y in range(5, 11):
        for x in range(5, 11):
            t.set(x, y, shade((70, 50, 35), rnd.uniform(0.85, 1.1)))  # the earth, seen from above
    return t


def solid_block(rgb, rnd):
    t = noise_tile(rgb, rnd, 0.04)
    for i in range(16):
        for p in ((i, 0), (0, i)):
            t.set(p[0], p[1], shade(rgb, 1.25))
        for p in ((i, 15), (15, i)):
            t.set(p[0], p[1], shade(rgb, 0.7))
    return t


def sprite(rgb, rnd, kind):
    """A plant-like picture on a transparent ground: a stem and a head, or blades."""
    t = Image(16, 16)
    stem = (60, 120, 40)
    if kind == 'blades':
        for _ in range(7):
            x = rnd.randrange(2, 14)
            h = rnd.randrange(6, 15)
            for y in range(16 - h, 16):
                t.set(x + (y % 3 == 0) * rnd.choice((-1, 0, 1)), y, shade(rgb, rnd.uniform(0.8, 1.1)))
        return t
    if kind == 'torch':
        # The stick, and at its top (where the renderers' 2 x 10 box starts) the flame.
        for y in range(6, 16):
            t.set(7, y, (110, 80, 40, 255))
            t.set(8, y, (90, 65, 30, 255))
        for y, colour in ((4, (255, 240, 150)), (5, (255, 220, 90)), (6, (255, 200, 60)), (7, (240, 150, 40))):
            for x in range(7, 9):
                t.set(x, y, colour + (255,))
        for y in range(6, 8):
            for x in (6, 9):
                t.set(x, y, (255, 180, 60, 255))
        return t
    if kind == 'rail':
        for y in range(16):
            for x in (3, 12):
                t.set(x, y, (170, 170, 170, 255))
        for y in range(1, 16, 4):
            for x in range(2, 14):
                if x not in (3, 12):
                    t.set(x, y, (110, 80, 50, 255))
        return t
    for y in range(7, 16):
        t.set(7, y, stem)
        t.set(8, y, shade(stem, 0.8))
    for dy in range(-3, 4):
        for dx in range(-3, 4):
            if dx * dx + dy * dy <= 9 and rnd.random() < 0.9:
                t.set(7 + dx, 5 + dy, shade(rgb, rnd.uniform(0.8, 1.1)))
    for x in (5, 10):
        t.set(x, 11, stem)
    return t


def open_flat(rgb, rnd, name):
    """Ladders, doors, trapdoors, bars, vines, wire: a pattern with see-through gaps."""
    n = name.lower()
    t = Image(16, 16)
    for y in range(16):
        for x in range(16):
            if 'ladder' in n:
                on = x in (2, 3, 12, 13) or y % 4 == 1
            elif 'door' in n or 'trapdoor' in n:
                window = 3 <= x <= 12 and 2 <= y <= 6 and 'iron' not in n
                on = not window
            elif 'bars' in n or 'pane' in n:
                on = x % 4 == 1 or y in (0, 15)
            elif 'wire' in n or 'tripwire' in n:
                on = 7 <= x <= 8 or 7 <= y <= 8
            elif 'fire' in n:
                on = rnd.random() < (y / 18.0)
            else:
                on = rnd.random() < 0.55
            if on:
                t.set(x, y, shade(rgb, rnd.uniform(0.8, 1.1)))
    return t


def face_of(rgb, rnd, kind):
    """Fronts: furnace and dispenser openings, pumpkin faces, TNT band, bookshelf."""
    t = noise_tile(rgb, rnd, 0.08)
    if kind == 'opening':
        for y in range(6, 12):
            for x in range(4, 12):
                t.set(x, y, (30, 30, 30, 255))
    elif kind in ('pumpkin', 'lantern'):
        eye = (250, 200, 60, 255) if kind == 'lantern' else (60, 40, 10, 255)
        for x, y in ((4, 5), (5, 5), (10, 5), (11, 5)):
            t.set(x, y, eye)
            t.set(x, y + 1, eye)
        for x in range(4, 12):
            t.set(x, 10, eye)
            t.set(x, 11, eye if x % 3 else shade(rgb, 1))
    return t


def paint(name, role, shape, rnd):
    n = name.lower()
    rgb = colour_of(name)
    if 'cobweb' in n:
        return cobweb(rnd)
    if 'flower pot' in n:
        return flower_pot(rnd)
    if n.endswith('chest') and 'locked' not in n:
        return chest(rgb, rnd)
    if shape in SPRITES or 'sapling' in n or 'flower' in n or 'mushroom' in n and 'huge' not in n:
        if 'torch' in n:
            return sprite(rgb, rnd, 'torch')
        if 'rail' in n:
            return sprite(rgb, rnd, 'rail')
        if any(k in n for k in ('grass', 'fern', 'wheat', 'shrub', 'bush', 'cane', 'stem', 'carrot', 'potato',
                                'wart', 'beetroot')):
            return sprite(rgb, rnd, 'blades')
        return sprite(rgb, rnd, 'flower')
    if any(k in n for k in OPEN_FLAT) and 'stone' not in n:
        return open_flat(rgb, rnd, name)
    if 'water' in n:
        return water(rgb, rnd)
    if 'lava' in n:
        return noise_tile(rgb, rnd, 0.25)
    if 'ice' == n.strip():
        return ice(rgb, rnd)
    if 'stained glass' in n:
        return glass(rgb, rnd, fill=120)
    if 'glass' in n or 'beacon' in n:
        return glass(rgb, rnd)
    if 'leaves' in n:
        return leaves(rnd)
    if 'grass block' in n:
        if role == 'top':
            return noise_tile((200, 200, 200), rnd, 0.12)
        t = noise_tile(colour_of('dirt'), rnd, 0.12)
        if role == 'side':
            for x in range(16):
                for y in range(rnd.choice((3, 4, 4, 5))):
                    t.set(x, y, shade((100, 160, 60), rnd.uniform(0.85, 1.1)))
        return t
    if ' ore' in n:
        return speckled(colour_of('stone'), rnd, 6, rgb)
    if n.startswith('block of') or 'lapis lazuli block' in n:
        return solid_block(rgb, rnd)
    if '(log)' in n or n.startswith('wood') or ' log' in n:
        if role in ('top', 'bottom'):
            return rings(colour_of('oak'), rgb, rnd)
        return bark(shade(rgb, 0.7)[:3], rnd, birch='birch' in n)
    if 'planks' in n or 'wood slab' in n or 'wooden' in n or ('stairs' in n and 'wood' in n) or 'sign' in n:
        return planks(rgb, rnd)
    if 'bookshelf' in n and role == 'side':
        t = planks(rgb, rnd)
        for y in list(range(1, 7)) + list(range(9, 15)):
            for x in range(1, 15):
                t.set(x, y, shade(COLOURS[(x // 2) % 16][1], 0.9))
        return t
    if 'tnt' in n:
        t = noise_tile((200, 50, 40), rnd, 0.06)
        if role == 'side':
            for y in range(5, 11):
                for x in range(16):
                    t.set(x, y, (230, 230, 230, 255))
        return t
    if role == 'front' and ('furnace' in n or 'dispenser' in n or 'dropper' in n):
        return face_of(colour_of('stone'), rnd, 'opening')
    if role == 'front' and ('pumpkin' in n or 'lantern' in n):
        return face_of(rgb, rnd, 'lantern' if 'lantern' in n else 'pumpkin')
    if 'cobble' in n or 'moss stone' in n:
        c = cobble(rgb, rnd)
        if 'moss' in n:
            for _ in range(30):
                c.set(rnd.randrange(16), rnd.randrange(16), (70, 110, 60, 255))
        return c
    if 'brick' in n and 'stone' not in n and 'nether' not in n:
        return bricks(rgb, (180, 170, 160), rnd)
    if 'brick' in n or 'monster egg' in n and 'brick' in n:
        return bricks(rgb, shade(rgb, 0.6)[:3], rnd, 8, 8)
    if 'wool' in n or 'carpet' in n or 'stained' in n or 'terracotta' in n or 'hardened clay' in n:
        return noise_tile(rgb, rnd, 0.06)
    if 'stone' in n or 'slab' in n or 'bedrock' in n:
        return speckled(rgb, rnd, 10, shade(rgb, 0.75)[:3], 1) if 'bedrock' not in n else noise_tile(rgb, rnd, 0.35)
    if 'gravel' in n:
        return speckled(rgb, rnd, 14, (90, 80, 75), 2)
    return noise_tile(rgb, rnd, 0.10)


# The blocks added after the classic numbering, by whole words of their names ("red" must not match
# "weathered"); the first key found wins.
LATER_COLOURS = [
    ('blue_ice', (116, 167, 253)), ('mangrove_leaves', (90, 130, 40)), ('cherry_leaves', (236, 170, 200)),
    ('pale_oak_leaves', (150, 160, 140)), ('flowering_azalea', (140, 130, 90)), ('azalea', (101, 124, 47)),
    ('pale_moss', (170, 180, 170)), ('pale_hanging_moss', (170, 180, 170)), ('pale_oak', (230, 222, 215)),
    ('dark_oak', (66, 43, 20)), ('cherry', (226, 178, 172)), ('mangrove', (117, 54, 48)), ('bamboo', (193, 173, 80)),
    ('crimson', (120, 40, 60)), ('warped', (43, 120, 110)), ('dead', (130, 123, 119)),
    ('tube', (49, 87, 207)), ('brain', (207, 91, 159)), ('bubble_coral', (161, 24, 160)), ('fire_coral', (166, 38, 47)),
    ('horn', (216, 200, 66)), ('oxidized', (82, 162, 132)), ('weathered', (108, 153, 110)), ('exposed', (161, 125, 103)),
    ('lightning', (192, 107, 79)), ('copper', (192, 107, 79)), ('soul_lantern', (100, 200, 200)),
    ('soul_torch', (100, 200, 200)), ('soul_fire', (100, 200, 200)), ('soul_campfire', (100, 200, 200)),
    ('soul', (84, 64, 51)), ('light_gray', (157, 157, 151)), ('light_blue', (58, 175, 217)), ('magenta', (189, 68, 179)),
    ('orange', (240, 118, 19)), ('yellow', (248, 198, 39)), ('lime', (112, 185, 25)), ('pink', (237, 141, 172)),
    ('gray', (62, 68, 71)), ('cyan', (21, 137, 145)), ('purple', (121, 42, 172)), ('blue', (53, 57, 157)),
    ('brown', (114, 71, 40)), ('green', (84, 109, 27)), ('red_nether', (69, 7, 9)), ('red_sandstone', (186, 99, 29)),
    ('red', (160, 39, 34)), ('black', (20, 21, 25)), ('white', (233, 236, 236)),
    ('cobbled_deepslate', (77, 77, 80)), ('reinforced', (60, 70, 70)), ('deepslate', (80, 80, 84)), ('tuff', (108, 109, 102)),
    ('calcite', (223, 224, 220)), ('gilded', (42, 36, 41)), ('blackstone', (42, 36, 41)), ('basalt', (80, 81, 86)),
    ('amethyst', (133, 97, 191)), ('sculk', (13, 40, 48)), ('mud_bricks', (137, 104, 79)), ('mud_brick', (137, 104, 79)),
    ('packed_mud', (142, 106, 79)), ('muddy', (60, 50, 45)), ('mud', (60, 57, 60)), ('dripstone', (134, 107, 92)),
    ('moss', (89, 109, 45)), ('honeycomb', (229, 148, 29)), ('honey', (251, 185, 52)), ('shroomlight', (240, 146, 70)),
    ('netherite', (66, 61, 63)), ('ancient', (96, 64, 56)), ('crying', (32, 10, 60)), ('respawn', (40, 20, 60)),
    ('lodestone', (147, 149, 152)), ('resin', (217, 99, 25)), ('creaking', (90, 80, 70)), ('ochre', (240, 210, 120)),
    ('verdant', (180, 220, 170)), ('pearlescent', (230, 200, 210)), ('quartz', (235, 229, 222)),
    ('dark_prismarine', (51, 91, 75)), ('prismarine', (99, 160, 146)), ('end_stone', (221, 223, 165)),
    ('nether', (44, 22, 26)), ('sandstone', (216, 203, 155)), ('granite', (149, 103, 85)), ('diorite', (188, 188, 188)),
    ('andesite', (136, 136, 136)), ('smooth_stone', (160, 160, 160)), ('cobblestone', (122, 122, 122)),
    ('stone', (125, 125, 125)), ('kelp', (50, 70, 30)), ('sea_pickle', (100, 110, 40)), ('conduit', (160, 140, 110)),
    ('gravel', (131, 127, 126)), ('sand', (219, 207, 163)), ('target', (230, 180, 170)), ('barrel', (140, 100, 60)),
    ('smoker', (90, 85, 80)), ('blast', (100, 100, 105)), ('loom', (170, 140, 100)), ('beehive', (180, 140, 80)),
    ('bee', (200, 160, 70)), ('cartography', (100, 80, 60)), ('fletching', (200, 190, 150)), ('smithing', (50, 40, 50)),
    ('lectern', (160, 120, 70)), ('grindstone', (140, 140, 140)), ('stonecutter', (125, 125, 125)),
    ('bell', (250, 210, 80)), ('lantern', (227, 144, 29)), ('chain', (60, 65, 75)), ('candle', (230, 220, 190)),
    ('wither', (40, 40, 40)), ('zombie', (70, 120, 60)), ('player', (180, 130, 100)), ('creeper', (90, 170, 70)),
    ('dragon', (30, 30, 30)), ('piglin', (220, 150, 130)), ('scaffolding', (200, 170, 100)), ('sniffer', (150, 60, 50)),
    ('turtle', (220, 220, 190)), ('frogspawn', (100, 80, 90)), ('heavy', (80, 80, 90)), ('vault', (60, 70, 80)),
    ('trial', (60, 70, 80)), ('crafter', (110, 110, 110)), ('jigsaw', (80, 60, 80)), ('decorated', (150, 80, 60)),
    ('spore', (210, 110, 170)), ('glow', (110, 140, 120)), ('dripleaf', (100, 150, 50)), ('hanging_roots', (160, 110, 90)),
    ('cave_vines', (80, 110, 40)), ('weeping', (130, 20, 20)), ('twisting', (20, 140, 130)), ('seagrass', (40, 120, 40)),
    ('torchflower', (230, 130, 40)), ('pitcher', (80, 120, 200)), ('open_eyeblossom', (240, 140, 60)),
    ('eyeblossom', (150, 150, 150)), ('cornflower', (70, 100, 220)), ('lily', (240, 240, 240)),
    ('sweet_berry', (60, 100, 50)), ('sprouts', (30, 150, 140)), ('propagule', (100, 140, 60)), ('sapling', (70, 130, 40)),
    ('tulip', (230, 80, 80)), ('bluet', (220, 220, 240)), ('daisy', (240, 240, 220)), ('bubble', (52, 92, 220)),
    ('powder_snow', (245, 250, 252)), ('bookshelf', (150, 110, 60)), ('raw_iron', (216, 175, 147)),
    ('raw_gold', (222, 166, 50)), ('tinted', (45, 40, 50)), ('rooted', (144, 104, 76)), ('pumpkin', (227, 144, 29)),
    ('campfire', (110, 80, 50)), ('composter', (110, 80, 50)), ('cauldron', (60, 60, 60)), ('pot', (120, 70, 50)),
    ('oak', (162, 130, 78)), ('spruce', (104, 78, 47)), ('birch', (196, 179, 123)), ('jungle', (160, 115, 80)),
    ('acacia', (168, 90, 50)), ('shulker', (140, 100, 140)), ('bed', (150, 30, 30)), ('banner', (230, 230, 230)),
]
ORE_COLOURS = {'gold': (250, 238, 77), 'iron': (216, 175, 147), 'coal': (30, 30, 30), 'lapis': (38, 67, 137),
               'diamond': (98, 237, 228), 'redstone': (200, 20, 20), 'emerald': (42, 203, 88), 'copper': (224, 130, 90)}


def later_colour(stem):
    padded = '_' + stem + '_'
    for key, rgb in LATER_COLOURS:
        if '_' + key + '_' in padded:
            return rgb
    return (140, 140, 140)


def paint_later(stem, kind, rnd):
    """An image of a later block: `stem` is its file name (the block's name, "_top" or "_front" added)."""
    words = stem.split('_')
    role = 'top' if words[-1] == 'top' else 'front' if words[-1] == 'front' else 'side'
    rgb = later_colour(stem)
    if kind in ('cross', 'crop', 'flat', 'wallfan', 'torch', 'walltorch'):
        blades = any(w in words for w in ('roots', 'sprouts', 'seagrass', 'kelp', 'vines', 'moss', 'crop', 'dripleaf'))
        if kind == 'flat':
            return open_flat(rgb, rnd, 'vines')
        return sprite(rgb, rnd, 'torch' if 'torch' in kind else 'blades' if blades else 'flower')
    if kind in ('door', 'trapdoor'):
        return open_flat(rgb, rnd, kind)
    if 'ore' in words:
        base = later_colour('deepslate') if 'deepslate' in words else later_colour('nether') if 'nether' in words \
            else colour_of('stone')
        mineral = next((c for k, c in ORE_COLOURS.items() if k in words), (200, 200, 200))
        return speckled(base, rnd, 6, mineral)
    ringed = any(w in words for w in ('log', 'stem', 'basalt', 'froglight', 'creaking', 'block'))
    if role == 'top' and ringed and ('log' in words or 'stem' in words or 'creaking' in words):
        return rings(shade(rgb, 1.1)[:3], shade(rgb, 0.7)[:3], rnd)
    if 'log' in words or 'stem' in words:
        return bark(shade(rgb, 0.75 if 'stripped' not in words else 1.0)[:3], rnd, birch='birch' in words)
    if role == 'front':
        return face_of(shade(rgb, 0.9)[:3], rnd, 'opening')
    if 'planks' in words or 'mosaic' in words or 'bookshelf' in words or 'barrel' in words:
        return planks(rgb, rnd)
    if 'leaves' in words:
        t = leaves(rnd)
        for y in range(16):
            for x in range(16):
                p = t.px[y][x]
                if p[3]:
                    f = p[0] / 190.0
                    t.px[y][x] = tuple(max(0, min(255, int(c * f))) for c in rgb) + (255,)
        return t
    if 'glass' in words:
        return glass(rgb, rnd) if 'tinted' not in words else noise_tile(rgb, rnd, 0.15)
    if 'grate' in words:
        t = Image(16, 16)
        for y in range(16):
            for x in range(16):
                if x % 4 == 0 or y % 4 == 0:
                    t.set(x, y, shade(rgb, rnd.uniform(0.85, 1.1)))
        return t
    if 'bricks' in words or 'brick' in words:
        return bricks(rgb, shade(rgb, 0.6)[:3], rnd, 8, 4)
    if 'tiles' in words:
        return bricks(rgb, shade(rgb, 0.55)[:3], rnd, 8, 8)
    if 'cobbled' in words:
        return cobble(rgb, rnd)
    if any(w in words for w in ('polished', 'smooth', 'cut', 'chiseled', 'raw')) or words[-1] == 'block':
        return solid_block(rgb, rnd)
    if 'coral' in words or 'gilded' in words:
        return speckled(rgb, rnd, 10, shade(rgb, 1.3)[:3] if 'gilded' not in words else (250, 200, 60), 1)
    if 'bubble' in words:
        return water(rgb, rnd)
    return noise_tile(rgb, rnd, 0.10)


def read_later_table(data):
    """The image name and shape class of every tile of textures/later.png, from the later blocks' table."""
    path = os.path.join(data, LATER_TABLE)
    if not os.path.exists(path):
        return []
    text = open(path).read()
    images = re.findall(r't\.I\("([^"]*)"\);', text)
    kinds = {}
    for m in re.finditer(r't\.B\(\d+, "[^"]*", "([^"]*)", \w+, (-?\d+), (-?\d+), (-?\d+), (-?\d+)', text):
        for tile in m.groups()[1:]:
            kinds.setdefault(int(tile), m.group(1))
    return [(name, kinds.get(i, 'cube')) for i, name in enumerate(images)]


def read_table(data):
    rows = []
    pattern = re.compile(r'R\(r, (\d+), "([^"]*)", "([^"]*)", "([^"]*)", (-?\d+), (-?\d+), (-?\d+), (-?\d+), '
                         r'"([^"]*)", "([^"]*)", "([^"]*)", "([^"]*)", "([^"]*)"\);')
    with open(os.path.join(data, TABLE)) as f:
        for m in pattern.finditer(f.read()):
            g = m.groups()
            rows.append(dict(id=int(g[0]), name=g[2], shape=g[3], tiles=dict(top=int(g[4]), side=int(g[5]),
                             bottom=int(g[6]), front=int(g[7])),
                             files=dict(top=g[8], side=g[9], bottom=g[10], front=g[11], upper=g[12])))
    return rows


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else 'data'
    rows = read_table(data)
    atlas = Image(256, 256)
    painted = set()
    files = {}
    for row in rows:
        for role, tile in row['tiles'].items():
            if tile >= 0 and tile not in painted:
                painted.add(tile)
                rnd = random.Random(tile * 7919 + 1)
                atlas.paste(paint(row['name'], role, row['shape'], rnd), 16 * (tile % 16), 16 * (tile // 16))
        for role, name in row['files'].items():
            if name and name not in files:
                files[name] = (row, role)
    with open(os.path.join(data, 'terrain.png'), 'wb') as f:
        f.write(atlas.png())
    for name, (row, role) in sorted(files.items()):
        rnd = random.Random(zlib.crc32(name.encode()))
        path = os.path.join(data, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(paint(row['name'], 'side' if role == 'upper' else role, row['shape'], rnd).png())
    later = read_later_table(data)
    height = 16
    while height < 16 * -(-len(later) // 32):
        height *= 2  # a power of two, as the terrain image
    sheet = Image(512, height)
    for i, (image, kind) in enumerate(later):
        rnd = random.Random(zlib.crc32(image.encode()))
        sheet.paste(paint_later(image, kind, rnd), 16 * (i % 32), 16 * (i // 32))
    with open(os.path.join(data, 'textures', 'later.png'), 'wb') as f:
        f.write(sheet.png())
    print('terrain.png: %d tiles; %d images of their own; later.png: %d tiles' % (len(painted), len(files), len(later)))


if __name__ == '__main__':
    main()

// Shared by every block renderer module: the block table (what each id and data value looks
// like), face drawing, and the neighbour tests. Included by each module from "../base/".
// The renderers keep everything in objects: this engine allows no global variables.

// Faces are numbered as Box numbers them (the FaceIndex values North, East, South, West, Bottom,
// Top); box space has y growing downward, so Top is world up.

// One face's picture: a texture and the top-left texel of the 16 x 16 image in it, and a tint.
class Look {
    ITexture tex;
    Point2i uv;
    Colorb color;
    Look() { color = Colorb(255, 255, 255, 255); }
    Look(ITexture t, Point2i o) {
        tex = t;
        uv = o;
        color = Colorb(255, 255, 255, 255);
    }
    Look@ Tinted(Colorb c) {
        Look l(tex, uv);
        l.color = c;
        return l;
    }
}

// What one id and data value looks like. Tiles are indexes into the 16 x 16 terrain.png grid
// (row * 16 + column), -1 when the block has an image of its own instead.
class Entry {
    int id;
    string name;
    string shape;
    int topTile;
    int sideTile;
    int bottomTile;
    int frontTile;
    Look@ top;
    Look@ side;
    Look@ bottom;
    Look@ front;  // null when the block has no distinct front
    Look@ upper;  // upper half of a two-block plant, or null

    // The top and the side in the block's tint, made on first use and kept: the tint of a row
    // never changes, and a new look for every block drawn would be work on the hot path.
    Look@ tintedTop;
    Look@ tintedSide;
    Look@ TopTinted(Colorb c) {
        if (tintedTop is null) @tintedTop = top.Tinted(c);
        return tintedTop;
    }
    Look@ SideTinted(Colorb c) {
        if (tintedSide is null) @tintedSide = side.Tinted(c);
        return tintedSide;
    }
}

class Table {
    ITexture terrain;
    array<Entry@> entries(4096);  // id * 16 + data
    array<bool> opaque(4096);
    array<Entry@> first(256);  // the first row of each id

    Table(RendererBase &r) {
        terrain = r.GetTexture("terrain.png");
        FillBlockTable(this, r);
        // Data values the table does not list look like the first row of the id.
        for (uint i = 0; i < 4096; ++i) {
            if (entries[i] is null) @entries[i] = first[i / 16];
        }
        for (uint i = 0; i < 4096; ++i) {
            Entry@ e = entries[i];
            opaque[i] = e !is null && e.shape == "cube" && !Transparent(e.id);
        }
    }

    Entry@ Get(int id, int data) { return entries[(id & 255) * 16 + (data & 15)]; }
    // Blocks past the classic ids are drawn by modules that know them (or as the fallback cube):
    // nothing can be assumed of them, so they hide no face.
    bool IsOpaque(const Block &in b) { return b.ID >= 0 && b.ID < Id::FirstModernId && opaque[b.ID * 16 + (b.Data & 15)]; }

    bool Transparent(int id) {
        return id == Id::Leaves || id == Id::Glass || id == Id::Cactus || id == Id::MonsterSpawner || id == Id::Ice || id == Id::StainedGlass || id == Id::Leaves2 || id == Id::StainedGlassPane ||
               id == Id::Beacon || id == Id::SlimeBlock || id == Id::FrostedIce;
    }

    Look@ TileLook(int tile) { return Look(terrain, Point2i(16 * (tile % 16), 16 * (tile / 16))); }

    Look@ MakeLook(RendererBase &r, int tile, const string &in file) {
        if (tile >= 0) return TileLook(tile);
        if (file != "") return Look(r.GetTexture(file), Point2i(0, 0));
        return null;
    }

    // One row of the block table.
    void R(RendererBase &r, int id, const string &in data, const string &in name, const string &in shape, int top,
           int side, int bottom, int front, const string &in fTop, const string &in fSide, const string &in fBottom,
           const string &in fFront, const string &in fUpper) {
        Entry e;
        e.id = id;
        e.name = name;
        e.shape = shape;
        e.topTile = top;
        e.sideTile = side;
        e.bottomTile = bottom;
        e.frontTile = front;
        @e.top = MakeLook(r, top, fTop);
        @e.side = MakeLook(r, side, fSide);
        @e.bottom = MakeLook(r, bottom, fBottom);
        if (e.side is null) @e.side = e.top;
        if (e.top is null) @e.top = e.side;
        if (e.bottom is null) @e.bottom = e.top;
        @e.front = MakeLook(r, front, fFront);
        @e.upper = fUpper == "" ? null : MakeLook(r, -1, fUpper);
        // Water, ice and stained glass let the scene behind them show: a colour alpha below 255
        // has them drawn see-through, over the rest.
        int alpha = SeeThroughAlpha(id, name);
        if (alpha < 255) {
            @e.top = e.top.Tinted(Colorb(255, 255, 255, uint8(alpha)));
            @e.side = e.side.Tinted(Colorb(255, 255, 255, uint8(alpha)));
            @e.bottom = e.bottom.Tinted(Colorb(255, 255, 255, uint8(alpha)));
        }
        array<int> values = DataValues(data);
        for (uint i = 0; i < values.length(); ++i) {
            if (entries[id * 16 + values[i]] is null) @entries[id * 16 + values[i]] = e;
        }
        if (first[id] is null) @first[id] = e;
    }

    int SeeThroughAlpha(int id, const string &in name) {
        if (id == Id::Water || id == Id::StillWater) return 170;
        if (id == Id::Ice) return 190;
        if ((id == Id::StainedGlass || id == Id::StainedGlassPane) && name.findFirst("Stained") >= 0) return 220;
        return 255;
    }

    // "0", "0-15", "0,4,8,12", "1-6, 9-14", "*". Read character by character: strings are only
    // compared here, never built.
    array<int> DataValues(const string &in text) {
        array<int> values;
        if (text == "*") {
            for (int d = 0; d < 16; ++d) values.insertLast(d);
            return values;
        }
        int from = -1;
        int number = -1;
        for (uint i = 0; i <= text.length(); ++i) {
            int c = i < text.length() ? int(text[i]) : 44;
            if (c >= 48 && c <= 57) {
                number = (number < 0 ? 0 : number * 10) + c - 48;
            } else if (c == 45) {  // '-'
                from = number;
                number = -1;
            } else if (c == 44) {  // ','
                int first = from >= 0 ? from : number;
                for (int d = first; d <= number && d < 16; ++d) {
                    if (d >= 0) values.insertLast(d);
                }
                from = -1;
                number = -1;
            }
        }
        return values;
    }
}

#include "Ids.as"

// The base of the renderers that draw from the block table: each module makes one table and
// hands it to its renderers.
abstract class TableRenderer : IBlockRenderer {
    Table@ table;
    TableRenderer(Table@ t) { @table = t; }
    // Each renderer draws its blocks in its own Render.
    void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {}
}
#include "BlockTable.as"


// The block next to p across face k.
const Block &Neighbour(Schematic &s, const Point3i &in p, int k) {
    if (k == 0) return s.GetBlock(p.X, p.Y, p.Z - 1);
    if (k == 1) return s.GetBlock(p.X + 1, p.Y, p.Z);
    if (k == 2) return s.GetBlock(p.X, p.Y, p.Z + 1);
    if (k == 3) return s.GetBlock(p.X - 1, p.Y, p.Z);
    if (k == 4) return s.GetBlock(p.X, p.Y - 1, p.Z);
    return s.GetBlock(p.X, p.Y + 1, p.Z);
}

// Face k of the box at `pos` (in sixteenths, y down) of size `size`, showing the part of the
// look's 16 x 16 image that the face covers.
void DrawBoxFace(RendererBase &r, int k, const Point3i &in pos, const Point3i &in size, Look@ look) {
    if (look is null) return;
    Box box(look.tex, size, pos);
    box.SetIndex(k, FaceOrigin(k, look.uv, pos), look.color);
    r.Draw(box, k);
}

// Where face k of a box at `pos` starts in an image whose 16 x 16 picture starts at `o`.
Point2i FaceOrigin(int k, const Point2i &in o, const Point3i &in pos) {
    if (k == North || k == South) return Point2i(o.X + pos.X, o.Y + pos.Y);
    if (k == East || k == West) return Point2i(o.X + pos.Z, o.Y + pos.Y);
    return Point2i(o.X + pos.X, o.Y + pos.Z);
}

// All six faces of a box with one look per kind (top, sides, bottom).
void DrawBox(RendererBase &r, const Point3i &in pos, const Point3i &in size, Look@ top, Look@ side, Look@ bottom) {
    DrawBoxFaces(r, pos, size, top, side, bottom, 0);
}

// The faces of a box except those whose bit (1 << face) is set in `hidden`: where another box of
// the same block, or a neighbour, covers them exactly.
void DrawBoxFaces(RendererBase &r, const Point3i &in pos, const Point3i &in size, Look@ top, Look@ side, Look@ bottom,
                  int hidden) {
    for (int k = 0; k < 6; ++k) {
        if ((hidden & (1 << k)) != 0) continue;
        DrawBoxFace(r, k, pos, size, k == Top ? top : k == Bottom ? bottom : side);
    }
}

int Opposite(int k) { return k == North ? South : k == South ? North : k == East ? West : k == West ? East : k == Top ? Bottom : Top; }

void DrawEntryBox(RendererBase &r, Entry@ e, const Point3i &in pos, const Point3i &in size) {
    DrawBox(r, pos, size, e.top, e.side, e.bottom);
}

// A quad through the block from corner (ax, az) to (bx, bz), full height, seen from both sides.
void DrawPlane(RendererBase &r, float ax, float az, float bx, float bz, Look@ look, float height = 16) {
    if (look is null) return;
    float y0 = 16 - height;
    r.Draw(Face(Point3f(ax, y0, az), Point3f(bx, y0, bz), Point3f(bx, 16, bz), Point3f(ax, 16, az), look.color,
                look.tex, Point2i(look.uv.X, look.uv.Y + int(y0)), 16, height),
           true);
}

// The direction a block with data 2-5 faces (2 north, 3 south, 4 west, 5 east) as a face index.
int FacingFace(int data) {
    int d = data & 7;
    if (d == 2) return 0;
    if (d == 3) return 2;
    if (d == 4) return 3;
    if (d == 5) return 1;
    if (d == 0) return 4;
    return 5;
}

Colorb GrassTint() { return Colorb(140, 192, 90, 255); }
Colorb FoliageTint() { return Colorb(110, 168, 60, 255); }

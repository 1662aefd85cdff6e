// The blocks added to the game after the classic numbering (ids from 4096, as the block state table
// gives them): full cubes declared for the native mesher, part blocks drawn as the boxes their
// table row lists for each data value, plants as crossed quads, walls and fences joining their
// neighbours. The table (LaterTable.as) is generated from the game's block data.
#include "../base/Common.as"
#include "LaterTable.as"

// One box of a shape, in sixteenths (y down), and the faces of it another box of the same shape
// covers.
class Part {
    Point3i pos;
    Point3i size;
    int hidden = 0;
}

// How the renderer draws a block, decided once from its shape class.
enum Drawing { Nothing, Cube, Cross, Crop, Wall, Fence, Gate, Boxes }

class LaterBlock {
    int id;
    string name;
    string kind;  // the table's shape class
    Drawing drawing;
    bool opaque;
    Look@ top;
    Look@ side;
    Look@ bottom;
    Look@ front;       // null when the block has no front
    string properties;  // cubes: "axis=x|y|z facing=..."
    ShapeSet@ shapes;   // null for cubes, plants, walls and fences
}

// The shapes of a block and which data value has which.
class ShapeSet {
    array<array<Part@>@> shapes;
    array<int> shapeOf;  // by data value; empty when there is one shape

    array<Part@>@ Of(int data) { return shapes[shapeOf.length() == 0 ? 0 : shapeOf[data % shapeOf.length()]]; }
}

class LaterTable {
    int first = 4096;
    ITexture atlas;
    array<ShapeSet@> sets;
    array<LaterBlock@> blocks;

    LaterTable(RendererBase &r) {
        atlas = r.GetTexture("textures/later.png");
        FillLaterTable(this, r);
    }

    LaterBlock@ Get(int id) {
        int i = id - first;
        return i >= 0 && i < int(blocks.length()) ? blocks[i] : null;
    }

    Look@ Tile(int tile) {
        if (tile < 0) return null;
        return Look(atlas, Point2i(16 * (tile % 32), 16 * (tile / 32)));
    }

    // The name of the next tile's image: for the tool that paints them; the tiles go by number.
    void I(const string &in name) {}

    // One block.
    void B(int id, const string &in name, const string &in kind, bool opaque, int top, int side, int bottom, int front,
           const string &in properties, int shapes) {
        LaterBlock b;
        b.id = id;
        b.name = name;
        b.kind = kind;
        b.drawing = kind == "none"    ? Nothing
                    : kind == "cube"  ? Cube
                    : kind == "cross" ? Cross
                    : kind == "crop"  ? Crop
                    : kind == "wall"  ? Wall
                    : kind == "fence" ? Fence
                    : kind == "gate"  ? Gate
                                      : Boxes;
        b.opaque = opaque;
        @b.side = Tile(side);
        @b.top = top < 0 ? b.side : Tile(top);
        @b.bottom = bottom < 0 ? b.top : Tile(bottom);
        @b.front = Tile(front);
        b.properties = properties;
        if (shapes >= 0 && shapes < int(sets.length())) @b.shapes = sets[shapes];
        while (int(blocks.length()) < id - first) blocks.insertLast(null);
        blocks.insertLast(b);
    }

    // One set of shapes: "x y z w h d,x y z w h d/...|0 1 1 0", shapes split by "/", boxes by ",",
    // then the shape of each data value. Read character by character: no string is built.
    void S(const string &in text) {
        ShapeSet set;
        array<Part@>@ parts = array<Part@>();
        array<int> numbers;
        bool index = false;
        int number = -1;
        for (uint i = 0; i <= text.length(); ++i) {
            int c = i < text.length() ? int(text[i]) : 0;
            if (c >= 48 && c <= 57) {
                number = (number < 0 ? 0 : number * 10) + c - 48;
                continue;
            }
            if (number >= 0) numbers.insertLast(number);
            number = -1;
            if (index) {
                if (c == 0) set.shapeOf = numbers;
                continue;
            }
            if (c == 44 || c == 47 || c == 124 || c == 0) {  // ',' '/' '|' or the end: a box is done
                if (numbers.length() == 6) {
                    Part part;
                    part.pos = Point3i(numbers[0], numbers[1], numbers[2]);
                    part.size = Point3i(numbers[3], numbers[4], numbers[5]);
                    parts.insertLast(part);
                }
                numbers.resize(0);
            }
            if (c == 47 || c == 124 || c == 0) {  // a shape is done
                HideTouchingFaces(parts);
                set.shapes.insertLast(parts);
                @parts = array<Part@>();
                index = c == 124;
            }
        }
        sets.insertLast(set);
    }

    // A face of one box that lies wholly on a face of another box of the shape is never seen.
    void HideTouchingFaces(array<Part@>@ parts) {
        for (uint a = 0; a < parts.length(); ++a) {
            for (int k = 0; k < 6; ++k) {
                for (uint c = 0; c < parts.length(); ++c) {
                    if (a != c && Covers(parts[c], parts[a], k)) {
                        parts[a].hidden |= 1 << k;
                        break;
                    }
                }
            }
        }
    }

    // Whether box `o` touches face k of box `p` across its whole area.
    bool Covers(Part@ o, Part@ p, int k) {
        Point3i lo = p.pos;
        Point3i hi = Point3i(p.pos.X + p.size.X, p.pos.Y + p.size.Y, p.pos.Z + p.size.Z);
        Point3i olo = o.pos;
        Point3i ohi = Point3i(o.pos.X + o.size.X, o.pos.Y + o.size.Y, o.pos.Z + o.size.Z);
        bool x = olo.X <= lo.X && ohi.X >= hi.X;
        bool y = olo.Y <= lo.Y && ohi.Y >= hi.Y;
        bool z = olo.Z <= lo.Z && ohi.Z >= hi.Z;
        if (k == North) return ohi.Z == lo.Z && x && y;
        if (k == South) return olo.Z == hi.Z && x && y;
        if (k == West) return ohi.X == lo.X && y && z;
        if (k == East) return olo.X == hi.X && y && z;
        if (k == Top) return ohi.Y == lo.Y && x && z;  // y grows downward
        return olo.Y == hi.Y && x && z;
    }
}

// Properties are read character by character, as the shapes are: a string built in a script lives
// on the engine's stack, which is not aligned for it.

// Whether text[from, to) is `word`.
bool Is(const string &in text, uint from, uint to, const string &in word) {
    if (to - from != word.length()) return false;
    for (uint i = 0; i < word.length(); ++i) {
        if (text[from + i] != word[i]) return false;
    }
    return true;
}

// The face a value in text[from, to) names: a direction ("north", ... "up", "down", the part
// before "_" of "down_east"), or for an axis the face its end looks to (x East, y Top, z South);
// -1 for anything else.
int FaceOf(const string &in text, uint from, uint to) {
    for (uint i = from; i < to; ++i) {
        if (text[i] == 95) to = i;  // '_'
    }
    if (Is(text, from, to, "north")) return North;
    if (Is(text, from, to, "south") || Is(text, from, to, "z")) return South;
    if (Is(text, from, to, "west")) return West;
    if (Is(text, from, to, "east") || Is(text, from, to, "x")) return East;
    if (Is(text, from, to, "up") || Is(text, from, to, "y")) return Top;
    if (Is(text, from, to, "down")) return Bottom;
    return -1;
}

// "axis=x|y|z facing=north|south": the face that `property`'s value for a data value names (see
// FaceOf), -1 when the block has no such property; the data value counts through the properties,
// the first fastest.
int PropertyFace(const string &in properties, const string &in property, int data) {
    uint at = 0;
    int div = 1;
    while (at < properties.length()) {
        uint equals = at;
        while (equals < properties.length() && properties[equals] != 61) ++equals;  // '='
        uint end = equals;
        int count = 1;
        while (end < properties.length() && properties[end] != 32) {  // ' '
            if (properties[end] == 124) ++count;  // '|'
            ++end;
        }
        if (Is(properties, at, equals, property)) {
            int wanted = (data / div) % count;
            uint from = equals + 1;
            for (int v = 0; v < wanted; ++v) {
                while (properties[from] != 124) ++from;
                ++from;
            }
            uint to = from;
            while (to < end && properties[to] != 124) ++to;
            return FaceOf(properties, from, to);
        }
        div *= count;
        at = end + 1;
    }
    return -1;
}

// How many data values the properties count through.
int CountStates(const string &in properties) {
    int states = 1;
    int count = 1;
    for (uint i = 0; i <= properties.length(); ++i) {
        int c = i < properties.length() ? int(properties[i]) : 32;
        if (c == 124) ++count;
        if (c == 32) {
            if (i > 0) states *= count;
            count = 1;
        }
    }
    return states;
}

class LaterRenderer : IBlockRenderer {
    LaterTable@ table;
    // The boxes of a wall and of a fence for each set of faces (bit k) its arms go to, made on
    // first use.
    array<array<Part@>@> walls(16);
    array<array<Part@>@> fences(16);
    LaterRenderer(LaterTable@ t) { @table = t; }

    void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
        LaterBlock@ e = table.Get(b.ID);
        if (e is null || e.drawing == Nothing) return;
        if (e.drawing == Cross) {
            DrawPlane(r, 1, 1, 15, 15, e.side);
            DrawPlane(r, 15, 1, 1, 15, e.side);
        } else if (e.drawing == Crop) {
            DrawPlane(r, 4, 0, 4, 16, e.side);
            DrawPlane(r, 12, 0, 12, 16, e.side);
            DrawPlane(r, 0, 4, 16, 4, e.side);
            DrawPlane(r, 0, 12, 16, 12, e.side);
        } else if (e.drawing == Wall || e.drawing == Fence) {
            Joined(s, r, e, p);
        } else if (e.shapes !is null) {
            DrawParts(s, r, p, e.shapes.Of(b.Data), e);
        }
    }

    // Each box's faces but those another box of the shape covers, and those on the cell's
    // boundary against an opaque cube or across a face set in `covered`.
    void DrawParts(Schematic &s, RendererBase &r, const Point3i &in p, array<Part@>@ parts, LaterBlock@ e,
                   int covered = 0) {
        for (int k = 0; k < 6; ++k) {
            if (IsOpaqueCube(Neighbour(s, p, k))) covered |= 1 << k;
        }
        for (uint i = 0; i < parts.length(); ++i) {
            Part@ part = parts[i];
            int hidden = part.hidden | (covered & OnBoundary(part));
            DrawBoxFaces(r, part.pos, part.size, e.top, e.side, e.bottom, hidden);
        }
    }

    // The faces of a box that lie on the boundary of the cell.
    int OnBoundary(Part@ part) {
        int faces = 0;
        if (part.pos.Z == 0) faces |= 1 << North;
        if (part.pos.Z + part.size.Z == 16) faces |= 1 << South;
        if (part.pos.X == 0) faces |= 1 << West;
        if (part.pos.X + part.size.X == 16) faces |= 1 << East;
        if (part.pos.Y == 0) faces |= 1 << Top;
        if (part.pos.Y + part.size.Y == 16) faces |= 1 << Bottom;
        return faces;
    }

    bool IsWall(const Block &in n) {
        LaterBlock@ o = table.Get(n.ID);
        return n.ID == Id::CobblestoneWall || o !is null && o.drawing == Wall;
    }
    bool IsFence(const Block &in n) {
        LaterBlock@ o = table.Get(n.ID);
        return n.ID == Id::Fence || n.ID == Id::NetherBrickFence || n.ID >= Id::SpruceFence && n.ID <= Id::AcaciaFence ||
               o !is null && o.drawing == Fence;
    }
    bool IsGate(const Block &in n) {
        LaterBlock@ o = table.Get(n.ID);
        return n.ID == Id::FenceGate || n.ID >= Id::SpruceFenceGate && n.ID <= Id::AcaciaFenceGate ||
               o !is null && o.drawing == Gate;
    }

    // A post, and an arm toward every neighbour of the same kind, a gate or an opaque cube. The
    // end of an arm meeting the arm of a neighbour of the same kind is not drawn.
    void Joined(Schematic &s, RendererBase &r, LaterBlock@ e, const Point3i &in p) {
        bool wall = e.drawing == Wall;
        int joins = 0;
        int meets = 0;
        for (int k = 0; k < 4; ++k) {
            Block n = Neighbour(s, p, k);
            bool same = wall ? IsWall(n) : IsFence(n);
            if (same || IsGate(n) || IsOpaqueCube(n)) joins |= 1 << k;
            if (same) meets |= 1 << k;
        }
        array<array<Part@>@>@ made = wall ? walls : fences;
        if (made[joins] is null) @made[joins] = JoinedParts(wall, joins);
        DrawParts(s, r, p, made[joins], e, meets);
    }

    // The post and the arms toward the faces set in `joins`.
    array<Part@>@ JoinedParts(bool wall, int joins) {
        int edge = wall ? 4 : 6;  // where the post begins
        array<Part@> parts;
        Add(parts, edge, 0, edge, 16 - 2 * edge, 16, 16 - 2 * edge);
        for (int k = 0; k < 4; ++k) {
            if ((joins & (1 << k)) == 0) continue;
            if (wall) Arm(parts, k, 3, 13, 6, edge);
            else {
                Arm(parts, k, 1, 3, 2, edge);
                Arm(parts, k, 7, 3, 2, edge);
            }
        }
        table.HideTouchingFaces(parts);
        return parts;
    }

    void Add(array<Part@>@ parts, int x, int y, int z, int w, int h, int d) {
        Part part;
        part.pos = Point3i(x, y, z);
        part.size = Point3i(w, h, d);
        parts.insertLast(part);
    }

    // A bar from face k to the post, `height` high from y, `width` thick.
    void Arm(array<Part@>@ parts, int k, int y, int height, int width, int edge) {
        int lo = 8 - width / 2;
        if (k == North) Add(parts, lo, y, 0, width, height, edge);
        else if (k == South) Add(parts, lo, y, 16 - edge, width, height, edge);
        else if (k == West) Add(parts, 0, y, lo, edge, height, width);
        else Add(parts, 16 - edge, y, lo, edge, height, width);
    }
}

void Init(RendererBase &r) {
    LaterTable t(r);
    LaterRenderer renderer(t);
    for (uint i = 0; i < t.blocks.length(); ++i) {
        LaterBlock@ e = t.blocks[i];
        if (e is null) continue;
        if (e.drawing != Cube) {
            AddRenderer(e.id, renderer);
            continue;
        }
        int states = CountStates(e.properties);
        for (int data = 0; data < states && data < 256; ++data) {
            int axis = PropertyFace(e.properties, "axis", data);
            int ends = axis < 0 || axis == Top ? (1 << Top | 1 << Bottom)
                       : axis == East          ? (1 << East | 1 << West)
                                               : (1 << North | 1 << South);
            int front = -1;
            if (e.front !is null) {
                front = PropertyFace(e.properties, "facing", data);
                if (front < 0) front = PropertyFace(e.properties, "orientation", data);
            }
            FullCube c;
            for (int k = 0; k < 6; ++k) {
                Look@ look = k == front ? e.front : (ends & (1 << k)) != 0 ? (k == Bottom ? e.bottom : e.top) : e.side;
                c.SetFace(k, look.tex, look.uv, look.color);
            }
            c.Opaque = e.opaque;
            AddCube(e.id, data, 255, c);
        }
    }
}

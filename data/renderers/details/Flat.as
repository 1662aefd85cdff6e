// Things that lie on a floor or hang on a wall: ladders, rails, wire, plates, carpets, snow
// layers, trapdoors, lily pads, vines, tripwire.
#include "../base/Common.as"

// The wall a ladder, wall sign or button with data 2-5 hangs on: the face of its own cell that
// touches the wall (2: facing north, so on the south wall).
int WallFace(int data) {
    int d = data & 7;
    if (d == 2) return South;
    if (d == 3) return North;
    if (d == 4) return East;
    return West;
}

// A thin box `thickness` deep against face k of the cell, `size` wide and high, centred.
void DrawOnWall(RendererBase &r, Entry@ e, int k, int thickness, int width, int height, int y) {
    int lo = 8 - width / 2;
    if (k == North) DrawEntryBox(r, e, Point3i(lo, y, 0), Point3i(width, height, thickness));
    else if (k == South) DrawEntryBox(r, e, Point3i(lo, y, 16 - thickness), Point3i(width, height, thickness));
    else if (k == West) DrawEntryBox(r, e, Point3i(0, y, lo), Point3i(thickness, height, width));
    else DrawEntryBox(r, e, Point3i(16 - thickness, y, lo), Point3i(thickness, height, width));
}

// A flat picture on the floor, seen from both sides, turned a quarter when `turned`.
void DrawOnFloor(RendererBase &r, Look@ look, float y, bool turned) {
    if (look is null) return;
    if (turned) {
        r.Draw(Face(Point3f(16, y, 0), Point3f(16, y, 16), Point3f(0, y, 16), Point3f(0, y, 0), look.color, look.tex,
                    look.uv, 16, 16),
               true);
    } else {
        r.Draw(Face(Point3f(0, y, 0), Point3f(16, y, 0), Point3f(16, y, 16), Point3f(0, y, 16), look.color, look.tex,
                    look.uv, 16, 16),
               true);
    }
}

class FlatRenderer : TableRenderer {
    FlatRenderer(Table@ t) { super(t); }

    void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
        Entry@ e = table.Get(b.ID, b.Data);
        if (e is null) return;
        int id = b.ID;
        int data = b.Data;
        if (id == Id::Ladder) {
            DrawOnWall(r, e, WallFace(data), 1, 16, 16, 0);
        } else if (id == Id::PoweredRail || id == Id::DetectorRail || id == Id::Rail || id == Id::ActivatorRail) {
            Look@ look = id == Id::Rail && (data & 15) >= 6 && (data & 15) <= 9 ? table.TileLook(112) : e.top;
            DrawOnFloor(r, look, 15.5, (data & 7) == 1 || (data & 7) == 2 || (data & 7) == 3);
        } else if (id == Id::RedstoneWire) {
            int power = data & 15;
            DrawOnFloor(r, e.top.Tinted(Colorb(100 + power * 10, 0, 0, 255)), 15.75, false);
        } else if (id == Id::StonePressurePlate || id == Id::WoodenPressurePlate || id == Id::LightPressurePlate || id == Id::HeavyPressurePlate) {
            DrawEntryBox(r, e, Point3i(1, 15, 1), Point3i(14, 1, 14));
        } else if (id == Id::Carpet) {
            DrawEntryBox(r, e, Point3i(0, 15, 0), Point3i(16, 1, 16));
        } else if (id == Id::SnowLayer) {
            int height = 2 * ((data & 7) + 1);
            DrawEntryBox(r, e, Point3i(0, 16 - height, 0), Point3i(16, height, 16));
        } else if (id == Id::Trapdoor || id == Id::IronTrapdoor) {
            Trapdoor(r, e, data);
        } else if (id == Id::LilyPad) {
            DrawOnFloor(r, e.TopTinted(GrassTint()), 15.75, false);
        } else if (id == Id::Vines) {
            Vines(r, e.SideTinted(FoliageTint()), data);
        } else if (id == Id::Tripwire) {
            DrawEntryBox(r, e, Point3i(0, 14, 7), Point3i(16, 1, 2));
        } else {
            DrawOnFloor(r, e.top, 15.5, false);
        }
    }

    // Bits 0-1: hinge side (0 south, 1 north, 2 east, 3 west); bit 2 open; bit 3 upper half.
    void Trapdoor(RendererBase &r, Entry@ e, int data) {
        if ((data & 4) == 0) {
            DrawEntryBox(r, e, Point3i(0, (data & 8) != 0 ? 0 : 13, 0), Point3i(16, 3, 16));
            return;
        }
        int side = data & 3;
        int k = side == 0 ? South : side == 1 ? North : side == 2 ? East : West;
        DrawOnWall(r, e, k, 3, 16, 16, 0);
    }

    // Bits: 1 south, 2 west, 4 north, 8 east; none: under the block above.
    void Vines(RendererBase &r, Look@ look, int data) {
        if ((data & 1) != 0) DrawPlane(r, 0, 15.2, 16, 15.2, look);
        if ((data & 2) != 0) DrawPlane(r, 0.8, 0, 0.8, 16, look);
        if ((data & 4) != 0) DrawPlane(r, 0, 0.8, 16, 0.8, look);
        if ((data & 8) != 0) DrawPlane(r, 15.2, 0, 15.2, 16, look);
        if (data == 0) DrawOnFloor(r, look, 0.5, false);
    }
}

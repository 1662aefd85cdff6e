// Part blocks: slabs (lower or upper half), stairs (by ascending direction, upside-down bit),
// fences, fence gates and walls joining their neighbours, and panes and bars joining theirs.
#include "../base/Common.as"

class SlabRenderer : TableRenderer {
    SlabRenderer(Table@ t) { super(t); }

    void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
        Entry@ e = table.Get(b.ID, b.Data);
        if (e is null) return;
        if (b.ID == Id::DaylightSensor || b.ID == Id::InvertedDaylightSensor) {  // daylight sensor: a 6/16 plate
            DrawEntryBox(r, e, Point3i(0, 10, 0), Point3i(16, 6, 16));
            return;
        }
        bool upper = (b.Data & 8) != 0;
        Point3i pos(0, upper ? 0 : 8, 0);
        Point3i size(16, 8, 16);
        for (int k = 0; k < 6; ++k) {
            if (k == Bottom && upper || k == Top && !upper) {
                DrawBoxFace(r, k, pos, size, k == Top ? e.top : e.bottom);
                continue;
            }
            if (table.IsOpaque(Neighbour(s, p, k))) continue;
            DrawBoxFace(r, k, pos, size, k == Top ? e.top : k == Bottom ? e.bottom : e.side);
        }
    }
}

class StairsRenderer : TableRenderer {
    StairsRenderer(Table@ t) { super(t); }

    // Data bits 0-1: the side the stairs rise to (0 east, 1 west, 2 south, 3 north); bit 2 upside down.
    void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
        Entry@ e = table.Get(b.ID, b.Data);
        if (e is null) return;
        bool flipped = (b.Data & 4) != 0;
        int slabY = flipped ? 0 : 8;
        int stepY = flipped ? 8 : 0;
        int rise = b.Data & 3;
        // The step covers one half of the slab: x 8-16, x 0-8, z 8-16 or z 0-8; `open` is the other.
        Point3i step(rise == 0 ? 8 : 0, stepY, rise == 2 ? 8 : 0);
        Point3i open(rise == 1 ? 8 : 0, slabY, rise == 3 ? 8 : 0);
        Point3i half(rise < 2 ? 8 : 16, 8, rise < 2 ? 16 : 8);
        // Where the step stands on the slab neither face shows: the slab's face there is drawn
        // over the open half only, and the step's not at all.
        int onSlab = flipped ? Top : Bottom;
        int under = Opposite(onSlab);
        DrawBoxFaces(r, Point3i(0, slabY, 0), Point3i(16, 8, 16), e.top, e.side, e.bottom, 1 << under);
        DrawBoxFace(r, under, open, half, under == Top ? e.top : e.bottom);
        DrawBoxFaces(r, step, half, e.top, e.side, e.bottom, 1 << onSlab);
    }
}

class FenceRenderer : TableRenderer {
    FenceRenderer(Table@ t) { super(t); }

    bool IsFence(int id) { return id == Id::Fence || id == Id::NetherBrickFence || id >= Id::SpruceFence && id <= Id::AcaciaFence; }
    bool IsGate(int id) { return id == Id::FenceGate || id >= Id::SpruceFenceGate && id <= Id::AcaciaFenceGate; }

    bool Joins(const Block &in self, const Block &in n) {
        if (self.ID == Id::CobblestoneWall) return n.ID == Id::CobblestoneWall || IsGate(n.ID) || table.IsOpaque(n);
        return IsFence(n.ID) && (n.ID == Id::NetherBrickFence) == (self.ID == Id::NetherBrickFence) || IsGate(n.ID) || table.IsOpaque(n);
    }

    // Whether the end of an arm toward `n` is covered: by an opaque cube, or by the end of the arm
    // of the same shape that a fence (or wall) joining back reaches out to it.
    bool EndCovered(const Block &in self, const Block &in n) {
        if (table.IsOpaque(n)) return true;
        bool sameShape = self.ID == Id::CobblestoneWall ? n.ID == Id::CobblestoneWall : IsFence(n.ID);
        return sameShape && Joins(n, self);
    }

    void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
        Entry@ e = table.Get(b.ID, b.Data);
        if (e is null) return;
        if (IsGate(b.ID)) {
            Gate(r, e, b.Data);
            return;
        }
        bool wall = b.ID == Id::CobblestoneWall;
        if (wall) DrawEntryBox(r, e, Point3i(4, 0, 4), Point3i(8, 16, 8));
        else DrawEntryBox(r, e, Point3i(6, 0, 6), Point3i(4, 16, 4));
        for (int k = 0; k < 4; ++k) {
            Block n = Neighbour(s, p, k);
            if (!Joins(b, n)) continue;
            // The arm's inner end lies inside the post; its outer end may be covered.
            int hidden = 1 << Opposite(k);
            if (EndCovered(b, n)) hidden |= 1 << k;
            if (wall) Arm(r, e, k, 3, 13, 6, hidden);
            else {
                Arm(r, e, k, 1, 3, 2, hidden);
                Arm(r, e, k, 7, 3, 2, hidden);
            }
        }
    }

    // A bar from the post to face k, `height` high from y (box space), `width` thick, without the
    // faces set in `hidden`.
    void Arm(RendererBase &r, Entry@ e, int k, int y, int height, int width, int hidden) {
        int lo = 8 - width / 2;
        Point3i pos = k == North ? Point3i(lo, y, 0) : k == South ? Point3i(lo, y, 8) : k == West ? Point3i(0, y, lo) : Point3i(8, y, lo);
        Point3i size = k == North || k == South ? Point3i(width, height, 8) : Point3i(8, height, width);
        DrawBoxFaces(r, pos, size, e.top, e.side, e.bottom, hidden);
    }

    // Data bits 0-1: direction (0 and 2 span east-west, 1 and 3 north-south); bit 2 open.
    void Gate(RendererBase &r, Entry@ e, int data) {
        bool alongX = (data & 1) == 0;
        bool open = (data & 4) != 0;
        if (alongX) {
            DrawEntryBox(r, e, Point3i(0, 0, 7), Point3i(2, 11, 2));
            DrawEntryBox(r, e, Point3i(14, 0, 7), Point3i(2, 11, 2));
            if (!open) {
                DrawEntryBox(r, e, Point3i(2, 1, 7), Point3i(12, 3, 2));
                DrawEntryBox(r, e, Point3i(2, 7, 7), Point3i(12, 3, 2));
            }
        } else {
            DrawEntryBox(r, e, Point3i(7, 0, 0), Point3i(2, 11, 2));
            DrawEntryBox(r, e, Point3i(7, 0, 14), Point3i(2, 11, 2));
            if (!open) {
                DrawEntryBox(r, e, Point3i(7, 1, 2), Point3i(2, 3, 12));
                DrawEntryBox(r, e, Point3i(7, 7, 2), Point3i(2, 3, 12));
            }
        }
    }
}

class PaneRenderer : TableRenderer {
    PaneRenderer(Table@ t) { super(t); }

    bool IsPane(int id) { return id == Id::IronBars || id == Id::GlassPane || id == Id::StainedGlassPane; }

    bool Joins(const Block &in n) { return IsPane(n.ID) || n.ID == Id::Glass || n.ID == Id::StainedGlass || table.IsOpaque(n); }

    void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
        Entry@ e = table.Get(b.ID, b.Data);
        if (e is null) return;
        array<bool> joins(4);
        bool any = false;
        for (int k = 0; k < 4; ++k) {
            joins[k] = Joins(Neighbour(s, p, k));
            any = any || joins[k];
        }
        // A pane on its own stands as a cross of both directions.
        if (!any) {
            for (int k = 0; k < 4; ++k) joins[k] = true;
        }
        // The post's sides are covered by the arms that leave it, and each arm's face on the post
        // by the post; an arm's end by a pane joining back (its arm's end) or an opaque cube.
        int postHidden = 0;
        for (int k = 0; k < 4; ++k) {
            if (joins[k]) postHidden |= 1 << k;
        }
        DrawBoxFaces(r, Point3i(7, 0, 7), Point3i(2, 16, 2), e.top, e.side, e.bottom, postHidden);
        for (int k = 0; k < 4; ++k) {
            if (!joins[k]) continue;
            Block n = Neighbour(s, p, k);
            int hidden = 1 << Opposite(k);
            if (IsPane(n.ID) || table.IsOpaque(n)) hidden |= 1 << k;
            Point3i pos = k == North ? Point3i(7, 0, 0) : k == South ? Point3i(7, 0, 9) : k == West ? Point3i(0, 0, 7) : Point3i(9, 0, 7);
            Point3i size = k == North || k == South ? Point3i(2, 16, 7) : Point3i(7, 16, 2);
            DrawBoxFaces(r, pos, size, e.top, e.side, e.bottom, hidden);
        }
    }
}

void Init(RendererBase &r) {
    Table t(r);
    SlabRenderer slabs(t);
    StairsRenderer stairs(t);
    FenceRenderer fences(t);
    PaneRenderer panes(t);
    for (int id = 1; id < Id::FirstModernId; ++id) {
        Entry@ e = t.Get(id, 0);
        if (e is null) continue;
        if (e.shape == "slab") AddRenderer(id, slabs);
        else if (e.shape == "stairs") AddRenderer(id, stairs);
        else if (e.shape == "fence") AddRenderer(id, fences);
        else if (e.shape == "pane") AddRenderer(id, panes);
    }
}

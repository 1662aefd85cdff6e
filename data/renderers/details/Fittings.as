// Torches, doors, liquids and the blocks of their own shape: beds, chests, signs, levers, buttons,
// cake, pistons, pots, heads and the rest.
#include "Flat.as"

class TorchRenderer : TableRenderer {
    TorchRenderer(Table@ t) { super(t); }

    // Data 1-4: on the wall to the west, east, north, south; 5 (and anything else) standing.
    void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
        Entry@ e = table.Get(b.ID, b.Data);
        if (e is null) return;
        int d = b.Data & 7;
        Point3i pos(7, 6, 7);
        if (d == 1) pos = Point3i(1, 3, 7);
        else if (d == 2) pos = Point3i(13, 3, 7);
        else if (d == 3) pos = Point3i(7, 3, 1);
        else if (d == 4) pos = Point3i(7, 3, 13);
        DrawBox(r, pos, Point3i(2, 10, 2), table.TileLook(e.topTile >= 0 ? e.topTile : 80), e.side, e.bottom);
    }
}

class DoorRenderer : TableRenderer {
    DoorRenderer(Table@ t) { super(t); }

    // The lower half holds the facing (bits 0-1) and open bit (2); the upper half (bit 3) reads it.
    void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
        Entry@ e = table.Get(b.ID, b.Data);
        if (e is null) return;
        int lower = b.Data;
        if ((b.Data & 8) != 0) {
            Block below = s.GetBlock(p.X, p.Y - 1, p.Z);
            lower = below.ID == b.ID ? int(below.Data) : 0;
        }
        int side = ((lower & 3) + ((lower & 4) != 0 ? 1 : 0)) & 3;
        int k = side == 0 ? West : side == 1 ? North : side == 2 ? East : South;
        DrawOnWall(r, e, k, 3, 16, 16, 0);
    }
}

class LiquidRenderer : TableRenderer {
    LiquidRenderer(Table@ t) { super(t); }

    bool Same(int a, int b) { return (a == Id::Water || a == Id::StillWater) && (b == Id::Water || b == Id::StillWater) || (a == Id::Lava || a == Id::StillLava) && (b == Id::Lava || b == Id::StillLava); }

    // Data 0-7: the level, 0 the highest; 8 and up: falling, full height. Under the same liquid
    // the block is full.
    void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
        Entry@ e = table.Get(b.ID, b.Data);
        if (e is null) return;
        Block above = s.GetBlock(p.X, p.Y + 1, p.Z);
        int height = 14 - 2 * (b.Data & 7);
        if ((b.Data & 8) != 0 || Same(b.ID, above.ID)) height = 16;
        if (height < 2) height = 2;
        Point3i pos(0, 16 - height, 0);
        Point3i size(16, height, 16);
        for (int k = 0; k < 6; ++k) {
            Block n = Neighbour(s, p, k);
            if (Same(b.ID, n.ID) || table.IsOpaque(n) && k != Top) continue;
            DrawBoxFace(r, k, pos, size, e.top);
        }
    }
}

class OtherRenderer : TableRenderer {
    OtherRenderer(Table@ t) { super(t); }

    void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
        Entry@ e = table.Get(b.ID, b.Data);
        if (e is null) return;
        int id = b.ID;
        int data = b.Data;
        if (id == Id::Bed) DrawEntryBox(r, e, Point3i(0, 7, 0), Point3i(16, 9, 16));
        else if (id == Id::Chest || id == Id::EnderChest || id == Id::TrappedChest) DrawEntryBox(r, e, Point3i(1, 2, 1), Point3i(14, 14, 14));
        else if (id == Id::SignPost) Sign(r, e, data);
        else if (id == Id::WallSign) DrawOnWall(r, e, WallFace(data), 2, 16, 8, 2);
        else if (id == Id::Lever) Lever(r, e, data);
        else if (id == Id::StoneButton || id == Id::WoodenButton) Button(r, e, data);
        else if (id == Id::Cake) {
            int bites = data & 7;
            DrawBox(r, Point3i(1 + 2 * bites, 8, 1), Point3i(14 - 2 * bites, 8, 14), e.top, e.side, e.bottom);
        } else if (id == Id::StickyPiston || id == Id::Piston) Piston(r, e, data);
        else if (id == Id::PistonHead) DrawEntryBox(r, e, Point3i(0, 0, 0), Point3i(16, 4, 16));
        else if (id == Id::NetherPortal) DrawEntryBox(r, e, Point3i(0, 0, 6), Point3i(16, 16, 4));
        else if (id == Id::RepeaterOff || id == Id::RepeaterOn || id == Id::ComparatorOff || id == Id::ComparatorOn) DrawEntryBox(r, e, Point3i(0, 14, 0), Point3i(16, 2, 16));
        else if (id == Id::EnchantmentTable) DrawEntryBox(r, e, Point3i(0, 4, 0), Point3i(16, 12, 16));
        else if (id == Id::BrewingStand) {
            DrawEntryBox(r, e, Point3i(7, 2, 7), Point3i(2, 14, 2));
            DrawEntryBox(r, e, Point3i(1, 14, 1), Point3i(14, 2, 14));
        } else if (id == Id::EndPortal) DrawBoxFace(r, Top, Point3i(0, 4, 0), Point3i(16, 12, 16), e.top);
        else if (id == Id::EndPortalFrame) DrawEntryBox(r, e, Point3i(0, 3, 0), Point3i(16, 13, 16));
        else if (id == Id::DragonEgg) DrawEntryBox(r, e, Point3i(2, 2, 2), Point3i(12, 14, 12));
        else if (id == Id::Cocoa) DrawEntryBox(r, e, Point3i(5, 5, 5), Point3i(6, 7, 6));
        else if (id == Id::TripwireHook) DrawOnWall(r, e, WallFace(2 + (data & 3)), 2, 4, 8, 4);
        else if (id == Id::FlowerPot) DrawEntryBox(r, e, Point3i(5, 10, 5), Point3i(6, 6, 6));
        else if (id == Id::MobHead) DrawEntryBox(r, e, Point3i(4, 8, 4), Point3i(8, 8, 8));
        else if (id == Id::Anvil) {
            DrawEntryBox(r, e, Point3i(2, 12, 2), Point3i(12, 4, 12));
            DrawEntryBox(r, e, Point3i(4, 5, 6), Point3i(8, 7, 4));
            DrawEntryBox(r, e, Point3i(0, 0, 3), Point3i(16, 5, 10));
        } else if (id == Id::Barrier || id == Id::StructureVoid) {
            DrawPlane(r, 1, 1, 15, 15, e.side);
            DrawPlane(r, 15, 1, 1, 15, e.side);
        } else if (id == Id::StandingBanner) {
            DrawEntryBox(r, e, Point3i(7, 0, 7), Point3i(2, 16, 2));
            DrawEntryBox(r, e, Point3i(1, 0, 9), Point3i(14, 12, 1));
        } else if (id == Id::WallBanner) DrawOnWall(r, e, WallFace(data), 1, 14, 16, 0);
        else if (id == Id::EndRod) DrawEntryBox(r, e, Point3i(7, 0, 7), Point3i(2, 16, 2));
        else if (id == Id::ChorusPlant || id == Id::ChorusFlower) DrawEntryBox(r, e, Point3i(2, 2, 2), Point3i(12, 12, 12));
        else DrawEntryBox(r, e, Point3i(0, 0, 0), Point3i(16, 16, 16));
    }

    // Data 0-15: the turn in sixteenths; the board faces along z or x by the nearest quarter.
    void Sign(RendererBase &r, Entry@ e, int data) {
        DrawEntryBox(r, e, Point3i(7, 7, 7), Point3i(2, 9, 2));
        int quarter = ((data + 2) / 4) % 2;
        if (quarter == 0) DrawEntryBox(r, e, Point3i(0, 0, 7), Point3i(16, 8, 2));
        else DrawEntryBox(r, e, Point3i(7, 0, 0), Point3i(2, 8, 16));
    }

    // Bits 0-2: 1-4 on a wall (facing east, west, south, north), 5-6 on the floor, 0 and 7 on the ceiling.
    void Lever(RendererBase &r, Entry@ e, int data) {
        int d = data & 7;
        Look@ cobble = table.TileLook(16);
        if (d >= 1 && d <= 4) {
            int k = d == 1 ? West : d == 2 ? East : d == 3 ? North : South;
            DrawOnWall(r, e, k, 3, 6, 8, 4);
        } else if (d == 0 || d == 7) {
            DrawBox(r, Point3i(5, 0, 4), Point3i(6, 3, 8), cobble, cobble, cobble);
            DrawEntryBox(r, e, Point3i(7, 3, 7), Point3i(2, 8, 2));
        } else {
            DrawBox(r, Point3i(5, 13, 4), Point3i(6, 3, 8), cobble, cobble, cobble);
            DrawEntryBox(r, e, Point3i(7, 5, 7), Point3i(2, 8, 2));
        }
    }

    // Bits 0-2: 1-4 on a wall (facing east, west, south, north), 0 ceiling, 5 floor.
    void Button(RendererBase &r, Entry@ e, int data) {
        int d = data & 7;
        if (d >= 1 && d <= 4) {
            int k = d == 1 ? West : d == 2 ? East : d == 3 ? North : South;
            DrawOnWall(r, e, k, 2, 6, 4, 6);
        } else if (d == 0) {
            DrawEntryBox(r, e, Point3i(5, 0, 6), Point3i(6, 2, 4));
        } else {
            DrawEntryBox(r, e, Point3i(5, 14, 6), Point3i(6, 2, 4));
        }
    }

    // Bits 0-2: the facing (0 down, 1 up, 2 north, 3 south, 4 west, 5 east): the face tile there,
    // the back tile opposite.
    void Piston(RendererBase &r, Entry@ e, int data) {
        int front = FacingFace(data);
        int back = front == North ? South : front == South ? North : front == East ? West :
                   front == West ? East : front == Top ? Bottom : Top;
        for (int k = 0; k < 6; ++k) {
            Look@ look = k == front ? e.top : k == back ? e.bottom : e.side;
            DrawBoxFace(r, k, Point3i(0, 0, 0), Point3i(16, 16, 16), look);
        }
    }
}

void Init(RendererBase &r) {
    Table t(r);
    FlatRenderer flat(t);
    TorchRenderer torches(t);
    DoorRenderer doors(t);
    LiquidRenderer liquids(t);
    OtherRenderer others(t);
    for (int id = 1; id < Id::FirstModernId; ++id) {
        Entry@ e = t.Get(id, 0);
        if (e is null || e.shape == "-") continue;
        if (e.shape == "flat" || e.shape == "rail") AddRenderer(id, flat);
        else if (e.shape == "torch") AddRenderer(id, torches);
        else if (e.shape == "door") AddRenderer(id, doors);
        else if (e.shape == "liquid") {
            AddRenderer(id, liquids);
            AddLiquid(id, id == Id::Water || id == Id::StillWater ? 1 : 2, liquids);
            // The mesher draws each level as LiquidRenderer does, from the look of its top.
            for (int data = 0; data < 16; ++data) {
                Entry@ level = t.Get(id, data);
                if (level is null || level.top is null) continue;
                FullCube look;
                for (int k = North; k <= Top; ++k) look.SetFace(k, level.top.tex, level.top.uv, level.top.color);
                AddLiquidLook(id, data, 15, look);
            }
        }
        else if (e.shape == "other") AddRenderer(id, others);
    }
}

// Full blocks: one tile per kind of face, fronts by facing, logs by axis, tinted grass and leaves,
// huge mushrooms by their cap pattern. Faces against an opaque neighbour are left out, and so are
// faces between two blocks of the same see-through kind (glass against glass).
#include "Common.as"

class CubeRenderer : TableRenderer {
    CubeRenderer(Table@ t) { super(t); }

    void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
        Entry@ e = table.Get(b.ID, b.Data);
        if (e is null) return;
        if (b.ID == Id::Cactus) {  // cactus: sides a sixteenth inside the cell
            for (int k = 0; k < 4; ++k) DrawBoxFace(r, k, Point3i(1, 0, 1), Point3i(14, 16, 14), e.side);
            if (!table.IsOpaque(Neighbour(s, p, Top))) DrawBoxFace(r, Top, Point3i(0, 0, 0), Point3i(16, 16, 16), e.top);
            if (!table.IsOpaque(Neighbour(s, p, Bottom))) DrawBoxFace(r, Bottom, Point3i(0, 0, 0), Point3i(16, 16, 16), e.bottom);
            return;
        }
        bool seeThrough = !table.IsOpaque(b);
        for (int k = 0; k < 6; ++k) {
            Block n = Neighbour(s, p, k);
            if (table.IsOpaque(n)) continue;
            if (seeThrough && n.ID == b.ID) continue;
            DrawBoxFace(r, k, Point3i(0, 0, 0), Point3i(16, 16, 16), FaceLook(e, b, k, s, p));
        }
    }

    // Grass, drawn by Render, looks at the block above.
    Look@ FaceLook(Entry@ e, const Block &in b, int k, Schematic &s, const Point3i &in p) {
        if (b.ID == Id::Grass && k != Top && k != Bottom) {
            int above = s.GetBlock(p.X, p.Y + 1, p.Z).ID;
            return above == Id::SnowLayer || above == Id::SnowBlock ? table.TileLook(68) : e.side;
        }
        return FaceLook(e, b, k);
    }

    Look@ FaceLook(Entry@ e, const Block &in b, int k) {
        int id = b.ID;
        int data = b.Data;
        if (id == Id::Log || id == Id::Log2) return LogFace(e, data, k);
        if (id == Id::Grass) return k == Top ? e.TopTinted(GrassTint()) : k == Bottom ? e.bottom : e.side;
        if (id == Id::Leaves || id == Id::Leaves2) return e.SideTinted(LeafTint(id, data));
        if (id == Id::CraftingTable && (k == South || k == East)) return table.TileLook(59);
        if (id == Id::BrownMushroomBlock || id == Id::RedMushroomBlock) return MushroomFace(e, data, k);
        if (e.front !is null && k == FrontFace(id, data)) return e.front;
        if (k == Top) return e.top;
        if (k == Bottom) return e.bottom;
        return e.side;
    }

    int FrontFace(int id, int data) {
        if (id == Id::Pumpkin || id == Id::JackOLantern) {
            int d = data & 3;  // 0 south, 1 west, 2 north, 3 east
            return d == 0 ? South : d == 1 ? West : d == 2 ? North : East;
        }
        return FacingFace(data);
    }

    // Bits 2-3: 0 upright, 4 along x (ends east and west), 8 along z (ends north and south), 12 bark only.
    Look@ LogFace(Entry@ e, int data, int k) {
        int axis = data & 12;
        bool end;
        if (axis == 0) end = k == Top || k == Bottom;
        else if (axis == 4) end = k == East || k == West;
        else if (axis == 8) end = k == North || k == South;
        else end = false;
        return end ? e.top : e.side;
    }

    Colorb LeafTint(int id, int data) {
        if (id == Id::Leaves && (data & 3) == 1) return Colorb(97, 153, 97, 255);
        if (id == Id::Leaves && (data & 3) == 2) return Colorb(128, 167, 85, 255);
        return FoliageTint();
    }

    // Data 1-9: the cap covers the top and the sides named by the position (north-west to
    // south-east); 10 is a stem; 14 all cap; 15 all stem; otherwise pores.
    Look@ MushroomFace(Entry@ e, int data, int k) {
        if (data >= 10 || data == 0) return k == Top ? e.top : k == Bottom ? e.bottom : e.side;
        Look@ cap = e.top;
        Look@ pores = table.TileLook(142);
        if (k == Top) return cap;
        if (k == Bottom) return pores;
        int row = (data - 1) / 3;     // 0 north, 1 middle, 2 south
        int column = (data - 1) % 3;  // 0 west, 1 middle, 2 east
        if (k == North && row == 0) return cap;
        if (k == South && row == 2) return cap;
        if (k == West && column == 0) return cap;
        if (k == East && column == 2) return cap;
        return pores;
    }
}

void Init(RendererBase &r) {
    Table t(r);
    CubeRenderer renderer(t);
    // Every block whose faces depend only on its id and data value is declared as a cube and drawn
    // natively; grass (its sides follow the snow above it) and cactus (inset sides) stay scripts.
    // Declared too, for hiding their neighbours' faces, are the opaque cubes other modules draw.
    for (int id = 1; id < Id::FirstModernId; ++id) {
        Entry@ first = t.Get(id, 0);
        bool drawnHere = first !is null && first.shape == "cube";
        if (drawnHere && id == Id::Cactus) {
            AddRenderer(id, renderer);
            drawnHere = false;
        }
        for (int data = 0; data < 16; ++data) {
            Entry@ e = t.Get(id, data);
            bool opaque = t.opaque[id * 16 + data];
            if (e is null || !(drawnHere || opaque)) continue;
            Block b(id, data);
            FullCube c;
            for (int k = 0; k < 6; ++k) {
                Look@ look = renderer.FaceLook(e, b, k);
                if (look !is null) c.SetFace(k, look.tex, look.uv, look.color);
            }
            c.Opaque = opaque;
            c.CornerLight = id != Id::Grass;  // grass is lit evenly, as it always was
            AddCube(id, data, 15, c);
            if (id == Id::Grass) {  // under snow, snowy sides
                for (int k = North; k <= West; ++k) {
                    Look@ snowy = t.TileLook(68);
                    c.SetFace(k, snowy.tex, snowy.uv, snowy.color);
                }
                AddSnowyCube(id, data, 15, c);
            }
        }
    }
}

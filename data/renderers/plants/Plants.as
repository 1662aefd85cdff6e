// Plants: two crossed quads through the block seen from both sides (flowers, saplings, grass,
// cane, webs, fire); crops as four quads in a hash; two-block plants, whose upper half takes
// its kind from the block below it. Grass and ferns are tinted.
#include "../base/Common.as"

class CrossRenderer : TableRenderer {
    CrossRenderer(Table@ t) { super(t); }

    void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
        Entry@ e = table.Get(b.ID, b.Data);
        if (e is null) return;
        Look@ look = e.side;
        if (b.ID == Id::DoublePlant) {
            @look = DoublePlant(s, b, p);
        }
        if (look is null) return;
        if (b.ID == Id::TallGrass && b.Data != 0 || b.ID == Id::DoublePlant && IsGrassy(s, b, p)) {
            @look = look.Tinted(GrassTint());
        }
        if (IsCrop(b.ID)) {
            DrawPlane(r, 4, 0, 4, 16, look);
            DrawPlane(r, 12, 0, 12, 16, look);
            DrawPlane(r, 0, 4, 16, 4, look);
            DrawPlane(r, 0, 12, 16, 12, look);
            return;
        }
        DrawPlane(r, 1, 1, 15, 15, look);
        DrawPlane(r, 15, 1, 1, 15, look);
    }

    bool IsCrop(int id) { return id == Id::Wheat || id == Id::Carrots || id == Id::Potatoes || id == Id::NetherWart || id == Id::Beetroots || id == Id::PumpkinStem || id == Id::MelonStem; }

    // Lower halves carry the kind (data 0-5); an upper half (bit 8) looks at the block below.
    Look@ DoublePlant(Schematic &s, const Block &in b, const Point3i &in p) {
        if ((b.Data & 8) == 0) return table.Get(175, b.Data & 7).side;
        Block below = s.GetBlock(p.X, p.Y - 1, p.Z);
        int kind = below.ID == Id::DoublePlant ? int(below.Data & 7) : 2;
        Entry@ lower = table.Get(175, kind);
        return lower.upper !is null ? lower.upper : lower.top;
    }

    bool IsGrassy(Schematic &s, const Block &in b, const Point3i &in p) {
        int kind = b.Data & 7;
        if ((b.Data & 8) != 0) {
            Block below = s.GetBlock(p.X, p.Y - 1, p.Z);
            kind = int(below.Data & 7);
        }
        return kind == 2 || kind == 3;
    }
}

void Init(RendererBase &r) {
    Table t(r);
    CrossRenderer renderer(t);
    for (int id = 1; id < Id::FirstModernId; ++id) {
        Entry@ e = t.Get(id, 0);
        if (e !is null && e.shape == "cross" || id == Id::Fire) AddRenderer(id, renderer);
    }
}

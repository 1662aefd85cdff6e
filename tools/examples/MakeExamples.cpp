// Writes the sample schematics in examples/. Usage: make-examples OUTPUT_FOLDER
#include <cctype>
#include <cstdio>
#include <exception>
#include <string>

#include <map>
#include <vector>

#include "NBTBuilder.h"
#include "world/BlockStates.h"

namespace {

// Block ids of the classic game.
enum : uint8_t {
    kStone = 1,
    kGrass = 2,
    kCobble = 4,
    kPlanks = 5,
    kLog = 17,
    kGlass = 20,
    kDoor = 64,
    kChest = 54,
    kWallSign = 68,
    kTorch = 50,
    kSlab = 44,
    kWater = 9,
    kSand = 12,
    kLeaves = 18,
    kWool = 35,
    kStoneBricks = 98,
    kStoneBrickStairs = 109,
    kFence = 85,
    kLadder = 65,
    kGlassPane = 102,
    kFlower = 38,
    kTallGrass = 31,
    kDirt = 3,
    kWoodStairs = 53,
    kBricks = 45,
    kIronBars = 101,
    kLantern = 91,
    kRail = 66,
    kBookshelf = 47,
    kWorkbench = 58,
    kFurnace = 61,
    kBed = 26,
    kCarpet = 171,
    kWallBlock = 139
};

class Builder {
public:
    Builder(int16_t w, int16_t h, int16_t l) {
        layout.width = w, layout.height = h, layout.length = l;
        layout.blocks.assign(size_t(w) * h * l, 0);
        layout.data.assign(layout.blocks.size(), 0);
    }
    void Set(int x, int y, int z, uint8_t id, uint8_t data = 0) {
        const size_t i = (size_t(y) * layout.length + z) * layout.width + x;
        layout.blocks[i] = id;
        layout.data[i] = data;
    }
    void Fill(int x0, int y0, int z0, int x1, int y1, int z1, uint8_t id, uint8_t data = 0) {
        for (int y = y0; y <= y1; ++y)
            for (int z = z0; z <= z1; ++z)
                for (int x = x0; x <= x1; ++x)
                    Set(x, y, z, id, data);
    }
    SchematicLayout layout;
};

// A small cottage: grass plot, cobblestone floor, log corners, plank walls with windows and a door,
// a slab roof, a chest and a sign inside, torches on the walls.
SchematicLayout Cottage() {
    Builder b(9, 7, 9);
    b.Fill(0, 0, 0, 8, 0, 8, kGrass);
    b.Fill(1, 0, 1, 7, 0, 7, kCobble);
    b.Fill(1, 1, 1, 7, 3, 7, kPlanks);
    b.Fill(2, 1, 2, 6, 3, 6, 0);
    for (int x : {1, 7})
        for (int z : {1, 7})
            b.Fill(x, 1, z, x, 3, z, kLog);
    b.Set(4, 2, 1, kGlass), b.Set(4, 2, 7, kGlass), b.Set(1, 2, 4, kGlass), b.Set(7, 2, 4, kGlass);
    b.Set(4, 1, 1, kDoor, 1), b.Set(4, 2, 1, kDoor, 9);
    b.Fill(0, 4, 0, 8, 4, 8, kSlab, 2);
    b.Fill(2, 5, 2, 6, 5, 6, kSlab, 2);
    b.Fill(4, 6, 3, 4, 6, 5, kStone);
    b.Set(6, 1, 6, kChest, 2);
    b.Set(2, 2, 6, kWallSign, 2);
    b.Set(2, 3, 2, kTorch, 5), b.Set(6, 3, 2, kTorch, 5);
    b.layout.tileEntities = {{6, 1, 6, "Chest"}, {2, 2, 6, "Sign"}};
    return b.layout;
}

// A square castle: a moat, stone-brick curtain walls with battlements and a walkway, four round-ish
// corner towers with stair roofs, a gatehouse with iron bars over a bridge, a keep with windows.
SchematicLayout Castle() {
    const int n = 31;
    Builder b(n, 20, n);
    b.Fill(0, 0, 0, n - 1, 0, n - 1, kGrass);
    b.Fill(1, 0, 1, n - 2, 0, n - 2, kWater);
    b.Fill(3, 0, 3, n - 4, 0, n - 4, kGrass);
    // Curtain walls.
    for (int i = 3; i <= n - 4; ++i) {
        for (int y = 1; y <= 6; ++y) {
            b.Set(i, y, 3, kStoneBricks), b.Set(i, y, n - 4, kStoneBricks);
            b.Set(3, y, i, kStoneBricks), b.Set(n - 4, y, i, kStoneBricks);
        }
        if (i % 2 == 0) {
            b.Set(i, 7, 3, kStoneBricks), b.Set(i, 7, n - 4, kStoneBricks);
            b.Set(3, 7, i, kStoneBricks), b.Set(n - 4, 7, i, kStoneBricks);
        }
    }
    // Corner towers, 5 x 5, with a stair roof.
    for (int cx : {3, n - 4})
        for (int cz : {3, n - 4}) {
            b.Fill(cx - 2, 1, cz - 2, cx + 2, 10, cz + 2, kCobble);
            b.Fill(cx - 1, 1, cz - 1, cx + 1, 10, cz + 1, 0);
            b.Set(cx - 2, 1, cz - 2, 0), b.Set(cx + 2, 1, cz + 2, 0);
            for (int y = 3; y <= 9; y += 3)
                b.Set(cx, y, cz - 2, kGlassPane), b.Set(cx, y, cz + 2, kGlassPane),
                    b.Set(cx - 2, y, cz, kGlassPane), b.Set(cx + 2, y, cz, kGlassPane);
            for (int i = -2; i <= 2; ++i) {
                b.Set(cx + i, 11, cz - 2, kStoneBrickStairs, 2),
                    b.Set(cx + i, 11, cz + 2, kStoneBrickStairs, 3);
                b.Set(cx - 2, 11, cz + i, kStoneBrickStairs, 0),
                    b.Set(cx + 2, 11, cz + i, kStoneBrickStairs, 1);
            }
            b.Fill(cx - 1, 11, cz - 1, cx + 1, 11, cz + 1, kStoneBricks);
            b.Set(cx, 12, cz, kLantern);
        }
    // Gatehouse on the south wall, a bridge over the moat.
    const int g = n / 2;
    b.Fill(g - 2, 1, n - 5, g + 2, 9, n - 3, kStoneBricks);
    b.Fill(g - 1, 1, n - 5, g + 1, 4, n - 3, 0);
    b.Fill(g - 1, 1, n - 3, g + 1, 4, n - 3, kIronBars);
    b.Fill(g - 1, 0, n - 3, g + 1, 0, n - 1, kPlanks);
    b.Set(g - 2, 5, n - 2, kTorch, 4), b.Set(g + 2, 5, n - 2, kTorch, 4);
    // The keep.
    b.Fill(g - 4, 1, g - 4, g + 4, 14, g + 4, kStoneBricks);
    b.Fill(g - 3, 1, g - 3, g + 3, 13, g + 3, 0);
    for (int y = 1; y <= 13; y += 4)
        b.Fill(g - 3, y, g - 3, g + 3, y, g + 3, kPlanks);
    for (int y = 3; y <= 11; y += 4)
        for (int i = -2; i <= 2; i += 2)
            b.Set(g + i, y, g - 4, kGlass), b.Set(g + i, y, g + 4, kGlass), b.Set(g - 4, y, g + i, kGlass),
                b.Set(g + 4, y, g + i, kGlass);
    for (int i = -4; i <= 4; i += 2)
        b.Set(g + i, 15, g - 4, kStoneBricks), b.Set(g + i, 15, g + 4, kStoneBricks),
            b.Set(g - 4, 15, g + i, kStoneBricks), b.Set(g + 4, 15, g + i, kStoneBricks);
    b.Set(g, 2, g + 3, kDoor, 3), b.Set(g, 3, g + 3, kDoor, 11);
    b.Set(g - 2, 2, g - 2, kChest, 3), b.Set(g + 2, 2, g - 2, kFurnace, 3), b.Set(g, 2, g - 2, kWorkbench);
    b.Set(g - 2, 6, g - 2, kBookshelf), b.Set(g - 1, 6, g - 2, kBookshelf), b.Set(g + 2, 6, g + 2, kBed, 0);
    // A courtyard tree and flowers.
    b.Fill(7, 1, 7, 7, 4, 7, kLog);
    b.Fill(5, 4, 5, 9, 5, 9, kLeaves);
    b.Fill(6, 6, 6, 8, 6, 8, kLeaves);
    for (int i = 0; i < 6; ++i)
        b.Set(8 + i, 1, 22, i % 2 ? kFlower : kTallGrass, i % 2 ? 0 : 1);
    b.layout.tileEntities = {{g - 2, 2, g - 2, "Chest"}, {g + 2, 2, g - 2, "Furnace"}};
    return b.layout;
}

// A lighthouse: 5 x 5 and 40 high, white and red bands of wool, a ladder inside, a glass lantern
// room with a glowing top, on a rock in the water.
SchematicLayout Lighthouse() {
    Builder b(9, 46, 9);
    b.Fill(0, 0, 0, 8, 0, 8, kWater);
    b.Fill(1, 0, 1, 7, 2, 7, kStone);
    b.Fill(0, 1, 3, 0, 1, 5, kSand);
    for (int y = 3; y < 38; ++y) {
        const uint8_t colour = (y / 5) % 2 ? 14 : 0;
        b.Fill(2, y, 2, 6, y, 6, kWool, colour);
        b.Fill(3, y, 3, 5, y, 5, 0);
        b.Set(4, y, 5, kLadder, 2);
        if (y % 7 == 0)
            b.Set(4, y, 2, kGlassPane);
    }
    b.Fill(1, 38, 1, 7, 38, 7, kStoneBricks);
    for (int i = 1; i <= 7; ++i)
        b.Set(i, 39, 1, kFence), b.Set(i, 39, 7, kFence), b.Set(1, 39, i, kFence), b.Set(7, 39, i, kFence);
    b.Fill(3, 39, 3, 5, 42, 5, kGlass);
    b.Set(4, 40, 4, kLantern);
    b.Fill(2, 43, 2, 6, 43, 6, kSlab, 4);
    b.Fill(3, 44, 3, 5, 44, 5, kBricks);
    b.Set(4, 45, 4, kSlab, 4);
    b.Set(4, 3, 2, kDoor, 1), b.Set(4, 4, 2, kDoor, 9);
    return b.layout;
}

// Pixel art laid flat: a 24 x 24 heart-and-smile picture in wool on a black frame, one layer high.
SchematicLayout PixelArt() {
    static const char* const rows[] = {
        "........................", "..RRRR..........RRRR....", ".RRRRRR........RRRRRR...",
        "RRRRRRRR......RRRRRRRR..", "RRRWWRRRR....RRRRWWRRR..", "RRRWWRRRRR..RRRRRWWRRR..",
        "RRRRRRRRRRRRRRRRRRRRRR..", ".RRRRRRRRRRRRRRRRRRRRR..", "..RRRRRRRRRRRRRRRRRRR...",
        "...RRRRRRRRRRRRRRRRR....", "....RRRRRRRRRRRRRRR.....", ".....RRRRRRRRRRRRR......",
        "......RRRRRRRRRRR.......", ".......RRRRRRRRR........", "........RRRRRRR.........",
        ".........RRRRR..........", "..........RRR...........", "...........R............",
        "........................", "...YYYYYYYYYYYYYYYYY....", "...YBBYYYYYYYYYYYBBY....",
        "...YYYYYYYYYYYYYYYYY....", "....YYYGGGGGGGGGYYY.....", "........................"};
    Builder b(26, 1, 26);
    b.Fill(0, 0, 0, 25, 0, 25, kWool, 15);
    for (int z = 0; z < 24; ++z)
        for (int x = 0; x < 24; ++x) {
            const char c = rows[z][x];
            const uint8_t colour = c == 'R'   ? 14
                                   : c == 'W' ? 0
                                   : c == 'Y' ? 4
                                   : c == 'B' ? 11
                                   : c == 'G' ? 5
                                              : 3;
            b.Set(x + 1, 0, z + 1, kWool, colour);
        }
    return b.layout;
}

// A tiny scene for the golden-image test: a grass and stone step, a plank slab, stairs, a glass
// block, a torch, a flower and a fence post.
SchematicLayout Tiny() {
    Builder b(4, 3, 4);
    b.Fill(0, 0, 0, 3, 0, 3, kGrass);
    b.Fill(0, 1, 0, 1, 1, 1, kStone);
    b.Set(2, 1, 0, kWoodStairs, 1);
    b.Set(0, 2, 0, kSlab, 2);
    b.Set(3, 1, 3, kGlass);
    b.Set(1, 1, 3, kFlower);
    b.Set(3, 1, 1, kFence);
    b.Set(0, 2, 1, kTorch, 5);
    return b.layout;
}

void Write(const std::string& path, const SchematicLayout& layout) {
    WriteFile(path, Compress(BuildSchematicNBT(layout), Compression::Gzip, 9));
}

// The same builds in the formats that name block states: each classic id and data value as the
// state the block table gives for it.
size_t CellIndex(const SchematicLayout& l, int x, int y, int z) {
    return (size_t(y) * l.length + z) * l.width + x;
}

std::string StateOf(const SchematicLayout& l, size_t cell) {
    const std::string state = BlockStates::Game().StateOf(l.blocks[cell], l.data[cell]);
    return state.empty() ? "minecraft:air" : state;
}

// "Chest" as the game names block entities today: "minecraft:chest".
std::string ModernId(const std::string& id) {
    std::string lower = id;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return "minecraft:" + lower;
}

// Palette indices by state, in first-use order.
struct Palette {
    std::vector<std::string> states;
    std::map<std::string, int> index;
    int Of(const std::string& state) {
        auto [it, added] = index.emplace(state, static_cast<int>(states.size()));
        if (added) {
            states.push_back(state);
        }
        return it->second;
    }
};

void PaletteEntry(NBTBuilder& nbt, const std::string& state) {
    std::string name;
    BlockProperties properties;
    BlockStates::ParseState(state, name, properties);
    nbt.String("Name", name);
    if (!properties.empty()) {
        nbt.Compound("Properties");
        for (const auto& [key, value] : properties) {
            nbt.String(key, value);
        }
        nbt.End();
    }
    nbt.End();
}

// Sponge version 3: the fields inside "Schematic", blocks as varints of palette indices.
std::vector<uint8_t> SpongeNBT(const SchematicLayout& l) {
    Palette palette;
    palette.Of("minecraft:air");
    std::vector<uint8_t> data;
    for (size_t cell = 0; cell < l.blocks.size(); ++cell) {
        for (int v = palette.Of(StateOf(l, cell));; v >>= 7) {
            data.push_back(static_cast<uint8_t>((v & 0x7f) | (v >= 0x80 ? 0x80 : 0)));
            if (v < 0x80) {
                break;
            }
        }
    }
    NBTBuilder nbt;
    nbt.Compound("").Compound("Schematic").Int("Version", 3).Int("DataVersion", 4189);
    nbt.Short("Width", l.width).Short("Height", l.height).Short("Length", l.length);
    nbt.Compound("Blocks").Compound("Palette");
    for (size_t i = 0; i < palette.states.size(); ++i) {
        nbt.Int(palette.states[i], static_cast<int32_t>(i));
    }
    nbt.End().ByteArray("Data", data);
    nbt.List("BlockEntities", 10, static_cast<int32_t>(l.tileEntities.size()));
    for (const TileEntityLayout& t : l.tileEntities) {
        nbt.IntArray("Pos", {t.x, t.y, t.z}).String("Id", ModernId(t.id)).End();
    }
    return nbt.End().End().End().Bytes();
}

// A litematic of two regions: the lower half of the build, and the upper half given from its far
// corner with negative sizes, as Litematica writes a box selected the other way round.
std::vector<uint8_t> LitematicNBT(const SchematicLayout& l) {
    NBTBuilder nbt;
    nbt.Compound("").Int("Version", 6).Int("MinecraftDataVersion", 4189);
    nbt.Compound("Metadata").String("Name", "Cubiscope example").End();
    nbt.Compound("Regions");
    const int split = l.height / 2;
    for (int part = 0; part < 2; ++part) {
        const int y0 = part == 0 ? 0 : split, y1 = part == 0 ? split : l.height;
        Palette palette;
        palette.Of("minecraft:air");
        std::vector<int> cells;
        for (int y = y0; y < y1; ++y) {
            for (int z = 0; z < l.length; ++z) {
                for (int x = 0; x < l.width; ++x) {
                    cells.push_back(palette.Of(StateOf(l, CellIndex(l, x, y, z))));
                }
            }
        }
        int bits = 2;
        while ((size_t{1} << bits) < palette.states.size()) {
            ++bits;
        }
        std::vector<uint64_t> longs((cells.size() * bits + 63) / 64, 0);
        for (size_t i = 0; i < cells.size(); ++i) {
            const size_t bit = i * bits;
            longs[bit / 64] |= uint64_t(cells[i]) << (bit % 64);
            if (bit % 64 + bits > 64) {
                longs[bit / 64 + 1] |= uint64_t(cells[i]) >> (64 - bit % 64);
            }
        }
        const bool reversed = part == 1;
        nbt.Compound(part == 0 ? "lower" : "upper");
        nbt.Compound("Position")
            .Int("x", reversed ? l.width - 1 : 0)
            .Int("y", reversed ? y1 - 1 : y0)
            .Int("z", reversed ? l.length - 1 : 0)
            .End();
        const int sign = reversed ? -1 : 1;
        nbt.Compound("Size")
            .Int("x", sign * l.width)
            .Int("y", sign * (y1 - y0))
            .Int("z", sign * l.length)
            .End();
        nbt.List("BlockStatePalette", 10, static_cast<int32_t>(palette.states.size()));
        for (const std::string& state : palette.states) {
            PaletteEntry(nbt, state);
        }
        nbt.LongArray("BlockStates", std::vector<int64_t>(longs.begin(), longs.end()));
        int32_t entities = 0;
        for (const TileEntityLayout& t : l.tileEntities) {
            entities += t.y >= y0 && t.y < y1 ? 1 : 0;
        }
        nbt.List("TileEntities", 10, entities);
        for (const TileEntityLayout& t : l.tileEntities) {
            if (t.y >= y0 && t.y < y1) {
                nbt.Int("x", t.x).Int("y", t.y - y0).Int("z", t.z).String("id", ModernId(t.id)).End();
            }
        }
        nbt.End();
    }
    return nbt.End().End().Bytes();
}

// A structure file: only the cells that hold a block are listed.
std::vector<uint8_t> StructureNBT(const SchematicLayout& l) {
    Palette palette;
    struct Listed {
        int x, y, z, state;
        const TileEntityLayout* entity;
    };
    std::vector<Listed> blocks;
    for (int y = 0; y < l.height; ++y) {
        for (int z = 0; z < l.length; ++z) {
            for (int x = 0; x < l.width; ++x) {
                const size_t cell = CellIndex(l, x, y, z);
                if (l.blocks[cell] == 0) {
                    continue;
                }
                const TileEntityLayout* entity = nullptr;
                for (const TileEntityLayout& t : l.tileEntities) {
                    entity = t.x == x && t.y == y && t.z == z ? &t : entity;
                }
                blocks.push_back({x, y, z, palette.Of(StateOf(l, cell)), entity});
            }
        }
    }
    NBTBuilder nbt;
    nbt.Compound("").Int("DataVersion", 4189);
    nbt.List("size", 3, 3).I32(l.width).I32(l.height).I32(l.length);
    nbt.List("palette", 10, static_cast<int32_t>(palette.states.size()));
    for (const std::string& state : palette.states) {
        PaletteEntry(nbt, state);
    }
    nbt.List("blocks", 10, static_cast<int32_t>(blocks.size()));
    for (const Listed& b : blocks) {
        nbt.Int("state", b.state).List("pos", 3, 3).I32(b.x).I32(b.y).I32(b.z);
        if (b.entity != nullptr) {
            nbt.Compound("nbt").String("id", ModernId(b.entity->id)).End();
        }
        nbt.End();
    }
    nbt.List("entities", 10, 0);
    return nbt.End().Bytes();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-examples OUTPUT_FOLDER\n");
        return 2;
    }
    try {
        const std::string folder = argv[1];
        Write(folder + "/cottage.schematic", Cottage());
        Write(folder + "/castle.schematic", Castle());
        Write(folder + "/lighthouse.schematic", Lighthouse());
        Write(folder + "/pixel-art.schematic", PixelArt());
        Write(folder + "/tiny.schematic", Tiny());
        WriteFile(folder + "/lighthouse.schem", Compress(SpongeNBT(Lighthouse()), Compression::Gzip, 9));
        WriteFile(folder + "/castle.litematic", Compress(LitematicNBT(Castle()), Compression::Gzip, 9));
        WriteFile(folder + "/cottage.nbt", Compress(StructureNBT(Cottage()), Compression::Gzip, 9));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-examples: %s\n", error.what());
        return 1;
    }
    return 0;
}

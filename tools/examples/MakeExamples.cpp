// Writes the sample schematics in examples/. Usage: make-examples OUTPUT_FOLDER
#include <cctype>
#include <cstdio>
#include <exception>
#include <string>

#include <map>
#include <vector>

#include "FormatWriters.h"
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
    kWallBlock = 139,
    kIce = 79,
    kStainedGlass = 95,
    kCobweb = 30,
    kFlowerPot = 140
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
    // The chest holds bread, torches and a shulker box of cobblestone.
    NBTBuilder items;
    items.List("Items", 10, 3);
    items.Byte("Slot", 0).String("id", "minecraft:bread").Byte("Count", 12).Short("Damage", 0).End();
    items.Byte("Slot", 1).String("id", "minecraft:torch").Byte("Count", 16).Short("Damage", 0).End();
    items.Byte("Slot", 2).String("id", "minecraft:shulker_box").Byte("Count", 1).Short("Damage", 0);
    items.Compound("tag").Compound("BlockEntityTag").List("Items", 10, 2);
    for (uint8_t slot = 0; slot < 2; ++slot) {
        items.Byte("Slot", slot)
            .String("id", "minecraft:cobblestone")
            .Byte("Count", 64)
            .Short("Damage", 0)
            .End();
    }
    items.End().End().End();
    b.layout.tileEntities = {{6, 1, 6, "Chest", items.Bytes()}, {2, 2, 6, "Sign"}};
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

// A close-up scene of what is see-through or small: a pool of water in a stone rim, ice, red and
// blue stained glass, a cobweb, an empty flower pot, a chest and a torch on the rim.
SchematicLayout Looks() {
    Builder b(7, 3, 5);
    b.Fill(0, 0, 0, 6, 0, 4, kStone);
    b.Fill(3, 1, 0, 6, 1, 4, kStone);
    b.Fill(4, 1, 1, 5, 1, 3, kWater);
    b.Set(0, 1, 1, kIce);
    b.Set(1, 1, 1, kStainedGlass, 14);
    b.Set(2, 1, 1, kStainedGlass, 11);
    b.Set(0, 1, 3, kCobweb);
    b.Set(1, 1, 3, kFlowerPot);
    b.Set(2, 1, 3, kChest, 2);
    b.Set(6, 2, 4, kTorch, 5);
    return b.layout;
}

// Every block the game added after the classic numbering, in its first state, two cells apart in
// rows on a floor of smooth stone: a gallery to look them over.
std::vector<uint8_t> Gallery() {
    std::vector<std::string> blocks;
    for (int32_t id = BlockStates::kFirstLaterId;; ++id) {
        const std::string state = BlockStates::Game().StateOf(id, 0);
        if (state.empty()) {
            break;
        }
        blocks.push_back(state);
    }
    const int columns = 26;
    const int rows = (static_cast<int>(blocks.size()) + columns - 1) / columns;
    const int width = 2 * columns + 1, height = 3, length = 2 * rows + 1;
    std::vector<std::string> cells(static_cast<size_t>(width * height * length), "minecraft:air");
    for (int i = 0; i < width * length; ++i) {
        cells[static_cast<size_t>(i)] = "minecraft:smooth_stone";
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        const int x = 1 + 2 * (static_cast<int>(i) % columns), z = 1 + 2 * (static_cast<int>(i) / columns);
        cells[static_cast<size_t>((1 * length + z) * width + x)] = blocks[i];
    }
    return SpongeStatesNBT(static_cast<int16_t>(width), static_cast<int16_t>(height),
                           static_cast<int16_t>(length), cells);
}

void Write(const std::string& path, const SchematicLayout& layout) {
    WriteFile(path, Compress(BuildSchematicNBT(layout), Compression::Gzip, 9));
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
        Write(folder + "/looks.schematic", Looks());
        WriteFile(folder + "/lighthouse.schem", Compress(SpongeNBT(Lighthouse()), Compression::Gzip, 9));
        WriteFile(folder + "/castle.litematic", Compress(LitematicNBT(Castle()), Compression::Gzip, 9));
        WriteFile(folder + "/cottage.nbt", Compress(StructureNBT(Cottage()), Compression::Gzip, 9));
        WriteFile(folder + "/gallery.schem", Compress(Gallery(), Compression::Gzip, 9));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-examples: %s\n", error.what());
        return 1;
    }
    return 0;
}

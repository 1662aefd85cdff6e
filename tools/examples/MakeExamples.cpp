// Writes the sample schematics in examples/. Usage: make-examples OUTPUT_FOLDER
#include <cstdio>
#include <exception>
#include <string>

#include "NBTBuilder.h"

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
    kSlab = 44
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-examples OUTPUT_FOLDER\n");
        return 2;
    }
    try {
        const std::string folder = argv[1];
        WriteFile(folder + "/cottage.schematic",
                  Compress(BuildSchematicNBT(Cottage()), Compression::Gzip, 9));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-examples: %s\n", error.what());
        return 1;
    }
    return 0;
}

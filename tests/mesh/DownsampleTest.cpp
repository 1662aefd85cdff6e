#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mesh/CubeTable.h"
#include "mesh/Downsample.h"
#include "world/Schematic.h"
#include "world/SchematicReaders.h"

namespace {

// Ids of the cases: 1 and 3 cubes, 8 water (a fluid: volume, though no cube), 37 a flower and 85
// a fence (no volume).
CubeTable Cubes() {
    CubeTable table;
    CubeShape cube;
    cube.SetFace(0, nullptr, {0, 0}, Colorb_White);
    cube.Opaque = true;
    table.Declare(1, 0, 0, cube);
    table.Declare(3, 0, 0, cube);
    return table;
}

// A 2 x 2 x 2 model: the upper four, then the lower four, each in x, then z order; an id with a
// data value as id * 16 + data.
Schematic Cell(const int (&cells)[8]) {
    ModelCells model;
    model.width = model.height = model.length = 2;
    model.format = "test";
    model.low.resize(8);
    model.data.resize(8);
    for (int k = 0; k < 8; ++k) {
        const int layer = k / 4, dz = k % 4 / 2, dx = k % 2;
        const size_t i = static_cast<size_t>(((1 - layer) * 2 + dz) * 2 + dx);
        model.low[i] = static_cast<uint8_t>(cells[k] / 16);
        model.data[i] = static_cast<uint8_t>(cells[k] % 16);
    }
    return Schematic(std::move(model));
}

TEST(Downsample, ACoarseCellTakesTheBlockSeenOfItsEightFromOutside) {
    const CubeTable cubes = Cubes();
    const struct {
        const char* name;
        int cells[8];
        int expected;  // id * 16 + data
    } cases[] = {
        {"all air", {0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"one block anywhere makes the cell solid", {0, 0, 0, 0, 0, 0, 0, 48}, 48},
        {"the upper layer wins over the lower", {0, 0, 16, 0, 48, 48, 48, 48}, 16},
        {"the most common of a layer", {16, 48, 48, 0, 16, 16, 16, 16}, 48},
        {"data values are told apart", {17, 17, 16, 0, 0, 0, 0, 0}, 17},
        {"a tie goes to the first", {48, 16, 16, 48, 0, 0, 0, 0}, 48},
        {"a flower on the ground shows the ground", {37 * 16, 0, 0, 0, 48, 48, 48, 48}, 48},
        {"a fence over a cube below: the cube", {85 * 16, 85 * 16, 85 * 16, 85 * 16, 16, 0, 0, 0}, 16},
        {"only plants: the upper plant", {0, 37 * 16, 0, 0, 85 * 16, 85 * 16, 0, 0}, 37 * 16},
        {"water is volume: a lake's surface stays", {128, 128, 128, 128, 48, 48, 48, 48}, 128},
        {"water under a flower", {37 * 16, 0, 0, 0, 128, 128, 0, 0}, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Schematic fine = Cell(c.cells);
        const std::unique_ptr<Schematic> coarse = Downsample(fine, &cubes);
        ASSERT_NE(coarse, nullptr);
        ASSERT_EQ(coarse->Width, 1);
        ASSERT_EQ(coarse->Height, 1);
        ASSERT_EQ(coarse->Length, 1);
        const Block& block = coarse->GetBlock(0, 0, 0);
        EXPECT_EQ(block.ID * 16 + block.Data, c.expected);
    }
}

TEST(Downsample, OddSizesRoundUpAndHighIdsAndCancellingAreKept) {
    // 3 x 5 x 1 with a block of id 300 in the far corner cell: the coarse model is 2 x 3 x 1.
    ModelCells model;
    model.width = 3, model.height = 5, model.length = 1;
    model.low.assign(15, 0);
    model.high.assign(15, 0);
    model.data.assign(15, 0);
    const size_t corner = (4 * 1 + 0) * 3 + 2;
    model.low[corner] = 300 & 0xff;
    model.high[corner] = 300 >> 8;
    model.data[corner] = 2;
    const Schematic fine(std::move(model));
    const std::unique_ptr<Schematic> coarse = Downsample(fine, nullptr);
    ASSERT_NE(coarse, nullptr);
    EXPECT_EQ(coarse->Width, 2);
    EXPECT_EQ(coarse->Height, 3);
    EXPECT_EQ(coarse->Length, 1);
    EXPECT_EQ(coarse->CountBlocks(), 1);
    EXPECT_EQ(coarse->GetBlock(1, 2, 0).ID, 300);
    EXPECT_EQ(coarse->GetBlock(1, 2, 0).Data, 2);

    const std::atomic<bool> cancelled{true};
    EXPECT_EQ(Downsample(fine, nullptr, &cancelled), nullptr);
}

}  // namespace

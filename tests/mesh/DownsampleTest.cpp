#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mesh/CubeTable.h"
#include "mesh/Downsample.h"
#include "world/Schematic.h"
#include "world/SchematicReaders.h"
#include "world/SideBySide.h"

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

// A model large enough to be downsampled in parts side by side (four layers of sections, a
// million cells) comes out as it does in one part, cell for cell: random cubes, water, plants and
// air, with uniform sections of stone at the bottom.
TEST(Downsample, PartsSideBySideMakeTheSameModelAsOne) {
    const CubeTable cubes = Cubes();
    constexpr int kWidth = 128, kHeight = 64, kLength = 128;
    ModelCells model;
    model.width = kWidth, model.height = kHeight, model.length = kLength;
    model.format = "test";
    const size_t count = size_t{kWidth} * kHeight * kLength;
    model.low.resize(count);
    model.data.resize(count);
    std::mt19937 random(5);
    const uint8_t ids[] = {0, 0, 1, 3, 8, 37, 85};
    for (size_t i = 0; i < count; ++i) {
        const size_t y = i / (size_t{kWidth} * kLength);
        model.low[i] = y < 16 ? 1 : ids[random() % std::size(ids)];
        model.data[i] = model.low[i] == 1 ? static_cast<uint8_t>(random() % 2) : 0;
    }
    const Schematic fine(std::move(model));
    std::unique_ptr<Schematic> coarse[2];
    for (const int threads : {1, 4}) {
        SetLoadThreads(threads);
        EXPECT_EQ(PartsFor(static_cast<int64_t>(count), kHeight / 16), threads);
        coarse[threads == 1 ? 0 : 1] = Downsample(fine, &cubes);
    }
    SetLoadThreads(0);
    ASSERT_NE(coarse[0], nullptr);
    ASSERT_NE(coarse[1], nullptr);
    EXPECT_GT(coarse[0]->CountBlocks(), 0);
    EXPECT_EQ(coarse[0]->CountBlocks(), coarse[1]->CountBlocks());
    size_t differing = 0;
    for (int y = 0; y < kHeight / 2; ++y) {
        for (int z = 0; z < kLength / 2; ++z) {
            for (int x = 0; x < kWidth / 2; ++x) {
                const Block& a = coarse[0]->GetBlock(x, y, z);
                const Block& b = coarse[1]->GetBlock(x, y, z);
                differing += a.ID != b.ID || a.Data != b.Data ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(differing, 0u);
}

}  // namespace

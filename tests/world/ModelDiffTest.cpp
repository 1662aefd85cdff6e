/*
 * Compares small hand-built models and checks the result at two levels: how many cells were added,
 * removed, changed or left alone, and which materials have a different total. One fixed model is
 * the old side of each comparison, and a table of cases supplies the new side, its offset and the
 * expected numbers.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "world/ModelDiff.h"
#include "world/Schematic.h"
#include "world/SchematicReaders.h"

namespace {

struct Cell {
    int x, y, z, id, data;
};

// A model of w x h x l cells holding `cells`, air elsewhere.
std::unique_ptr<Schematic> Model(int w, int h, int l, const std::vector<Cell>& cells) {
    ModelCells model;
    model.width = w;
    model.height = h;
    model.length = l;
    model.format = "classic";
    // Widening the first factor makes the whole product size_t instead of int.
    const size_t volume = size_t(w) * h * l;
    model.low.assign(volume, 0);
    model.data.assign(volume, 0);
    for (const Cell& c : cells) {
        // x runs fastest, then z, then y: in a 3 x 2 x 2 model, cell (1, 1, 1) is (1 * 2 + 1) * 3
        // + 1 = 10.
        const size_t i = (size_t(c.y) * l + c.z) * w + c.x;
        model.low[i] = uint8_t(c.id);
        model.data[i] = uint8_t(c.data);
    }
    return std::make_unique<Schematic>(std::move(model));
}

TEST(ModelDiff, CountsCellsAndTheBlocksWhoseNumbersChange) {
    // Stone 1, dirt 3, oak stairs 53 (data: facing), glass 20.
    const auto base = [] { return Model(3, 2, 2, {{0, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {2, 0, 0, 53, 0}}); };
    struct Case {
        const char* name;
        std::unique_ptr<Schematic> after;
        std::array<int, 3> offset;
        int64_t added, removed, changed, unchanged;
        // Lists the names whose totals differ, in name order. Totals ignore position, so the
        // shifted model has changed cells but no rows here.
        std::vector<MaterialChange> materials;
    } cases[] = {
        {"the same", base(), {0, 0, 0}, 0, 0, 0, 3, {}},
        {"a block added, one removed, one changed",
         Model(3, 2, 2, {{0, 0, 0, 3, 0}, {2, 0, 0, 53, 0}, {1, 1, 1, 20, 0}}),
         {0, 0, 0},
         1,
         1,
         1,
         1,
         {{"minecraft:dirt", 0, 1}, {"minecraft:glass", 0, 1}, {"minecraft:stone", 2, 0}}},
        {"another state of the same block: changed, the same material",
         Model(3, 2, 2, {{0, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {2, 0, 0, 53, 1}}),
         {0, 0, 0},
         0,
         0,
         1,
         2,
         {}},
        {"moved one cell along x: only the overlap matches",
         Model(3, 2, 2, {{0, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {2, 0, 0, 53, 0}}),
         {1, 0, 0},
         1,
         1,
         1,
         1,
         {}},
        {"a larger new version: outside the old one is added",
         Model(4, 3, 2, {{0, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {2, 0, 0, 53, 0}, {3, 2, 1, 1, 0}}),
         {0, 0, 0},
         1,
         0,
         0,
         3,
         {{"minecraft:stone", 2, 3}}},
        {"a negative offset",
         Model(1, 1, 1, {{0, 0, 0, 1, 0}}),
         {-1, 0, 0},
         1,
         3,
         0,
         0,
         {{"minecraft:oak_stairs", 1, 0}, {"minecraft:stone", 2, 1}}},
    };
    const auto before = base();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The offset places the new model in the old one's coordinates. Shifted by 1 along x, the
        // new cells lie at x = 1 to 3: x = 0 is removed, 1 is still stone, 2 turns from stairs to
        // stone and 3 is added.
        const ModelDiff diff = DiffModels(*before, *c.after, c.offset);
        EXPECT_EQ(diff.added, c.added);
        EXPECT_EQ(diff.removed, c.removed);
        EXPECT_EQ(diff.changed, c.changed);
        EXPECT_EQ(diff.unchanged, c.unchanged);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the
        // expected size.
        ASSERT_EQ(diff.materials.size(), c.materials.size());
        for (size_t i = 0; i < c.materials.size(); ++i) {
            EXPECT_EQ(diff.materials[i].name, c.materials[i].name);
            EXPECT_EQ(diff.materials[i].before, c.materials[i].before) << c.materials[i].name;
            EXPECT_EQ(diff.materials[i].after, c.materials[i].after) << c.materials[i].name;
        }
    }
}

}  // namespace

/*
 * Diffs small models built in memory and compares the cell counts and the list of materials with
 * expected tables. Models come by two routes: one fills arrays of classic block numbers directly,
 * the other writes a structure file as NBT and loads it, which gives stored states with named
 * properties. The first table checks counting, offsets and differing sizes; the second checks
 * which differences between two states count as a change, and pairs the two routes once to show
 * that they meet.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "WorldTestSupport.h"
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
    // Widened before multiplying, so the product is computed in size_t rather than int.
    const size_t volume = size_t(w) * h * l;
    model.low.assign(volume, 0);
    model.data.assign(volume, 0);
    for (const Cell& c : cells) {
        // Cells run along x, then z, then y. In a 3 x 2 x 2 model the cell (1, 1, 1) gets index (1
        // x 2 + 1) x 3 + 1 = 10. Coordinates must lie inside the model, as nothing checks them
        // here; a cell listed twice keeps its last value.
        const size_t i = (size_t(c.y) * l + c.z) * w + c.x;
        model.low[i] = uint8_t(c.id);
        model.data[i] = uint8_t(c.data);
    }
    return std::make_unique<Schematic>(std::move(model));
}

TEST(ModelDiff, CountsCellsAndTheBlocksWhoseNumbersChange) {
    // Stone 1, dirt 3, oak stairs 53 (data: facing), glass 20.
    const auto base = [] { return Model(3, 2, 2, {{0, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {2, 0, 0, 53, 0}}); };
    // The offset moves the new model over the old one. With {1, 0, 0} its cells 0, 1, 2 fall on 1,
    // 2, 3: old cell 0 is removed, 1 is stone on both sides, 2 turns from stairs to stone and 3 is
    // added. `materials` holds the names whose totals differ, in alphabetical order; that case has
    // none, as both models hold two stones and one stair.
    struct Case {
        const char* name;
        std::unique_ptr<Schematic> after;
        std::array<int, 3> offset;
        int64_t added, removed, changed, unchanged;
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
        const ModelDiff diff = DiffModels(*before, *c.after, c.offset);
        EXPECT_EQ(diff.added, c.added);
        EXPECT_EQ(diff.removed, c.removed);
        EXPECT_EQ(diff.changed, c.changed);
        EXPECT_EQ(diff.unchanged, c.unchanged);
        // Stops the test on a size mismatch, since the loop below indexes both lists.
        ASSERT_EQ(diff.materials.size(), c.materials.size());
        for (size_t i = 0; i < c.materials.size(); ++i) {
            EXPECT_EQ(diff.materials[i].name, c.materials[i].name);
            EXPECT_EQ(diff.materials[i].before, c.materials[i].before) << c.materials[i].name;
            EXPECT_EQ(diff.materials[i].after, c.materials[i].after) << c.materials[i].name;
        }
    }
}

// A structure file of one block, in the state `name` with `properties` as stored.
std::unique_ptr<Schematic> OneBlock(const std::string& name, const BlockProperties& properties) {
    // A list element is a compound without a header, so the palette entry starts at once with its
    // Name; it needs its own End, as does Properties. The block entry refers to the palette by
    // index 0 and sits at the origin of a 1 x 1 x 1 model.
    NBTBuilder nbt;
    nbt.Compound("").List("size", 3, 3).I32(1).I32(1).I32(1);
    nbt.List("palette", 10, 1).String("Name", name);
    if (!properties.empty()) {
        nbt.Compound("Properties");
        for (const auto& [key, value] : properties) {
            nbt.String(key.c_str(), value);
        }
        nbt.End();
    }
    nbt.End();
    nbt.List("blocks", 10, 1).Int("state", 0).IntArray("pos", {0, 0, 0}).End();
    return LoadSchematicNBT(nbt.End().Bytes());
}

// Every change of a stored state counts, whether the classic view tells it or not; the same state
// stored otherwise (properties in another order, defaults left out, a classic twin) does not.
TEST(ModelDiff, SeesEveryChangeOfAStoredState) {
    const struct {
        const char* name;
        std::unique_ptr<Schematic> before, after;
        int64_t changed;
    } cases[] = {
        {"a note block's instrument",
         OneBlock("minecraft:note_block", {{"instrument", "harp"}, {"note", "0"}, {"powered", "false"}}),
         OneBlock("minecraft:note_block", {{"instrument", "bell"}, {"note", "0"}, {"powered", "false"}}), 1},
        {"a mod block's axis", OneBlock("create:shaft", {{"axis", "x"}}),
         OneBlock("create:shaft", {{"axis", "y"}}), 1},
        {"petals", OneBlock("pink_petals", {{"facing", "north"}, {"flower_amount", "1"}}),
         OneBlock("pink_petals", {{"facing", "north"}, {"flower_amount", "4"}}), 1},
        {"another order, a default left out",
         OneBlock("minecraft:oak_stairs", {{"facing", "east"}, {"half", "bottom"}, {"shape", "straight"}}),
         OneBlock("minecraft:oak_stairs", {{"half", "bottom"}, {"facing", "east"}}), 0},
        {"a classic twin", Model(1, 1, 1, {{0, 0, 0, 1, 0}}), OneBlock("minecraft:stone", {}), 0},
    };
    for (const auto& c : cases) {
        const ModelDiff diff = DiffModels(*c.before, *c.after, {0, 0, 0});
        EXPECT_EQ(diff.changed, c.changed) << c.name;
        // One cell is compared, so it is either changed or unchanged. The block is the same on
        // both sides, which leaves the materials list empty even when the state differs.
        EXPECT_EQ(diff.unchanged, 1 - c.changed) << c.name;
        EXPECT_TRUE(diff.materials.empty()) << c.name;
    }
}

}  // namespace

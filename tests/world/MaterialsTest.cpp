/*
 * Checks how a model's blocks are counted into material rows and how those rows are turned into
 * text. The first test packs a small Sponge document in memory, loads it and counts inside several
 * boxes. The second needs no model: it feeds plain counts and hand-made rows straight to the
 * formatters.
 */
#include <gtest/gtest.h>

#include "FormatWriters.h"
#include "WorldTestSupport.h"
#include "world/Materials.h"

namespace {

TEST(Materials, CountedByIdAndDataWithinTheBoxMostFirstAndNamedByTheFile) {
    // 3 x 2 x 1: stone, stone, oak stairs facing east below; a mod block and air above.
    const std::vector<std::string> cells = {
        "minecraft:stone",
        "minecraft:stone",
        "minecraft:oak_stairs[facing=east,half=bottom,shape=straight,waterlogged=false]",
        "create:cogwheel",
        "minecraft:air",
        "minecraft:air"};
    auto schematic = LoadSchematic(Compress(SpongeStatesNBT(3, 2, 1, cells), Compression::Gzip), "m.schem");
    // The box's second corner is exclusive, so {3, 2, 1} covers the whole model.
    const auto all = CountMaterials(*schematic, {0, 0, 0}, {3, 2, 1});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].name, "minecraft:stone");
    EXPECT_EQ(all[0].count, 2);
    EXPECT_EQ(IdDataText(all[0]), "1:0");
    EXPECT_EQ(all[1].name, "create:cogwheel");  // the file's own name for a block the table lacks
    EXPECT_EQ(all[2].name.rfind("minecraft:oak_stairs[", 0), 0u) << all[2].name;
    // The bottom layer only, and a box reaching outside the cuboid.
    const auto bottom = CountMaterials(*schematic, {-5, 0, -5}, {99, 1, 99});
    ASSERT_EQ(bottom.size(), 2u);
    EXPECT_EQ(bottom[0].count + bottom[1].count, 3);
    // The model has layers 0 and 1, so a box starting at y = 2 meets none of its cells.
    EXPECT_TRUE(CountMaterials(*schematic, {0, 2, 0}, {3, 9, 1}).empty());
}

TEST(Materials, StacksBoxesAndTheCsvQuotingNamesWithCommas) {
    const struct {
        // A stack is 64 and a box holds 27 stacks, 1728 blocks: 197 is 3 x 64 + 5 and 197 / 1728
        // rounds to 0.11.
        int64_t count;
        const char *stacks, *boxes;
    } cases[] = {{0, "0", "0.00"},          {5, "5", "0.00"},
                 {64, "1 x 64", "0.04"},    {197, "3 x 64 + 5", "0.11"},
                 {1728, "27 x 64", "1.00"}, {3456 + 1, "54 x 64 + 1", "2.00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(StacksText(c.count), c.stacks) << c.count;
        EXPECT_EQ(ShulkerBoxesText(c.count), c.boxes) << c.count;
    }
    MaterialRow stairs{"minecraft:oak_stairs[facing=east,half=\"x\"]", 53, 0, 197};
    MaterialRow mod{"12:3", 12, 3, 1};
    EXPECT_EQ(MaterialsCsv({stairs, mod}),
              "name,id:data,count,stacks of 64,shulker boxes\n"
              "\"minecraft:oak_stairs[facing=east,half=\"\"x\"\"]\",53:0,197,3 x 64 + 5,0.11\n"
              "12:3,12:3,1,1,0.00\n");
    const std::string table = MaterialsTable({stairs, mod});
    EXPECT_NE(table.find("Total"), std::string::npos);
    // The total adds both rows: 197 + 1.
    EXPECT_NE(table.find("198"), std::string::npos) << table;
}

}  // namespace

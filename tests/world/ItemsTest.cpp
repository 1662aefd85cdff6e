// Materials as a builder gathers them: the rules that turn block states into items.
#include <gtest/gtest.h>

#include "world/BlockStates.h"
#include "world/Items.h"

namespace {

// The item and its count are decided separately. Blocks that fill two cells are counted on one
// half only, the lower half of a door or the foot of a bed, so that a placed door is one item and
// not two. Properties that stack several pieces in one cell multiply the count: a double slab is
// 2, candles=3 is 3, layers=5 is 5. Fluids count as a bucket only at level 0. States with nothing
// to gather, such as fire or a piston head, keep their own name with a count of 0, and a mod's
// block passes through unchanged.
TEST(Items, EachBlockStateIsTheItemABuilderGathers) {
    const struct {
        const char* state;
        const char* item;
        int64_t count;  // for one block
    } cases[] = {
        {"minecraft:stone", "minecraft:stone", 1},
        {"minecraft:spruce_leaves[distance=3,persistent=false]", "minecraft:spruce_leaves", 1},
        {"minecraft:cobblestone_wall[east=low,north=none,south=tall,up=true,west=none]",
         "minecraft:cobblestone_wall", 1},
        {"minecraft:oak_slab[type=bottom]", "minecraft:oak_slab", 1},
        {"minecraft:oak_slab[type=double]", "minecraft:oak_slab", 2},
        {"minecraft:oak_door[facing=east,half=lower,hinge=left,open=false]", "minecraft:oak_door", 1},
        {"minecraft:oak_door[facing=east,half=upper,hinge=left,open=false]", "minecraft:oak_door", 0},
        {"minecraft:sunflower[half=upper]", "minecraft:sunflower", 0},
        {"minecraft:tall_grass[half=lower]", "minecraft:tall_grass", 1},
        {"minecraft:red_bed[facing=north,occupied=false,part=head]", "minecraft:red_bed", 0},
        {"minecraft:red_bed[facing=north,occupied=false,part=foot]", "minecraft:red_bed", 1},
        {"minecraft:wall_torch[facing=north]", "minecraft:torch", 1},
        {"minecraft:soul_wall_torch[facing=west]", "minecraft:soul_torch", 1},
        {"minecraft:redstone_wall_torch[facing=west,lit=true]", "minecraft:redstone_torch", 1},
        {"minecraft:oak_wall_sign[facing=north]", "minecraft:oak_sign", 1},
        {"minecraft:cherry_wall_hanging_sign[facing=north]", "minecraft:cherry_hanging_sign", 1},
        {"minecraft:white_wall_banner[facing=south]", "minecraft:white_banner", 1},
        {"minecraft:skeleton_wall_skull[facing=south]", "minecraft:skeleton_skull", 1},
        {"minecraft:zombie_wall_head[facing=south]", "minecraft:zombie_head", 1},
        {"minecraft:tube_coral_wall_fan[facing=east]", "minecraft:tube_coral_fan", 1},
        {"minecraft:redstone_wire[east=side,north=none,power=0,south=side,west=none]", "minecraft:redstone",
         1},
        {"minecraft:wheat[age=7]", "minecraft:wheat_seeds", 1},
        {"minecraft:carrots[age=2]", "minecraft:carrot", 1},
        {"minecraft:potatoes[age=0]", "minecraft:potato", 1},
        {"minecraft:beetroots[age=3]", "minecraft:beetroot_seeds", 1},
        {"minecraft:cocoa[age=2,facing=north]", "minecraft:cocoa_beans", 1},
        {"minecraft:candle[candles=3,lit=false]", "minecraft:candle", 3},
        {"minecraft:red_candle[candles=4,lit=true]", "minecraft:red_candle", 4},
        {"minecraft:sea_pickle[pickles=2,waterlogged=true]", "minecraft:sea_pickle", 2},
        {"minecraft:snow[layers=5]", "minecraft:snow", 5},
        {"minecraft:water[level=0]", "minecraft:water_bucket", 1},
        {"minecraft:water[level=3]", "minecraft:water", 0},
        {"minecraft:lava[level=0]", "minecraft:lava_bucket", 1},
        {"minecraft:lava[level=8]", "minecraft:lava", 0},
        {"minecraft:fire[age=0]", "minecraft:fire", 0},
        {"minecraft:nether_portal[axis=x]", "minecraft:nether_portal", 0},
        {"minecraft:moving_piston[facing=up,type=normal]", "minecraft:moving_piston", 0},
        {"minecraft:piston_head[facing=up,short=false,type=normal]", "minecraft:piston_head", 0},
        {"create:shaft[axis=y]", "create:shaft", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // Ten blocks rather than one, so that a result ignoring the number of blocks would show:
        // pickles=2 must give 20, and the upper half of a door must still give 0.
        const GatheredItem gathered = ItemForState(c.state, 10);
        EXPECT_EQ(gathered.item, c.item);
        EXPECT_EQ(gathered.count, 10 * c.count);
    }
}

// Covers the whole path from numeric id and data to a state, then from states to merged item rows.
TEST(Items, ClassicBlocksAndEveryStateOfABlockMakeOneRowPerItem) {
    // Classic values reach their modern names through the block table: a door's halves (64:1
    // lower, 64:9 upper), stairs of two facings, double and single slabs, flowing and still water.
    BlockStates& table = BlockStates::Game();
    std::vector<MaterialRow> rows;
    // Worked totals: 3 lower and 3 upper door halves make 3 doors; stairs of two facings add up to
    // 10 + 5 = 15; 4 double slabs and 7 single ones make 4 x 2 + 7 = 15; 20 still water blocks are
    // 20 buckets, and the 6 flowing ones add nothing.
    for (const auto& [id, data, count] : std::vector<std::tuple<int, int, int64_t>>{{64, 1, 3},
                                                                                    {64, 9, 3},
                                                                                    {53, 0, 10},
                                                                                    {53, 2, 5},
                                                                                    {43, 0, 4},
                                                                                    {44, 0, 7},
                                                                                    {9, 0, 20},
                                                                                    {8, 2, 6}}) {
        rows.push_back(
            {table.StateOf(id, static_cast<uint8_t>(data)), id, static_cast<uint8_t>(data), count});
    }
    const std::vector<ContentRow> items = ItemsOf(rows);
    // Reduced to pairs of name and count, which gtest can compare and print directly. The pairs
    // keep the order of the rows, so the comparison below checks the order too.
    std::vector<std::pair<std::string, int64_t>> flat;
    for (const ContentRow& row : items) {
        flat.emplace_back(row.item, row.count);
    }
    // Rows come with the largest count first, and the tie at 15 has a fixed order that this
    // expectation pins. Flowing water counts 0 under its own name, and no row for it may appear.
    EXPECT_EQ(flat, (std::vector<std::pair<std::string, int64_t>>{{"minecraft:water_bucket", 20},
                                                                  {"minecraft:oak_stairs", 15},
                                                                  {"minecraft:stone_slab", 15},
                                                                  {"minecraft:oak_door", 3}}));
    // 65 items are one full stack of 64 and 1 left over. A shulker box has 27 slots, so it holds
    // 27 x 64 = 1728 such items, and 65 / 1728 is about 0.038, written with two decimals as 0.04.
    // The header line and the final newline are part of the expected text.
    EXPECT_EQ(ItemsCsv({{"minecraft:oak_door", 65}}),
              "item,count,stacks of 64,shulker boxes\nminecraft:oak_door,65,1 x 64 + 1,0.04\n");
}

}  // namespace

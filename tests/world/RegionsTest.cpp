// Regions of a litematic shown or left out, and the copies of block entities that takes.
#include <gtest/gtest.h>

#include "FormatWriters.h"
#include "WorldTestSupport.h"
#include "world/Contents.h"
#include "world/NBTFile.h"
#include "world/Regions.h"
#include "world/Schematic.h"
#include "world/formats/Writers.h"

namespace {

TEST(Regions, OnlyTheRegionsKeptHoldTheirBlocksAndBlockEntities) {
    // 2 x 4 x 2 of stone with a chest at the bottom and one at the top; the writer makes the lower
    // half one region and the upper half another.
    SchematicLayout layout;
    layout.width = 2, layout.height = 4, layout.length = 2;
    layout.blocks.assign(16, 1);
    layout.blocks[0] = layout.blocks[15] = 54;
    layout.data.assign(16, 0);
    layout.data[0] = layout.data[15] = 2;  // facing north
    NBTBuilder items;
    items.List("Items", 10, 1).String("id", "minecraft:apple").Int("count", 2).End();
    layout.tileEntities = {{0, 0, 0, "Chest", items.Bytes()}, {1, 3, 1, "Chest", items.Bytes()}};
    auto whole = LoadSchematic(Compress(LitematicNBT(layout), Compression::Gzip), "two.litematic");
    ASSERT_EQ(whole->RegionBoxes().size(), 2u);
    const std::string lower = whole->RegionBoxes()[0].name, upper = whole->RegionBoxes()[1].name;

    const struct {
        std::set<std::string> kept;
        int64_t blocks;
        int chests;
    } cases[] = {
        {{lower}, 8, 1}, {{upper}, 8, 1}, {{lower, upper}, 16, 2}, {{"none of them"}, 0, 0}, {{}, 0, 0}};
    for (const auto& c : cases) {
        auto part = KeepRegions(*whole, c.kept);
        EXPECT_EQ(part->Width, 2);
        EXPECT_EQ(part->Height, 4) << "the size stays";
        EXPECT_EQ(part->RegionBoxes().size(), 2u) << "every region can be chosen again";
        EXPECT_EQ(part->CountBlocks(), c.blocks);
        EXPECT_EQ(static_cast<int>(part->TileEntities().size()), c.chests);
        const auto held = CountContents(*part, {0, 0, 0}, {2, 4, 2});
        EXPECT_EQ(held.empty() ? 0 : held[0].count, 2 * c.chests) << "a kept chest keeps what it holds";
    }
    auto top = KeepRegions(*whole, {upper});
    EXPECT_EQ(top->GetBlock(0, 0, 0).ID, 0);
    EXPECT_EQ(top->GetBlock(1, 3, 1).ID, 54);
    ASSERT_NE(top->GetTileEntity(1, 3, 1), nullptr);
    EXPECT_EQ(DumpTree(top->GetTileEntity(1, 3, 1)), DumpTree(whole->GetTileEntity(1, 3, 1)));
    EXPECT_NE(top->GetTileEntity(1, 3, 1), whole->GetTileEntity(1, 3, 1)) << "a copy, not the same tag";
}

// Regions that share cells: each counts and shows its own blocks, not the other's in its box.
TEST(Regions, ARegionSharingItsBoxCountsAndShowsOnlyItsOwnBlocks) {
    // a: four stones along x from 0; b: x 2 to 5, air but for glass at x 5 (its air over a's
    // stones leaves them in the whole).
    NBTBuilder nbt;
    nbt.Compound("").Int("Version", 6).Compound("Regions");
    auto region = [&](const char* name, int x, const std::vector<std::string>& palette,
                      const std::vector<int>& cells) {
        nbt.Compound(name);
        nbt.Compound("Position").Int("x", x).Int("y", 0).Int("z", 0).End();
        nbt.Compound("Size").Int("x", 4).Int("y", 1).Int("z", 1).End();
        nbt.List("BlockStatePalette", 10, static_cast<int32_t>(palette.size()));
        for (const std::string& state : palette) {
            WritePaletteEntry(nbt, state);
        }
        nbt.LongArray("BlockStates", PackIndices(cells, 2)).End();
    };
    region("a", 0, {"minecraft:air", "minecraft:stone"}, {1, 1, 1, 1});
    region("b", 2, {"minecraft:air", "minecraft:glass"}, {0, 0, 0, 1});
    auto whole = LoadSchematic(Compress(nbt.End().End().Bytes(), Compression::Gzip), "shared.litematic");
    ASSERT_EQ(whole->RegionBoxes().size(), 2u);
    EXPECT_EQ(whole->CountBlocks(), 5);
    EXPECT_EQ(whole->RegionBlocks(whole->RegionBoxes()[0]), 4);
    EXPECT_EQ(whole->RegionBlocks(whole->RegionBoxes()[1]), 1) << "not a's two stones in its box";
    auto b = KeepRegions(*whole, {"b"});
    EXPECT_EQ(b->CountBlocks(), 1);
    EXPECT_EQ(b->GetBlockState(5, 0, 0), "minecraft:glass");
    EXPECT_EQ(b->GetBlockState(2, 0, 0), "minecraft:air");
    EXPECT_EQ(KeepRegions(*whole, {"a", "b"})->CountBlocks(), 5);
}

// A litematic of 10,000 regions of one cell each, side by side along x or heaped on one cell:
// one whose block entity lies outside its box and the whole (left out), one whose state has a
// value its block lacks (kept). It loads, each region with its own block, and is written back
// with every region, its block entity and the state as stored.
TEST(Regions, TenThousandRegionsLoadAndAreWrittenBack) {
    constexpr int kRegions = 10000;
    for (const bool heaped : {false, true}) {
        SCOPED_TRACE(heaped ? "heaped" : "side by side");
        NBTBuilder nbt;
        nbt.Compound("").Int("Version", 6).Compound("Regions");
        for (int i = 0; i < kRegions; ++i) {
            const std::string name = "r" + std::to_string(i);
            nbt.Compound(name);
            nbt.Compound("Position").Int("x", heaped ? 0 : i).Int("y", 0).Int("z", 0).End();
            nbt.Compound("Size").Int("x", 1).Int("y", 1).Int("z", 1).End();
            const std::string block = i == 7 ? "minecraft:oak_stairs[facing=up]" : "minecraft:stone";
            nbt.List("BlockStatePalette", 10, 2);
            WritePaletteEntry(nbt, "minecraft:air");
            WritePaletteEntry(nbt, block);
            nbt.LongArray("BlockStates", PackIndices({1}, 2));
            nbt.List("TileEntities", 10, i == 3 || i == 4 ? 1 : 0);
            if (i == 3 || i == 4) {
                nbt.Int("x", i == 3 ? -10 : 0).Int("y", 0).Int("z", 0).String("id", "minecraft:sign").End();
            }
            nbt.End();
        }
        auto model = LoadSchematic(Compress(nbt.End().End().Bytes(), Compression::Gzip), "many.litematic");
        ASSERT_EQ(model->RegionBoxes().size(), size_t{kRegions});
        EXPECT_EQ(model->Width, heaped ? 1 : kRegions);
        EXPECT_EQ(model->CountBlocks(), heaped ? 1 : kRegions);
        EXPECT_EQ(model->RegionBlocks(model->RegionBoxes()[7]), 1);
        EXPECT_EQ(model->GetBlockState(heaped ? 0 : 7, 0, 0),
                  heaped ? "minecraft:stone" : "minecraft:oak_stairs[facing=up]");
        EXPECT_NE(model->GetTileEntity(heaped ? 0 : 4, 0, 0), nullptr);
        EXPECT_EQ(model->TileEntities().size(), 1u);
        WriteReport report;
        auto again = LoadSchematic(WriteSchematic(*model, WriteFormat::Litematic, report), "again.litematic");
        EXPECT_EQ(again->RegionBoxes().size(), size_t{kRegions});
        EXPECT_EQ(again->CountBlocks(), model->CountBlocks());
        EXPECT_EQ(again->GetBlockState(heaped ? 0 : 7, 0, 0), model->GetBlockState(heaped ? 0 : 7, 0, 0));
        EXPECT_EQ(again->TileEntities().size(), 1u);
    }
}

TEST(Regions, ACopiedTreeIsTheSameTreeTagForTag) {
    NBTBuilder nbt;
    nbt.Compound("").Byte("b", 200).Short("s", -3).Int("i", 7).Long("l", -9).Float("f", 1.5f).Double("d",
                                                                                                     2.25);
    nbt.String("t", "text").ByteArray("ba", {1, 2}).IntArray("ia", {3, 4}).LongArray("la", {5});
    nbt.List("shorts", 2, 2).I16(1).I16(2).List("strings", 8, 1).Str("x").List("empty", 0, 0);
    nbt.List("lists", 9, 1).U8(3).I32(1).I32(42);
    nbt.List("compounds", 10, 1).Compound("inner").String("deep", "yes").End().End();
    NBTFile file;
    LoadNBT(file, Compress(nbt.End().Bytes(), Compression::Gzip));
    const NBTTagPtr copy = CloneNBTTree(*file.Root());
    EXPECT_EQ(DumpTree(copy.get()), DumpTree(file.Root()));
    EXPECT_EQ(copy->Find("compounds")->parent, copy.get());
}

}  // namespace

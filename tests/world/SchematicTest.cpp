/*
 * Checks how a classic schematic is read into a model: its cells, the columns that hold them, its
 * tile entities, and odd but acceptable input. Most tests fill a SchematicLayout, which Load turns
 * into NBT bytes and parses in memory. Where the tags themselves matter, a test writes them one by
 * one with NBTBuilder. The last test goes through a compressed file on disk instead.
 */
#include <gtest/gtest.h>

#include <functional>

#include <thread>

#include "WorldTestSupport.h"
#include "world/LoadError.h"
#include "world/Materials.h"

namespace {

// Gives zeroed ids and data for w * h * l cells, for the caller to fill in. A side of zero or less
// gives empty arrays, since a negative one would turn into a huge size_t. Widening w first keeps
// the whole product in size_t.
SchematicLayout Layout(int16_t w, int16_t h, int16_t l) {
    SchematicLayout layout;
    layout.width = w, layout.height = h, layout.length = l;
    const size_t volume = w > 0 && h > 0 && l > 0 ? size_t(w) * h * l : 0;
    layout.blocks.resize(volume);
    layout.data.resize(volume);
    return layout;
}

// Every cell gets an id and data value derived from its index, so any mix-up of axes shows.
SchematicLayout PatternLayout(int16_t w, int16_t h, int16_t l) {
    SchematicLayout layout = Layout(w, h, l);
    for (size_t i = 0; i < layout.blocks.size(); ++i) {
        // Ids run from 1 to 251, so no cell is air. As 251 and 13 share no factor, a pair of id
        // and data comes back only after 3263 cells: cell 877 gets id 125 and data 6.
        layout.blocks[i] = static_cast<uint8_t>(i % 251 + 1);
        layout.data[i] = static_cast<uint8_t>(i % 13);
    }
    return layout;
}

std::unique_ptr<Schematic> Load(const SchematicLayout& layout) {
    return LoadSchematicNBT(BuildSchematicNBT(layout));
}

void ExpectBlock(const Block& block, int id, int data) {
    EXPECT_EQ(block.ID, id);
    EXPECT_EQ(block.Data, data);
}

TEST(Schematic, SingleCellAndItsOutside) {
    SchematicLayout layout = Layout(1, 1, 1);
    layout.blocks = {1};
    layout.data = {3};
    auto s = Load(layout);
    EXPECT_EQ(s->Width, 1);
    ExpectBlock(s->GetBlock(0, 0, 0), 1, 3);
    // One step outside on each side of the three axes. The addresses are compared, so an equal but
    // separate empty block would fail.
    for (auto [x, y, z] : {std::tuple{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}) {
        EXPECT_EQ(&s->GetBlock(x, y, z), &EmptyBlock) << x << "," << y << "," << z;
    }
    EXPECT_TRUE(EmptyBlock.IsEmpty());
    // The id alone decides: id 0 is empty even with data 5, and id 1 is not, even with data 0.
    EXPECT_TRUE((Block{0, 5}.IsEmpty()));
    EXPECT_FALSE((Block{1, 0}.IsEmpty()));
}

TEST(Schematic, EveryCellReadsItsIndexThroughItsColumn) {
    const SchematicLayout layout = PatternLayout(20, 4, 20);
    auto s = Load(layout);
    const auto& ids = layout.blocks;
    const auto& data = layout.data;
    for (int y = 0; y < 4; ++y) {
        for (int z = 0; z < 20; ++z) {
            for (int x = 0; x < 20; ++x) {
                // x runs fastest, then z, then y: (17, 2, 3) is (2 * 20 + 3) * 20 + 17 = 877.
                const size_t index = (size_t(y) * 20 + z) * 20 + x;
                const Block& block = s->GetBlock(x, y, z);
                ASSERT_EQ(block.ID, ids[index]) << x << "," << y << "," << z;
                ASSERT_EQ(block.Data, data[index]) << x << "," << y << "," << z;
            }
        }
    }
    // (17, 2, 3) is cell 877, kept in column (1, 0) at local (1, 2, 3).
    EXPECT_EQ(s->CellIndex(17, 2, 3), 877);
    const BlockColumn& column = s->GetBlockColumn({1, 0});
    EXPECT_EQ(&s->GetBlock(17, 2, 3), &column.At(1, 2, 3));
    // Cells of the footprint outside the cuboid stay empty.
    EXPECT_TRUE(column.At(4, 0, 0).IsEmpty());
    // Column (1, 1) starts at x 16 and z 16, and the schematic ends at 19 on both axes, so local 3
    // is the last cell inside and local 4 the first outside.
    EXPECT_TRUE(s->GetBlockColumn({1, 1}).At(0, 0, 4).IsEmpty());
}

TEST(Schematic, ColumnsAreSizedToTheLevelsUsed) {
    const struct {
        int16_t height;
        int levels;
    } cases[] = {{1, 1}, {4, 4}, {256, 256}, {300, 300}};
    for (const auto& c : cases) {
        auto s = Load(Layout(1, c.height, 1));
        const BlockColumn& column = s->GetBlockColumn({0, 0});
        EXPECT_EQ(column.Levels(), c.levels) << "height " << c.height;
        // Neighbours along z lie one slice apart, 16 cells of x on each level, so 300 levels give
        // a stride of 4800.
        EXPECT_EQ(column.ZStride(), 16 * c.levels);
    }
}

// Taller than 256: every cell is its own (the columns of a world 256 high once shared one element
// for y and y + 256, which read the upper cell at both and counted it twice in the materials).
TEST(Schematic, TallSchematicsKeepEveryCell) {
    SchematicLayout layout = Layout(1, 300, 1);
    layout.blocks[10] = 7;
    layout.blocks[266] = 9;
    layout.data[266] = 2;
    auto s = Load(layout);
    ExpectBlock(s->GetBlock(0, 10, 0), 7, 0);
    ExpectBlock(s->GetBlock(0, 266, 0), 9, 2);
    ExpectBlock(s->GetBlock(0, 299, 0), 0, 0);
    EXPECT_TRUE(s->GetBlock(0, 300, 0).IsEmpty());
    const auto rows = CountMaterials(*s, {0, 0, 0}, {1, 300, 1});
    // The two ids give a row each; the 298 cells of id 0 give none.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].count + rows[1].count, s->CountBlocks());
    EXPECT_EQ(rows[0].count, 1);
}

TEST(Schematic, TileEntitiesAreKeyedByCellIndex) {
    SchematicLayout layout = Layout(4, 2, 5);
    layout.tileEntities = {{2, 1, 3, "Chest"}, {0, 0, 0, "First"}, {0, 0, 0, "Second"}};
    auto s = Load(layout);
    // A null entity becomes "none", so a missing one fails a comparison instead of crashing. The
    // cast is unchecked and needs "id" to be a string tag.
    auto id = [](const NBTTagBase* entity) {
        return entity == nullptr ? std::string("none")
                                 : static_cast<const NBTTagString*>(entity->Find("id"))->value;
    };
    // (1 * 5 + 3) * 4 + 2 = 34; further down, x 6 at z 2 gives (1 * 5 + 2) * 4 + 6, which is 34
    // too.
    EXPECT_EQ(s->CellIndex(2, 1, 3), 34);
    EXPECT_EQ(id(s->GetTileEntity(2, 1, 3)), "Chest");
    EXPECT_EQ(id(s->GetTileEntity(2, 1, 4)), "none");
    EXPECT_EQ(id(s->GetTileEntity(6, 1, 2)), "Chest");   // not range-checked: the same index 34
    EXPECT_EQ(id(s->GetTileEntity(0, 0, 0)), "Second");  // the later of two at one cell
    EXPECT_EQ(s->TileEntities().size(), 2u);
    // The kept compounds outlive the file's tree, and their children still point at them.
    const NBTTagBase* chest = s->GetTileEntity(2, 1, 3);
    EXPECT_EQ(chest->Find("x")->parent, chest);
    EXPECT_EQ(chest->Find("z")->AsUint8(), 3);
}

TEST(Schematic, TileEntitiesThatCannotBePlacedAreSkipped) {
    NBTBuilder nbt;
    nbt.Compound("Schematic").Short("Width", 2).Short("Height", 2).Short("Length", 2);
    nbt.ByteArray("Blocks", std::vector<uint8_t>(8, 1)).ByteArray("Data", std::vector<uint8_t>(8, 0));
    // An NBT list states its length up front, so the 6 must match the compounds written below, the
    // empty one included.
    nbt.List("TileEntities", 10, 6);
    nbt.Int("x", 1).Int("y", 1).End();                              // no z
    nbt.Long("x", int64_t(1) << 40).Int("y", 1).Int("z", 0).End();  // x beyond 32 bits
    // A TAG_Float payload is four bytes, which I32 supplies, so the tags after it still line up.
    nbt.Tag(5, "x").I32(0).Int("y", 0).Int("z", 0).End();           // x a TAG_Float
    nbt.Short("x", 1).Long("y", 1).Byte("z", 1).End();              // any integer tag places it
    nbt.Int("x", 1).Int("y", 0).Int("z", 1).String("id", "ok").End();
    nbt.End();  // empty
    auto s = LoadSchematicNBT(nbt.End().Bytes());
    EXPECT_EQ(s->TileEntities().size(), 2u);
    EXPECT_NE(s->GetTileEntity(1, 0, 1), nullptr);
    EXPECT_NE(s->GetTileEntity(1, 1, 1), nullptr);
    // The entry with the float would land here if its x were read as 0.
    EXPECT_EQ(s->GetTileEntity(0, 0, 0), nullptr);
    // The entry with x at 1 << 40 would land here if x were cut to its low 32 bits, which are all
    // zero.
    EXPECT_EQ(s->GetTileEntity(0, 1, 0), nullptr);
}

TEST(Schematic, DimensionsMayBeAnyIntegerTag) {
    // Stock schematics of some editors write ints; others longs or bytes.
    const std::function<void(NBTBuilder&, const char*, int)> writers[] = {
        [](NBTBuilder& b, const char* k, int v) { b.Short(k, int16_t(v)); },
        [](NBTBuilder& b, const char* k, int v) { b.Int(k, v); },
        [](NBTBuilder& b, const char* k, int v) { b.Long(k, v); },
        [](NBTBuilder& b, const char* k, int v) { b.Byte(k, uint8_t(v)); },
    };
    for (size_t i = 0; i < std::size(writers); ++i) {
        NBTBuilder nbt;
        nbt.Compound("Schematic");
        writers[i](nbt, "Width", 2);
        writers[i](nbt, "Height", 1);
        writers[i](nbt, "Length", 3);
        // Width and Length differ, so swapping them would show. The cell checked below, (1, 0, 2),
        // is the last: index (0 * 3 + 2) * 2 + 1 = 5, with id 6 and data 7.
        nbt.ByteArray("Blocks", {1, 2, 3, 4, 5, 6}).ByteArray("Data", {0, 0, 0, 0, 0, 7});
        auto s = LoadSchematicNBT(nbt.End().Bytes());
        EXPECT_EQ(s->Width, 2) << i;
        EXPECT_EQ(s->Height, 1) << i;
        EXPECT_EQ(s->Length, 3) << i;
        EXPECT_EQ(s->GetBlock(1, 0, 2).ID, 6) << i;
        EXPECT_EQ(s->GetBlock(1, 0, 2).Data, 7) << i;
    }
}

TEST(Schematic, MissingOrOddTileEntityListsMeanNone) {
    const std::function<void(NBTBuilder&)> lists[] = {
        [](NBTBuilder&) {},                                          // missing
        [](NBTBuilder& b) { b.List("TileEntities", 0, 0); },         // empty, as the game writes it
        [](NBTBuilder& b) { b.List("TileEntities", 3, 1).I32(5); },  // not compounds
        [](NBTBuilder& b) { b.Int("TileEntities", 5); },             // not a list
    };
    for (const auto& list : lists) {
        NBTBuilder nbt;
        nbt.Compound("Schematic").Short("Width", 1).Short("Height", 1).Short("Length", 1);
        nbt.ByteArray("Blocks", {4}).ByteArray("Data", {0});
        list(nbt);
        auto s = LoadSchematicNBT(nbt.End().Bytes());
        // An unusable list must not fail the load: the model just has no tile entities, and its
        // block is still read.
        EXPECT_TRUE(s->TileEntities().empty());
        EXPECT_EQ(s->GetBlock(0, 0, 0).ID, 4);
    }
}

TEST(Schematic, ExtraBytesAndUnknownKeysAreIgnored) {
    NBTBuilder nbt;
    nbt.Compound("Schematic")
        .String("Materials", "Alpha")
        .Short("Width", 1)
        .Short("Height", 1)
        .Short("Length", 2);
    // The size gives two cells, so only the first two entries of each array count. Id 7 would be
    // the cell at z 2, which has to read as empty.
    nbt.ByteArray("Blocks", {5, 6, 7, 8}).ByteArray("Data", {1, 2, 3});
    nbt.List("Entities", 10, 1).List("Pos", 6, 3).F64(0.5).F64(1).F64(2).End();
    auto s = LoadSchematicNBT(nbt.End().Bytes());
    ExpectBlock(s->GetBlock(0, 0, 1), 6, 2);
    EXPECT_TRUE(s->GetBlock(0, 0, 2).IsEmpty());
}

TEST(Schematic, ConcurrentReadersBuildEachColumnOnce) {
    // 40 cells span three columns on each axis, so the threads meet on nine columns. Nothing reads
    // a block before they start, which leaves the first access to each column to them.
    const SchematicLayout layout = PatternLayout(40, 3, 40);
    auto s = Load(layout);
    std::vector<const Block*> seen[2];
    auto reader = [&](int which) {
        for (int z = 0; z < 40; ++z) {
            for (int x = 0; x < 40; ++x) {
                // Each thread fills a vector of its own, so the model is all they share. The
                // addresses go in z, then x order, which puts (x, z) at z * 40 + x.
                seen[which].push_back(&s->GetBlock(x, 2, z));
            }
        }
    };
    std::thread first(reader, 0), second(reader, 1);
    first.join();
    second.join();
    EXPECT_EQ(seen[0], seen[1]);  // one column per footprint: both threads got the same elements
    for (int z = 0; z < 40; ++z) {
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(seen[0][z * 40 + x]->ID, layout.blocks[(2 * 40 + z) * 40 + x]);
        }
    }
}

TEST(Schematic, LoadsFromDisk) {
    TempDir dir;
    const std::string path = dir.File("tiny.schematic");
    SchematicLayout layout = Layout(2, 1, 1);
    layout.blocks = {0, 35};
    layout.data = {0, 14};
    // Only the path is passed to the constructor below, so nothing tells the loader that the data
    // is zlib.
    WriteFile(path, Compress(BuildSchematicNBT(layout), Compression::Zlib));
    Schematic s(path);
    ExpectBlock(s.GetBlock(1, 0, 0), 35, 14);
}

}  // namespace

// The modern formats and the block state table, each with small documents built in code.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "FormatWriters.h"
#include "WorldTestSupport.h"
#include "world/BlockStates.h"
#include "world/LoadError.h"
#include "world/MemoryBudget.h"
#include "world/SchematicReaders.h"

namespace {

// The id that the game table gives a state. A name the table does not know gets an id as well, so
// a misspelled state here shows up as a mismatch and not as an error.
int32_t Id(const std::string& state) {
    return BlockStates::Game().Find(state).id;
}

struct Cell {
    int x, y, z;
    int32_t id;
    int data;
};

// Compares id and data value only. Properties that do not show in the data value, such as
// waterlogged, have to be checked through GetBlockState or IsWaterlogged.
void ExpectCells(Schematic& s, const std::vector<Cell>& cells) {
    for (const Cell& c : cells) {
        const Block& b = s.GetBlock(c.x, c.y, c.z);
        EXPECT_EQ(b.ID, c.id) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(b.Data, c.data) << c.x << "," << c.y << "," << c.z;
    }
}

// Covers both directions of the table, state to id and data and back again. Names may come without
// their namespace and properties in any order.
TEST(BlockStates, ClassicStatesMapToTheirIdsAndLaterBlocksToIdsOfTheirOwn) {
    BlockStates& table = BlockStates::Game();
    const struct {
        const char* state;
        int32_t id;
        int data;
    } cases[] = {
        {"minecraft:air", 0, 0},
        {"minecraft:stone", 1, 0},
        {"granite", 1, 1},
        {"minecraft:oak_log[axis=x]", 17, 4},
        {"minecraft:oak_stairs[facing=east,half=bottom,shape=straight,waterlogged=false]", 53, 0},
        {"minecraft:oak_stairs[facing=north,half=top,shape=straight]", 53, 7},
        {"minecraft:short_grass", 31, 1},  // renamed since the classic table
        {"minecraft:oak_slab[type=double]", 125, 0},
        {"minecraft:water[level=0]", 9, 0},  // still water, not flowing
        {"minecraft:dead_bush", 32, 0},
    };
    // `known` is checked apart from the id, because an unknown name also returns an id.
    for (const auto& c : cases) {
        const auto found = table.Find(c.state);
        EXPECT_TRUE(found.known) << c.state;
        EXPECT_EQ(found.id, c.id) << c.state;
        EXPECT_EQ(found.data, c.data) << c.state;
    }
    // Later blocks: ids from 4096, the data value counting through the properties that show.
    const auto planks = table.Find("minecraft:cherry_planks");
    // Later blocks have a range of ids between the classic ones and those given to unknown names,
    // so the range alone tells which kind an id is.
    EXPECT_GE(planks.id, BlockStates::kFirstLaterId);
    EXPECT_LT(planks.id, BlockStates::kFirstUnknownId);
    // The two states give their properties in different orders and differ in facing. They must
    // share one id and differ in the data value.
    const auto east = table.Find("minecraft:cherry_stairs[facing=east,half=bottom,shape=straight]");
    const auto west = table.Find("minecraft:cherry_stairs[half=bottom,facing=west,shape=straight]");
    EXPECT_EQ(east.id, west.id);
    EXPECT_NE(east.data, west.data);
    EXPECT_EQ(table.StateOf(east.id, east.data),
              "minecraft:cherry_stairs[facing=east,half=bottom,shape=straight]");
    // The order of the properties in a returned state comes from the block's entry: half, shape,
    // facing for this classic stair, but facing, half, shape for the cherry stair above. Compare
    // states by their parsed properties and not by their text.
    EXPECT_EQ(table.StateOf(53, 0), "minecraft:oak_stairs[half=bottom,shape=straight,facing=east]");
    EXPECT_EQ(table.StateOf(1, 0), "minecraft:stone");
}

// A state with properties missing must find the same id and data as the full state. Taking 0 for a
// missing property would be wrong wherever the default is not the first value, as with a log's
// axis.
TEST(BlockStates, PropertiesAFileLeavesOutTakeTheBlocksDefaults) {
    BlockStates& table = BlockStates::Game();
    const struct {
        const char* given;
        const char* meant;
    } cases[] = {
        {"minecraft:oak_stairs", "minecraft:oak_stairs[facing=north,half=bottom,shape=straight]"},
        {"oak_stairs[half=top]", "minecraft:oak_stairs[facing=north,half=top,shape=straight]"},
        {"minecraft:oak_log", "minecraft:oak_log[axis=y]"},
        // A default that is not the first value the table counts through.
        {"minecraft:cherry_log", "minecraft:cherry_log[axis=y]"},
        {"minecraft:cherry_stairs[facing=west]",
         "minecraft:cherry_stairs[facing=west,half=bottom,shape=straight]"},
    };
    for (const auto& c : cases) {
        const auto given = table.Find(c.given);
        const auto meant = table.Find(c.meant);
        EXPECT_EQ(given.id, meant.id) << c.given;
        EXPECT_EQ(given.data, meant.data) << c.given;
    }
    // The given properties stay in front and the missing ones follow. Here waterlogged is filled
    // in too, though the full states above leave it out and still match.
    EXPECT_EQ(table.WithDefaults("oak_stairs[half=top]"),
              "minecraft:oak_stairs[half=top,facing=north,shape=straight,waterlogged=false]");
    EXPECT_EQ(table.WithDefaults("minecraft:stone"), "minecraft:stone");
    // Nothing is known of this block's defaults, so its state comes back as it was given.
    EXPECT_EQ(table.WithDefaults("create:shaft[axis=x]"), "create:shaft[axis=x]");
}

// An unknown name gets one id for as long as the table lives, whatever its properties are, and
// different names get different ids.
TEST(BlockStates, UnknownNamesKeepOneIdEachAndTheirName) {
    BlockStates& table = BlockStates::Game();
    const auto shaft = table.Find("create:shaft[axis=y]");
    EXPECT_FALSE(shaft.known);
    EXPECT_GE(shaft.id, BlockStates::kFirstUnknownId);
    EXPECT_EQ(table.Find("create:shaft[axis=x]").id, shaft.id);
    EXPECT_NE(table.Find("minecraft:no_such_block").id, shaft.id);
    // The table keeps the name and not the properties. A model therefore has to keep the file's
    // own state if the properties are to be shown, as a later test checks.
    EXPECT_EQ(table.StateOf(shaft.id, 0), "create:shaft");
    std::string name;
    BlockProperties properties;
    // A state without its closing bracket and a property without a value are both refused, so a
    // caller must look at the result before it uses the name or the properties.
    EXPECT_FALSE(BlockStates::ParseState("stone[axis", name, properties));
    EXPECT_FALSE(BlockStates::ParseState("stone[axis]", name, properties));
    ASSERT_TRUE(BlockStates::ParseState("a:b[c=d,e=f]", name, properties));
    EXPECT_EQ(name, "a:b");
    EXPECT_EQ(properties, (BlockProperties{{"c", "d"}, {"e", "f"}}));
}

// Writes each value as groups of seven bits, lowest first, with the top bit set on each byte that
// has another after it. 200 becomes 0xc8 0x01: 200 & 0x7f is 0x48, with the top bit 0xc8, and 200
// >> 7 is 1. Values must not be negative, since the loop would stop at once and write a single
// byte.
std::vector<uint8_t> Varints(const std::vector<int>& values) {
    std::vector<uint8_t> out;
    for (int v : values) {
        while (v >= 0x80) {
            out.push_back(static_cast<uint8_t>((v & 0x7f) | 0x80));
            v >>= 7;
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

// A 2 x 1 x 2 Sponge schematic of the given version: palette air 0, stone 1, cherry planks 200
// (so its index takes two bytes), cells in index order.
std::vector<uint8_t> Sponge(int version, bool wrapped = false,
                            const std::vector<int>& cells = {1, 0, 200, 1}) {
    NBTBuilder nbt;
    // A wrapped file has an unnamed root with the Schematic compound inside it; otherwise the root
    // itself is named Schematic.
    nbt.Compound(wrapped ? "" : "Schematic");
    if (wrapped) {
        nbt.Compound("Schematic");
    }
    // Version 1 is written without a Version tag, so the reader has to name the format sponge-1
    // from the tag's absence.
    if (version > 1) {
        nbt.Int("Version", version);
    }
    nbt.Short("Width", 2).Short("Height", 1).Short("Length", 2);
    // From version 3 the palette, the cell data and the block entities sit together in a Blocks
    // compound, which is closed after the block entities.
    if (version >= 3) {
        nbt.Compound("Blocks");
    }
    nbt.Compound("Palette")
        .Int("minecraft:air", 0)
        .Int("minecraft:stone", 1)
        .Int("minecraft:cherry_planks", 200)
        .End();
    // The tag names depend on the version as well: the data is renamed at version 3, the block
    // entities already at version 2.
    nbt.ByteArray(version >= 3 ? "Data" : "BlockData", Varints(cells));
    nbt.List(version >= 2 ? "BlockEntities" : "TileEntities", 10, 2);
    nbt.IntArray("Pos", {1, 0, 1}).String("Id", "minecraft:chest").End();
    nbt.IntArray("Pos", {5, 0, 1}).String("Id", "minecraft:chest").End();  // outside: dropped
    if (version >= 3) {
        nbt.End();
    }
    if (wrapped) {
        nbt.End();
    }
    return Compress(nbt.End().Bytes(), Compression::Gzip);
}

// All four layouts hold the same cells, so one set of expectations serves them all. The file name
// is that of a classic schematic, which means the format has to be told from the contents.
TEST(Formats, SpongeVersionsOneToThreeReadTheSameModel) {
    const int32_t planks = Id("minecraft:cherry_planks");
    const struct {
        int version;
        bool wrapped;
        const char* format;
    } cases[] = {
        {1, false, "sponge-1"}, {2, false, "sponge-2"}, {3, false, "sponge-3"}, {3, true, "sponge-3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        auto s = LoadSchematic(Sponge(c.version, c.wrapped), "build.schematic");  // named as a classic file
        EXPECT_EQ(s->Format(), c.format);
        EXPECT_EQ(s->Width, 2);
        EXPECT_EQ(s->Length, 2);
        // The cells 1, 0, 200, 1 run along x and then z: stone and air at z 0, planks and stone at
        // z 1. Palette index 200 is just a label in the file and must come out as the id of cherry
        // planks.
        ExpectCells(*s, {{0, 0, 0, 1, 0}, {1, 0, 0, 0, 0}, {0, 0, 1, planks, 0}, {1, 0, 1, 1, 0}});
        EXPECT_EQ(s->CountBlocks(), 3);
        // One section of one-byte palette indices and its entry in the table.
        EXPECT_EQ(s->ModelBytes(), CellStore::kSectionCells + 4);
        ASSERT_NE(s->GetTileEntity(1, 0, 1), nullptr);
        EXPECT_EQ(s->TileEntities().size(), 1u);
    }
}

// The view of a cell is an id and a data value, which can't carry every property. The text of the
// state has to survive beside it, for later blocks and for unknown ones.
TEST(Formats, ACellsBlockStateIsWhatItsFileStores) {
    NBTBuilder nbt;
    nbt.Compound("Schematic").Int("Version", 2).Short("Width", 4).Short("Height", 1).Short("Length", 1);
    nbt.Compound("Palette")
        .Int("minecraft:cherry_stairs[facing=east,half=top,shape=inner_left,waterlogged=true]", 0)
        .Int("create:shaft[axis=y]", 1)
        .Int("minecraft:stone", 2)
        .Int("minecraft:air", 3)
        .End();
    nbt.ByteArray("BlockData", Varints({0, 1, 2, 3}));
    auto s = LoadSchematic(Compress(nbt.End().Bytes(), Compression::Gzip), "mixed.schem");
    // Every property is kept, those of a name the table does not know too.
    EXPECT_EQ(s->GetBlockState(0, 0, 0),
              "minecraft:cherry_stairs[facing=east,half=top,shape=inner_left,waterlogged=true]");
    EXPECT_EQ(s->GetBlockState(1, 0, 0), "create:shaft[axis=y]");
    EXPECT_EQ(s->StateAt(1, 0, 0).properties, (BlockProperties{{"axis", "y"}}));
    EXPECT_FALSE(s->StateAt(1, 0, 0).known);
    EXPECT_EQ(s->GetBlockState(2, 0, 0), "minecraft:stone");
    EXPECT_EQ(s->GetBlockState(3, 0, 0), "minecraft:air");
    EXPECT_EQ(s->GetBlockState(9, 0, 0), "minecraft:air");  // outside
}

// Writes one litematic region. `bits` is the width of a packed index and must be what the reader
// works out from the palette's size: here 2 for two or three entries, 3 for five and 5 for twenty.
// Each region also gets a sign at its own origin, which lets a test see where block entities end
// up.
void Region(NBTBuilder& nbt, const char* name, std::array<int, 3> pos, std::array<int, 3> size,
            const std::vector<std::string>& palette, const std::vector<int>& cells, int bits) {
    nbt.Compound(name);
    nbt.Compound("Position").Int("x", pos[0]).Int("y", pos[1]).Int("z", pos[2]).End();
    nbt.Compound("Size").Int("x", size[0]).Int("y", size[1]).Int("z", size[2]).End();
    nbt.List("BlockStatePalette", 10, static_cast<int32_t>(palette.size()));
    for (const std::string& state : palette) {
        WritePaletteEntry(nbt, state);
    }
    nbt.LongArray("BlockStates", PackIndices(cells, bits));
    nbt.List("TileEntities", 10, 1).Int("x", 0).Int("y", 0).Int("z", 0).String("id", "minecraft:sign").End();
    nbt.End();
}

// Later regions are laid over earlier ones, and their air leaves what is already there. The
// region's position is one corner, and a negative size runs from it towards lower coordinates.
TEST(Formats, LitematicRegionsArePlacedByTheirPositionsAndSizes) {
    // Region a: 3 x 1 x 2 at the origin, five palette entries (3 bits: entries span longs).
    // Region b: size -2 on x from x = 1, so cells x = 0..1, one level above; it overlaps nothing.
    // Region c: one cell at (2, 0, 1) with air over a's block there, and (2, 0, 0) with stone.
    NBTBuilder nbt;
    nbt.Compound("").Int("Version", 6).Compound("Regions");
    const std::vector<std::string> five = {"minecraft:air", "minecraft:stone", "minecraft:dirt",
                                           "minecraft:oak_log[axis=z]", "minecraft:cherry_planks"};
    std::vector<int> many(3 * 2 * 1);
    for (size_t i = 0; i < many.size(); ++i) {
        // The six cells become palette entries 0, 1, 2, 3, 4, 0, so the last one, at x 2, z 1, is
        // air.
        many[i] = static_cast<int>(i % 5);
    }
    Region(nbt, "a", {0, 0, 0}, {3, 1, 2}, five, many, 3);
    // With size -2 at x 1 the region covers x 1 - 2 + 1 = 0 up to 1. Its first stored cell is the
    // one at x 0, not the one at its position.
    Region(nbt, "b", {1, 1, 0}, {-2, 1, 1}, {"minecraft:air", "minecraft:stone"}, {1, 0}, 2);
    Region(nbt, "c", {2, 0, 0}, {1, 1, 2}, {"minecraft:air", "minecraft:granite"}, {1, 0}, 2);
    auto s = LoadSchematic(Compress(nbt.End().End().Bytes(), Compression::Gzip), "a.litematic");
    EXPECT_EQ(s->Format(), "litematic-6");
    EXPECT_EQ(s->Regions(), 3);
    // The size is that of the box around all regions: x 0 to 2, y 0 to 1 and z 0 to 1.
    EXPECT_EQ(s->Width, 3);
    EXPECT_EQ(s->Height, 2);
    EXPECT_EQ(s->Length, 2);
    const int32_t planks = Id("minecraft:cherry_planks");
    ExpectCells(*s, {{0, 0, 0, 0, 0},
                     {1, 0, 0, 1, 0},
                     {2, 0, 0, 1, 1},  // c's granite over a's dirt
                     {0, 0, 1, 17, 8},
                     {1, 0, 1, planks, 0},
                     {2, 0, 1, 0, 0},  // c's air leaves a's air
                     {0, 1, 0, 1, 0},  // b's first cell is its lowest x
                     {1, 1, 0, 0, 0}});
    EXPECT_NE(s->GetTileEntity(0, 1, 0), nullptr);  // b's, at its corner
    // Each region where it lies in the whole, sizes positive, and the blocks in its box of the
    // whole.
    const struct {
        const char* name;
        int x, y, z, width, height, length;
        int64_t blocks;
    } regions[] = {{"a", 0, 0, 0, 3, 1, 2, 4}, {"b", 0, 1, 0, 2, 1, 1, 1}, {"c", 2, 0, 0, 1, 1, 2, 1}};
    ASSERT_EQ(s->RegionBoxes().size(), 3u);
    for (size_t r = 0; r < 3; ++r) {
        const RegionBox& box = s->RegionBoxes()[r];
        const auto& want = regions[r];
        EXPECT_EQ(box.name, want.name);
        EXPECT_EQ((std::array{box.x, box.y, box.z, box.width, box.height, box.length}),
                  (std::array{want.x, want.y, want.z, want.width, want.height, want.length}))
            << want.name;
        // Blocks are counted in the finished model and not in the region's own data. Region a's
        // box has 4 because c's granite stands where a's dirt was.
        EXPECT_EQ(s->CountBlocksIn({box.x, box.y, box.z},
                                   {box.x + box.width, box.y + box.height, box.z + box.length}),
                  want.blocks)
            << want.name;
    }
}

// A waterlogged block is its block, and its cell holds water besides: in a palette of names and
// in one of compounds; the ids the water stood in for while decoding are gone from the model.
TEST(Formats, WaterloggedBlocksKeepTheirBlockAndTheirWater) {
    const auto stairs =
        BlockStates::Game().Find("minecraft:oak_stairs[facing=east,half=bottom,shape=straight]");
    // The palette holds the same stair twice, once with water and once without, so the cells 0, 1,
    // 0 differ in nothing but the water.
    NBTBuilder sponge;
    sponge.Compound("Schematic").Int("Version", 2).Short("Width", 3).Short("Height", 1).Short("Length", 1);
    sponge.Compound("Palette")
        .Int("minecraft:oak_stairs[facing=east,half=bottom,shape=straight,waterlogged=true]", 0)
        .Int("minecraft:oak_stairs[facing=east,half=bottom,shape=straight,waterlogged=false]", 1)
        .Int("minecraft:stone", 2)
        .End();
    sponge.ByteArray("BlockData", Varints({0, 1, 0}));
    auto s = LoadSchematic(Compress(sponge.End().Bytes(), Compression::Gzip), "pond.schem");
    ExpectCells(*s, {{0, 0, 0, stairs.id, stairs.data},
                     {1, 0, 0, stairs.id, stairs.data},
                     {2, 0, 0, stairs.id, stairs.data}});
    EXPECT_TRUE(s->IsWaterlogged(0, 0, 0));
    EXPECT_FALSE(s->IsWaterlogged(1, 0, 0));
    EXPECT_TRUE(s->IsWaterlogged(2, 0, 0));
    EXPECT_FALSE(s->IsWaterlogged(3, 0, 0));  // outside
    // Two states, one view.
    const uint32_t view = uint32_t(stairs.id) << 8 | stairs.data;
    // Values gives one view for each palette entry: air, then the stair's view twice. Code that
    // maps a view back to an entry must expect duplicates.
    EXPECT_EQ(s->Cells().Values(), (std::vector<uint32_t>{0, view, view}));
    EXPECT_NE(s->GetBlockState(0, 0, 0), s->GetBlockState(1, 0, 0));

    NBTBuilder litematic;
    litematic.Compound("").Int("Version", 6).Compound("Regions");
    // In a litematic palette the state is a compound with a name and properties, a different path
    // to the same waterlogged flag. Cell 0 is the lantern and cell 1 is air.
    Region(litematic, "a", {0, 0, 0}, {2, 1, 1},
           {"minecraft:air", "minecraft:lantern[hanging=false,waterlogged=true]"}, {1, 0}, 2);
    auto l = LoadSchematic(Compress(litematic.End().End().Bytes(), Compression::Gzip), "a.litematic");
    EXPECT_EQ(l->GetBlockState(0, 0, 0).substr(0, 17), "minecraft:lantern");
    EXPECT_TRUE(l->IsWaterlogged(0, 0, 0));
    EXPECT_FALSE(l->IsWaterlogged(1, 0, 0));
}

// Structure files list blocks with their positions, so cells that no entry names stay air.
TEST(Formats, StructureFilesPlaceTheirListedBlocks) {
    NBTBuilder nbt;
    nbt.Compound("").Int("DataVersion", 3953);
    nbt.List("size", 3, 3).I32(2).I32(2).I32(1);
    // "palettes" is a list of lists: type 9 is a list, and the inner list has no name, so its
    // element type 10 and its count of 2 are written by hand.
    nbt.List("palettes", 9, 1).U8(10).I32(2);
    nbt.String("Name", "minecraft:stone").End();
    nbt.String("Name", "minecraft:chest").Compound("Properties").String("facing", "west").End().End();
    nbt.List("blocks", 10, 2);
    // The chest is listed before the stone and lies higher, so neither the order of the list nor
    // the place in it says where a block goes. The nbt compound becomes the block entity at that
    // position.
    nbt.Int("state", 1)
        .List("pos", 3, 3)
        .I32(1)
        .I32(1)
        .I32(0)
        .Compound("nbt")
        .String("id", "minecraft:chest")
        .End()
        .End();
    nbt.Int("state", 0).List("pos", 3, 3).I32(0).I32(0).I32(0).End();
    auto s = LoadSchematic(Compress(nbt.End().Bytes(), Compression::Gzip), "a.nbt");
    EXPECT_EQ(s->Format(), "structure");
    // The chest facing west gets its classic data value, 4. The cell at x 1, y 0 is in no entry
    // and must read as air.
    ExpectCells(*s, {{0, 0, 0, 1, 0}, {1, 0, 0, 0, 0}, {1, 1, 0, 54, 4}});
    EXPECT_NE(s->GetTileEntity(1, 1, 0), nullptr);
    EXPECT_EQ(s->CountBlocks(), 2);
}

TEST(Formats, ClassicAddBlocksGiveIdsUpTo4095) {
    NBTBuilder nbt;
    nbt.Compound("Schematic").Short("Width", 3).Short("Height", 1).Short("Length", 1);
    nbt.ByteArray("Blocks", {1, 0x2c, 0}).ByteArray("Data", {0, 3, 0});
    // Each byte holds the high four bits of two ids, the even cell in the low half. Cell 1 takes
    // 0xf from 0xf0 and becomes 0xf2c with its low byte 0x2c. Cell 2 has a low byte of 0 but takes
    // 1 from the second byte, so it is id 0x100 and counts as a block.
    nbt.ByteArray("AddBlocks", {0xf0, 0x01});  // cell 0: 0, cell 1: 15, cell 2: 1
    auto s = LoadSchematic(Compress(nbt.End().Bytes(), Compression::Gzip));
    ExpectCells(*s, {{0, 0, 0, 1, 0}, {1, 0, 0, 0xf2c, 3}, {2, 0, 0, 0x100, 0}});
    EXPECT_EQ(s->CountBlocks(), 3);
}

// Big models are read in parts side by side (cut by cells for Sponge data, by layers for a
// litematic region): each holds the cells, or reports the first fault, that a read in one run does.
TEST(Formats, BigModelsReadInPartsHoldWhatOneRunReads) {
    constexpr int kW = 128, kH = 64, kL = 128;  // 1 M cells: four parts
    // 1,048,576 cells, or 262,144 for each of four equal parts. The cells that the cases change
    // are chosen by these bounds: 300,000 is in the second part, 600,000 in the third and 900,000
    // in the fourth.
    constexpr int kCells = kW * kH * kL;
    const std::vector<std::string> states = {"minecraft:air",
                                             "minecraft:stone",
                                             "minecraft:dirt",
                                             "minecraft:granite",
                                             "minecraft:cherry_planks",
                                             "minecraft:oak_log[axis=x]",
                                             "minecraft:oak_log[axis=z]",
                                             "minecraft:deepslate",
                                             "minecraft:glass",
                                             "minecraft:water",
                                             "minecraft:sand",
                                             "minecraft:gravel",
                                             "minecraft:andesite",
                                             "minecraft:diorite",
                                             "minecraft:bricks",
                                             "minecraft:tuff",
                                             "minecraft:calcite",
                                             "minecraft:mud",
                                             "minecraft:clay",
                                             "minecraft:copper_block"};  // 20: five bits, entries span longs
    std::vector<int> pattern(kCells);
    for (int i = 0; i < kCells; ++i) {
        // The term i / 1000 shifts the pattern in the middle of rows, so a part that starts at the
        // wrong cell would show. For cell 600,001 it gives (4,200,007 + 600) % 20 = 7, deepslate,
        // which the first case expects.
        pattern[i] = (i * 7 + i / 1000) % 20;
    }
    // Sponge data: one byte an index, with `bytes` put in at the cells given.
    const auto sponge = [&](std::map<int, std::vector<uint8_t>> changed) {
        std::vector<uint8_t> data;
        for (int i = 0; i < kCells; ++i) {
            if (auto found = changed.find(i); found != changed.end()) {
                // The bytes 0x81 0x00 are the index 1 written in two bytes. All later cells then
                // lie one byte further on, so a part can't take the byte at its first cell's
                // number as its start.
                data.insert(data.end(), found->second.begin(), found->second.end());
            } else {
                data.push_back(static_cast<uint8_t>(pattern[i]));
            }
        }
        NBTBuilder nbt;
        nbt.Compound("Schematic")
            .Int("Version", 2)
            .Short("Width", kW)
            .Short("Height", kH)
            .Short("Length", kL);
        nbt.Compound("Palette");
        for (size_t i = 0; i < states.size(); ++i) {
            nbt.Int(states[i], static_cast<int32_t>(i));
        }
        nbt.End().ByteArray("BlockData", data);
        return Compress(nbt.End().Bytes(), Compression::Gzip);
    };
    // A litematic region of the whole size with the pattern, cells given changed; with `over`, a
    // second region over the first, air but for its middle layer (air leaves what is below).
    const auto litematic = [&](std::map<int, int> changed, bool over) {
        std::vector<int> cells = pattern;
        for (auto [cell, value] : changed) {
            cells[cell] = value;
        }
        NBTBuilder nbt;
        nbt.Compound("").Int("Version", 6).Compound("Regions");
        // Five bits can hold 0 to 31 while the palette has 20 entries. This is what lets the cases
        // write 25 and 31 as indices that fit the packing but not the palette.
        Region(nbt, "a", {0, 0, 0}, {kW, kH, kL}, states, cells, 5);
        if (over) {
            std::vector<int> layer(kCells, 0);
            // Fills the single layer y 32, which starts at cell 524,288 and is 16,384 cells long.
            // The case reads the cell five further on, which must be gold, while the air around
            // the layer leaves the first region as it was.
            std::fill(layer.begin() + kCells / 2, layer.begin() + kCells / 2 + kW * kL, 1);
            Region(nbt, "b", {0, 0, 0}, {kW, kH, kL}, {"minecraft:air", "minecraft:gold_block"}, layer, 2);
        }
        return Compress(nbt.End().End().Bytes(), Compression::Gzip);
    };
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        const char* fault;  // nullptr when the file loads
        int cell = 0;       // and this cell holds
        const char* state = "minecraft:air";
    } cases[] = {
        {"sponge", sponge({}), nullptr, 600001, "minecraft:deepslate"},
        {"sponge with a two-byte index in the third part", sponge({{600000, {0x81, 0x00}}}), nullptr, 600000,
         "minecraft:stone"},
        {"sponge, indices out of the palette in the third and fourth parts",
         sponge({{600000, {30}}, {900000, {31}}}), "palette index 30 at cell 600000 is not in the palette"},
        {"sponge, the first fault in the second part, a longer index after it",
         sponge({{300000, {30}}, {700000, {0x81, 0x00}}}),
         "palette index 30 at cell 300000 is not in the palette"},
        {"litematic", litematic({{kCells - 1, 19}}, false), nullptr, kCells - 1, "minecraft:copper_block"},
        {"litematic, regions over each other", litematic({}, true), nullptr, kCells / 2 + 5,
         "minecraft:gold_block"},
        {"litematic, indices out of the palette in the third and fourth parts",
         litematic({{600000, 25}, {1000000, 31}}, false),
         "region \"a\": palette index 25 at cell 600000 is not in its palette of 20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Schematic> read[2];
        std::string faults[2];
        for (int threads : {1, 4}) {
            // LoadSchematic takes no number of threads, so it is set before each load. It is put
            // back to 0 before any check, as a failed ASSERT returns from the test and would leave
            // the setting to the tests after it.
            SetLoadThreads(threads);
            const int k = threads == 1 ? 0 : 1;
            try {
                read[k] = LoadSchematic(c.file, "big");
            } catch (const SchematicError& e) {
                faults[k] = e.what();
            }
        }
        SetLoadThreads(0);
        if (c.fault != nullptr) {
            // The message starts with the file's name, so the fault is looked for inside it. The
            // second check is the stricter one: with faults in two parts, the one at the lower
            // cell must be reported even if another thread meets the later one first.
            EXPECT_NE(faults[0].find(c.fault), std::string::npos) << faults[0];
            EXPECT_EQ(faults[1], faults[0]);
            continue;
        }
        // Both loads must have succeeded before either model is used; the messages are printed to
        // show why one did not.
        ASSERT_TRUE(read[0] && read[1]) << faults[0] << faults[1];
        int64_t differing = 0;
        for (int y = 0; y < read[0]->Height; ++y) {
            for (int z = 0; z < read[0]->Length; ++z) {
                for (int x = 0; x < read[0]->Width; ++x) {
                    differing +=
                        read[0]->Cells().ValueAt(x, y, z) != read[1]->Cells().ValueAt(x, y, z) ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(differing, 0);
        // Turns the cell's number back into a position: x is the remainder by the width, y the
        // number of whole layers, z the row within the layer. 600,001 is x 65, y 36, z 79.
        const Block& b = read[1]->GetBlock(c.cell % kW, c.cell / (kW * kL), c.cell / kW % kL);
        EXPECT_EQ(b.ID, Id(c.state));
    }
}

// Each modern example has a classic file of the same build, which gives the expected cells. The
// examples are read from the folder that CUBISCOPE_EXAMPLES names when the tests are built.
TEST(Formats, TheExamplesInEachFormatHoldTheSameBuildAsTheirClassicTwins) {
    const struct {
        const char* modern;
        const char* classic;
        const char* format;
    } cases[] = {{"lighthouse.schem", "lighthouse.schematic", "sponge-3"},
                 {"castle.litematic", "castle.schematic", "litematic-6"},
                 {"cottage.nbt", "cottage.schematic", "structure"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modern);
        Schematic modern(std::string(CUBISCOPE_EXAMPLES) + "/" + c.modern);
        Schematic classic(std::string(CUBISCOPE_EXAMPLES) + "/" + c.classic);
        EXPECT_EQ(modern.Format(), c.format);
        // These checks stop the test when the sizes differ, since the loops below read both models
        // by the classic one's size.
        ASSERT_EQ(modern.Width, classic.Width);
        ASSERT_EQ(modern.Height, classic.Height);
        ASSERT_EQ(modern.Length, classic.Length);
        int differing = 0;
        for (int y = 0; y < classic.Height; ++y) {
            for (int z = 0; z < classic.Length; ++z) {
                for (int x = 0; x < classic.Width; ++x) {
                    const Block& a = modern.GetBlock(x, y, z);
                    const Block& b = classic.GetBlock(x, y, z);
                    differing += a.ID != b.ID || a.Data != b.Data ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(differing, 0);
        // The same views; the modern file keeps states the classic one cannot tell apart.
        const std::set<uint32_t> modernViews(modern.Cells().Values().begin(), modern.Cells().Values().end());
        const std::set<uint32_t> classicViews(classic.Cells().Values().begin(),
                                              classic.Cells().Values().end());
        EXPECT_EQ(modernViews, classicViews);
        EXPECT_GE(modern.Cells().Palette().size(), classic.Cells().Palette().size());
        for (const auto& [index, entity] : classic.TileEntities()) {
            // Only the presence of a block entity at the same cell is checked, and only from the
            // classic side. The modern file may have more.
            EXPECT_EQ(modern.TileEntities().count(index), 1u) << index;
        }
    }
}

// One broken document and the message it must cause. `file` is a function, so the document is
// built when its test runs and not while the table is set up at program start.
struct FaultCase {
    const char* name;
    std::function<std::vector<uint8_t>()> file;
    std::string fault;
};

std::vector<uint8_t> Gz(NBTBuilder& nbt) {
    return Compress(nbt.Bytes(), Compression::Gzip);
}

// Each document is broken in one way, and the message must name the tag, cell or region at fault.
// The name of a case becomes part of its test's name.
const FaultCase kFaults[] = {
    {"SpongePaletteIndexOutOfRange",
     [] {
         // 7 lies between the palette's indices 1 and 200 but is not one of them. A check against
         // the largest index would miss it.
         return Sponge(2, false, {1, 0, 7, 1});
     },
     "palette index 7 at cell 2 is not in the palette"},
    {"SpongeVarintPastTheData",
     [] {
         // The data is four bytes for four cells, so it passes the check of its length. The index
         // 200 takes two of the bytes, and the data ends before cell 3.
         return Sponge(2, false, {1, 0, 200});
     },
     "\"BlockData\" ends at cell 3 of 4"},
    {"SpongeDataShorterThanItsCells",  // refused before the model is made
     [] {
         // Two bytes can't hold four indices even at one byte each, so this is known from the
         // length alone.
         return Sponge(2, false, {1, 0});
     },
     "\"BlockData\" holds 2 bytes, fewer than its 4 cells need"},
    {"LitematicStatesTooShort",
     [] {
         NBTBuilder nbt;
         nbt.Compound("").Int("Version", 6).Compound("Regions");
         // 40 cells of 2 bits are 80 bits, which need two longs. The three indices given are
         // packed into one.
         Region(nbt, "r", {0, 0, 0}, {40, 1, 1}, {"minecraft:air", "minecraft:stone"}, {1, 0, 1}, 2);
         return Gz(nbt.End().End());
     },
     "region \"r\"'s \"BlockStates\" holds 1 longs, fewer than the 2 its 40 cells need"},
    {"LitematicPaletteIndexOutOfRange",  // two bits hold 3, the palette has 0 to 2
     [] {
         NBTBuilder nbt;
         nbt.Compound("").Int("Version", 6).Compound("Regions");
         Region(nbt, "r", {0, 0, 0}, {4, 1, 1}, {"minecraft:air", "minecraft:stone", "minecraft:dirt"},
                {1, 2, 3, 0}, 2);
         return Gz(nbt.End().End());
     },
     "region \"r\": palette index 3 at cell 2 is not in its palette of 3"},
    {"LitematicZeroSize",
     [] {
         NBTBuilder nbt;
         nbt.Compound("").Int("Version", 6).Compound("Regions");
         Region(nbt, "r", {0, 0, 0}, {0, 1, 1}, {"minecraft:air"}, {}, 2);
         return Gz(nbt.End().End());
     },
     "region \"r\" has a size of 0 at 0 along x"},
    {"StructurePosOutsideSize",
     [] {
         NBTBuilder nbt;
         nbt.Compound("").List("size", 3, 3).I32(1).I32(1).I32(1);
         nbt.List("palette", 10, 1).String("Name", "minecraft:stone").End();
         // Along y the size is 1, so 0 is the only position inside; 1 is the first one outside.
         nbt.List("blocks", 10, 1).Int("state", 0).List("pos", 3, 3).I32(0).I32(1).I32(0).End();
         return Gz(nbt.End());
     },
     "block 0 at 0 1 0 is outside the size 1 x 1 x 1"},
    {"StructureMissingPalette",
     [] {
         NBTBuilder nbt;
         // "palettes" is there but has no palette in it, and this must be reported like a palette
         // that is missing.
         nbt.Compound("")
             .List("size", 3, 3)
             .I32(1)
             .I32(1)
             .I32(1)
             .List("palettes", 9, 0)
             .List("blocks", 10, 0);
         return Gz(nbt.End());
     },
     "missing \"palette\""},
    {"HugeModel",
     [] {
         NBTBuilder nbt;
         // The sides round up to whole sections: 4096 x 38 x 4096 is 637,534,208, far above the
         // limit. With no blocks listed, the size alone has to cause the refusal, before anything
         // is set aside for it.
         nbt.Compound("")
             .List("size", 3, 3)
             .I32(65535)
             .I32(600)
             .I32(65535)
             .List("palette", 10, 0)
             .List("blocks", 10, 0);
         return Gz(nbt.End());
     },
     "the model's box of 65535 x 600 x 65535 cells is larger than the 33554432 sections of 16 x 16 x 16 this "
     "viewer takes"},
    {"PlainNBT",
     [] {
         NBTBuilder nbt;
         nbt.Compound("").Compound("Data").Int("GameType", 0).End();
         return Gz(nbt.End());
     },
     "not a schematic: no block data found"},
    {"AddBlocksTooShort",
     [] {
         NBTBuilder nbt;
         nbt.Compound("Schematic").Short("Width", 3).Short("Height", 1).Short("Length", 1);
         // Two ids share a byte and the number of bytes is rounded up, so three cells need 2.
         nbt.ByteArray("Blocks", {1, 1, 1}).ByteArray("Data", {0, 0, 0}).ByteArray("AddBlocks", {0});
         return Gz(nbt.End());
     },
     "\"AddBlocks\" holds 1 bytes, fewer than the 2 its 3 cells need"},
};

class FormatFault : public testing::TestWithParam<FaultCase> {};

// The whole message is compared, with the file's name in front, so a change in the wording of a
// fault must be made in the table as well.
TEST_P(FormatFault, IsRejectedWithTheFileAndTheFault) {
    try {
        LoadSchematic(GetParam().file(), "bad.schem");
        FAIL() << "loaded";
    } catch (const SchematicError& e) {
        EXPECT_EQ(std::string(e.what()), "bad.schem: " + GetParam().fault);
    }
}

// GoogleTest builds the test names from these, so a case's name may contain just letters and
// digits and must not be used twice.
INSTANTIATE_TEST_SUITE_P(Faults, FormatFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

// Past the memory limit, a model is refused with a message that names it: a box whose tables alone
// pass it, blocks that fill more sections than it holds, a document that inflates past it.
TEST(Formats, WhatPassesTheMemoryLimitIsRefusedNamingIt) {
    // The limit holds for the whole process. The destructor sets it back to 0 however the test
    // ends, and the tests after it do not run under 64 MB.
    struct Budget {
        Budget() { SetMemoryBudget(uint64_t{64} << 20); }
        ~Budget() { SetMemoryBudget(0); }
    } budget;
    auto structure = [](int size, int blocks) {
        NBTBuilder nbt;
        nbt.Compound("").List("size", 3, 3).I32(size).I32(16).I32(size);
        nbt.List("palette", 10, 1).String("Name", "minecraft:stone").End();
        nbt.List("blocks", 10, blocks);
        for (int i = 0; i < blocks; ++i) {
            // Puts each block into a section of its own. In a box 4096 wide, block 300 goes to x
            // 300 * 16 % 4096 = 704 and z 1 * 16 = 16, and places repeat only after 65,536 blocks.
            // So 12,000 blocks fill 12,000 sections.
            nbt.Int("state", 0).IntArray("pos", {(i % 4096) * 16 % size, 0, (i / 256) * 16 % size}).End();
        }
        return Gz(nbt.End());
    };
    // Each case passes the limit at a different stage: when the box is sized, when blocks are put,
    // and when the document is inflated. The first box has 4096 x 4096 sections, half of what the
    // viewer takes, so it is the memory limit that refuses it.
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        const char* fault;
    } cases[] = {
        {"a box whose tables pass it", structure(65535, 0),
         "the model's box of 68717379600 cells takes more than the memory limit of 64 MB (--memory-limit)"},
        {"blocks in more sections than fit", structure(4096, 12000),
         "the model holds more blocks than fit in the memory limit of 64 MB (--memory-limit)"},
        {"a document that inflates past it",
         Gz(NBTBuilder().Compound("").ByteArray("x", std::vector<uint8_t>(80 << 20, 0)).End()),
         "the document inflates to more than the memory limit of 64 MB (--memory-limit)"},
    };
    for (const auto& c : cases) {
        try {
            LoadSchematic(c.file, "big.nbt");
            ADD_FAILURE() << c.name << " loaded";
        } catch (const LoadError& e) {
            // The message has to name the option, so that a user can tell a limit that can be
            // raised from a broken file.
            EXPECT_EQ(std::string(e.what()), std::string("big.nbt: ") + c.fault) << c.name;
        }
    }
    // The same box as in the second case loads with 100 blocks under the same limit. It was the
    // number of filled sections that was refused, not the size of the box.
    EXPECT_EQ(LoadSchematic(structure(4096, 100), "fits.nbt")->CountBlocks(), 100);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Loads `file` with the address space limited to 1 GiB; exits 3 after printing a refusal, 0 after
// printing the blocks loaded.
void LoadWithLittleMemory(const std::vector<uint8_t>& file) {
    // The limit can't be raised again by an ordinary process, so this must run in a child that
    // ends here. Builds with the address or thread sanitizer leave this test out, as these reserve
    // far more address space than 1 GiB for themselves.
    const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
    setrlimit(RLIMIT_AS, &limit);
    try {
        auto s = LoadSchematic(file, "big.nbt");
        std::fprintf(stderr, "%lld blocks\n", static_cast<long long>(s->CountBlocks()));
    } catch (const SchematicError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::exit(3);
    }
    // Both ways out end the process, with different codes, so the parent can tell a load from a
    // refusal. Running out of memory would end it in a third way.
    std::exit(0);
}

// What a model costs follows what it holds: the largest box taken, of 137 G cells, with one block
// in it, loads in a 1 GiB address space.
TEST(FormatsDeathTest, TheLargestBoxWithOneBlockLoadsInLittleMemory) {
    NBTBuilder nbt;
    // 4096 x 2 x 4096 sections is 33,554,432, exactly the largest number the viewer takes.
    nbt.Compound("").List("size", 3, 3).I32(65535).I32(32).I32(65535);
    nbt.List("palette", 10, 1).String("Name", "minecraft:stone").End();
    // The one block is in the last cell of the box, so its position has to be worked out without
    // overflow: the cell's number is far beyond 32 bits.
    nbt.List("blocks", 10, 1).Int("state", 0).IntArray("pos", {65534, 31, 65534}).End();
    const std::vector<uint8_t> file = Gz(nbt.End());
    // EXPECT_EXIT runs the load in a child process, so the address limit does not reach the other
    // tests. The pattern is matched against what the child prints to stderr.
    EXPECT_EXIT(LoadWithLittleMemory(file), testing::ExitedWithCode(0), "^1 blocks");
}
#endif

// Every format written and read back: cells, states, block entities and the DataVersion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "WorldTestSupport.h"
#include "world/Inflate.h"
#include "world/LoadError.h"
#include "world/Schematic.h"
#include "world/formats/Writers.h"

namespace {

// The fast compressor of large documents gives a gzip member that inflates to its input: none,
// one byte, long runs, and bytes that do not compress (its output outgrows its first room).
TEST(GzipCompressFast, InflatesBackToItsInput) {
    std::vector<uint8_t> runs(3 << 20);
    for (size_t i = 0; i < runs.size(); ++i) {
        runs[i] = static_cast<uint8_t>(i / 5000 % 7);
    }
    std::vector<uint8_t> noise(2 << 20);
    uint32_t seed = 12345;
    for (uint8_t& byte : noise) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    const std::vector<std::vector<uint8_t>> inputs = {{}, {42}, runs, noise};
    for (const std::vector<uint8_t>& input : inputs) {
        SCOPED_TRACE(input.size());
        const std::vector<uint8_t> packed = GzipCompressFast(input.data(), input.size());
        uint64_t size = 0;
        ASSERT_TRUE(GzipInflatedSize(packed.data(), packed.size(), size));
        ASSERT_EQ(size, input.size());
        std::vector<uint8_t> back(input.size());
        ASSERT_TRUE(InflateGzip(packed.data(), packed.size(), back.data(), back.size()));
        EXPECT_EQ(back, input);
    }
}

const WriteFormat kModern[] = {WriteFormat::Sponge2, WriteFormat::Sponge3, WriteFormat::Litematic,
                               WriteFormat::Litematic6, WriteFormat::Structure};

struct Placed {
    int x, y, z;
    std::string name;
    BlockProperties properties;
};

// A structure file of 5 x 3 x 4 cells (DataVersion 3700) holding `blocks`, with a chest at the
// first (its items) and a sign at the second (its text).
std::unique_ptr<Schematic> Built(const std::vector<Placed>& blocks) {
    NBTBuilder nbt;
    nbt.Compound("").Int("DataVersion", 3700);
    nbt.List("size", 3, 3).I32(5).I32(3).I32(4);
    nbt.List("palette", 10, static_cast<int32_t>(blocks.size()));
    for (const Placed& b : blocks) {
        nbt.String("Name", b.name);
        if (!b.properties.empty()) {
            nbt.Compound("Properties");
            for (const auto& [key, value] : b.properties) {
                nbt.String(key, value);
            }
            nbt.End();
        }
        nbt.End();
    }
    nbt.List("blocks", 10, static_cast<int32_t>(blocks.size()));
    for (size_t i = 0; i < blocks.size(); ++i) {
        nbt.List("pos", 3, 3).I32(blocks[i].x).I32(blocks[i].y).I32(blocks[i].z);
        nbt.Int("state", static_cast<int32_t>(i));
        if (i == 0) {
            nbt.Compound("nbt").String("id", "minecraft:chest").List("Items", 10, 1);
            nbt.Byte("Slot", 3).String("id", "minecraft:apple").Byte("Count", 5).End();
            nbt.End();
        } else if (i == 1) {
            nbt.Compound("nbt").String("id", "minecraft:sign").String("Text1", "{\"text\":\"hello\"}").End();
        }
        nbt.End();
    }
    // An item frame with its item, an armor stand, and one at no position a model can hold.
    nbt.List("entities", 10, 3);
    nbt.List("pos", 6, 3).F64(1.5).F64(1.0).F64(2.03125).List("blockPos", 3, 3).I32(1).I32(1).I32(2);
    nbt.Compound("nbt").String("id", "minecraft:item_frame").Byte("Facing", 3);
    nbt.Compound("Item").String("id", "minecraft:map").Byte("Count", 1).End();
    nbt.List("Pos", 6, 3).F64(101.5).F64(65).F64(-7.96875).End().End();
    nbt.List("pos", 6, 3).F64(4.5).F64(0).F64(0.5);
    nbt.Compound("nbt").String("id", "minecraft:armor_stand").Byte("ShowArms", 1).End().End();
    nbt.List("pos", 6, 3).F64(std::nan("")).F64(0).F64(0);
    nbt.Compound("nbt").String("id", "minecraft:pig").End().End();
    return LoadSchematicNBT(nbt.End().Bytes());
}

const std::vector<Placed> kBlocks = {
    {0, 0, 0, "minecraft:chest", {{"facing", "west"}, {"type", "single"}, {"waterlogged", "false"}}},
    {1, 0, 0, "minecraft:oak_sign", {{"rotation", "4"}, {"waterlogged", "false"}}},
    {2, 0, 0, "minecraft:oak_stairs", {{"facing", "east"}, {"half", "top"}, {"shape", "outer_left"}}},
    {3, 1, 2, "create:shaft", {{"axis", "x"}}},
    {4, 2, 3, "minecraft:lantern", {{"hanging", "true"}, {"waterlogged", "true"}}},
    {0, 2, 3, "minecraft:note_block", {{"instrument", "bell"}, {"note", "7"}, {"powered", "false"}}},
    {1, 1, 1, "minecraft:stone", {}},
    {2, 1, 1, "minecraft:cave_air", {}},
};

std::unique_ptr<Schematic> Reread(const Schematic& model, WriteFormat format, WriteReport& report) {
    return LoadSchematic(WriteSchematic(model, format, report), "written");
}

// Every cell's state, the block entities' cells and fields, the DataVersion.
void ExpectSameModel(const Schematic& a, const Schematic& b) {
    ASSERT_EQ(a.Width, b.Width);
    ASSERT_EQ(a.Height, b.Height);
    ASSERT_EQ(a.Length, b.Length);
    EXPECT_EQ(a.DataVersion(), b.DataVersion());
    int differing = 0;
    for (int y = 0; y < a.Height; ++y) {
        for (int z = 0; z < a.Length; ++z) {
            for (int x = 0; x < a.Width; ++x) {
                const bool same = a.StateAt(x, y, z).Canonical() == b.StateAt(x, y, z).Canonical();
                EXPECT_TRUE(same) << x << "," << y << "," << z << ": " << a.StateAt(x, y, z).text
                                  << " became " << b.StateAt(x, y, z).text;
                differing += same ? 0 : 1;
            }
        }
    }
    EXPECT_EQ(differing, 0);
    ASSERT_EQ(a.TileEntities().size(), b.TileEntities().size());
    for (const auto& [index, tag] : a.TileEntities()) {
        const auto found = b.TileEntities().find(index);
        ASSERT_NE(found, b.TileEntities().end()) << index;
        // The fields in any order.
        std::vector<std::string> fieldsA, fieldsB;
        for (const NBTTagBase* child : static_cast<const NBTTagCompound*>(tag)->value) {
            fieldsA.push_back(DumpTree(child));
        }
        for (const NBTTagBase* child : static_cast<const NBTTagCompound*>(found->second)->value) {
            fieldsB.push_back(DumpTree(child));
        }
        std::sort(fieldsA.begin(), fieldsA.end());
        std::sort(fieldsB.begin(), fieldsB.end());
        EXPECT_EQ(fieldsA, fieldsB) << index;
    }
    ASSERT_EQ(a.Entities().size(), b.Entities().size());
    for (size_t i = 0; i < a.Entities().size(); ++i) {
        const ModelEntity &ea = a.Entities()[i], &eb = b.Entities()[i];
        EXPECT_EQ(ea.x, eb.x);
        EXPECT_EQ(ea.y, eb.y);
        EXPECT_EQ(ea.z, eb.z);
        std::vector<std::string> fieldsA, fieldsB;
        for (const NBTTagBase* child : static_cast<const NBTTagCompound*>(ea.data.get())->value) {
            fieldsA.push_back(DumpTree(child));
        }
        for (const NBTTagBase* child : static_cast<const NBTTagCompound*>(eb.data.get())->value) {
            fieldsB.push_back(DumpTree(child));
        }
        std::sort(fieldsA.begin(), fieldsA.end());
        std::sort(fieldsB.begin(), fieldsB.end());
        EXPECT_EQ(fieldsA, fieldsB) << i;
    }
}

TEST(Writers, EveryModernFormatToEveryOtherAndBackKeepsTheModel) {
    const auto model = Built(kBlocks);
    ASSERT_EQ(model->TileEntities().size(), 2u);
    // The entities where they are, without their position in the world they were saved from.
    ASSERT_EQ(model->Entities().size(), 2u);
    EXPECT_EQ(model->Entities()[0].z, 2.03125);
    EXPECT_EQ(model->Entities()[0].data->Find("Pos"), nullptr);
    EXPECT_NE(model->Entities()[0].data->Find("Item.id"), nullptr);
    for (const WriteFormat first : kModern) {
        SCOPED_TRACE(WriteFormatName(first));
        WriteReport report;
        const auto once = Reread(*model, first, report);
        EXPECT_TRUE(report.replaced.empty());
        EXPECT_EQ(report.blockEntitiesDropped, 0);
        EXPECT_EQ(report.entitiesDropped, 0);
        ExpectSameModel(*model, *once);
        for (const WriteFormat second : kModern) {
            SCOPED_TRACE(WriteFormatName(second));
            const auto twice = Reread(*once, second, report);
            ExpectSameModel(*model, *twice);
        }
    }
}

TEST(Writers, AClassicFileKeepsWhatHasAClassicIdAndReportsTheRest) {
    const auto model = Built(kBlocks);
    WriteReport report;
    const auto classic = Reread(*model, WriteFormat::Classic, report);
    EXPECT_EQ(classic->Format(), "classic");
    // A mod's block, and a note block and cave air (blocks with no classic id of their own).
    EXPECT_EQ(report.replaced.count("create:shaft"), 1u);
    EXPECT_EQ(classic->StateAt(3, 1, 2).text, "minecraft:air");
    EXPECT_EQ(classic->StateAt(1, 1, 1).text, "minecraft:stone");
    EXPECT_EQ(classic->GetBlock(2, 0, 0).ID, model->GetBlock(2, 0, 0).ID);
    EXPECT_EQ(classic->GetBlock(2, 0, 0).Data, model->GetBlock(2, 0, 0).Data);
    EXPECT_EQ(classic->TileEntities().size(), 2u);
    EXPECT_EQ(classic->Entities().size(), 2u);

    // Classic to classic keeps every id and data value, those past 255 (AddBlocks) and those the
    // block table has nothing for too.
    NBTBuilder nbt;
    const std::vector<uint8_t> blocks{1, 44, 253, 0x2c}, data{0, 9, 3, 1}, add{0x00, 0x10};
    nbt.Compound("Schematic").Short("Width", 4).Short("Height", 1).Short("Length", 1);
    nbt.ByteArray("Blocks", blocks).ByteArray("Data", data).ByteArray("AddBlocks", add);
    nbt.List("TileEntities", 10, 0).End();
    const auto odd = LoadSchematicNBT(nbt.Bytes());
    ASSERT_EQ(odd->GetBlock(3, 0, 0).ID, 0x12c);
    const auto again = Reread(*odd, WriteFormat::Classic, report);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(again->GetBlock(x, 0, 0).ID, odd->GetBlock(x, 0, 0).ID) << x;
        EXPECT_EQ(again->GetBlock(x, 0, 0).Data, odd->GetBlock(x, 0, 0).Data) << x;
    }
    // Written in a modern format, the id the table has nothing for becomes air, said.
    WriteReport modern;
    const auto sponge = Reread(*odd, WriteFormat::Sponge3, modern);
    EXPECT_EQ(modern.replaced.count("cubiscope:classic_253"), 1u);
    EXPECT_EQ(sponge->StateAt(2, 0, 0).text, "minecraft:air");
    EXPECT_EQ(sponge->StateAt(0, 0, 0).text, "minecraft:stone");
}

TEST(Writers, ASizeAFormatCannotHoldIsRefusedBeforeAnythingIsWritten) {
    NBTBuilder nbt;
    nbt.Compound("").List("size", 3, 3).I32(40000).I32(1).I32(1);
    nbt.List("palette", 10, 1).String("Name", "minecraft:stone").End();
    nbt.List("blocks", 10, 1).Int("state", 0).IntArray("pos", {39999, 0, 0}).End();
    const auto wide = LoadSchematicNBT(nbt.End().Bytes());
    WriteReport report;
    try {
        WriteSchematic(*wide, WriteFormat::Classic, report);
        ADD_FAILURE() << "written";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "a classic schematic holds at most 32767 cells along each side; this model is 40000 x 1 x 1");
    }
    const auto sponge = Reread(*wide, WriteFormat::Sponge3, report);
    EXPECT_EQ(sponge->StateAt(39999, 0, 0).text, "minecraft:stone");
}

TEST(Writers, FormatsAreNamedAndFoundByExtension) {
    const struct {
        const char* path;
        bool found;
        WriteFormat format;
    } cases[] = {{"a.schematic", true, WriteFormat::Classic},   {"b.SCHEM", true, WriteFormat::Sponge3},
                 {"c.litematic", true, WriteFormat::Litematic}, {"d.nbt", true, WriteFormat::Structure},
                 {"e.png", false, WriteFormat::Classic},        {"schem", false, WriteFormat::Classic}};
    for (const auto& c : cases) {
        WriteFormat format = WriteFormat::Classic;
        EXPECT_EQ(WriteFormatOf(c.path, format), c.found) << c.path;
        if (c.found) {
            EXPECT_EQ(format, c.format) << c.path;
        }
    }
    for (const char* name : {"classic", "sponge-2", "sponge-3", "litematic", "litematic-6", "structure"}) {
        WriteFormat format = WriteFormat::Classic;
        ASSERT_TRUE(ParseWriteFormat(name, format)) << name;
        EXPECT_EQ(WriteFormatName(format), name);
    }
    WriteFormat format;
    EXPECT_FALSE(ParseWriteFormat("sponge", format));
}

// A Sponge 3 schematic of 2 x 2 x 1 cells with every field of metadata Sponge has and biomes that
// differ between its two levels.
std::unique_ptr<Schematic> SpongeWithMetadata() {
    NBTBuilder nbt;
    nbt.Compound("").Compound("Schematic").Int("Version", 3).Int("DataVersion", 3700);
    nbt.Short("Width", 2).Short("Height", 2).Short("Length", 1);
    nbt.Compound("Metadata").String("Name", "Tower").String("Author", "Ann").Long("Date", 1700000000123);
    nbt.List("RequiredMods", 8, 2).Str("create").Str("supplementaries").End();
    nbt.Compound("Blocks").Compound("Palette").Int("minecraft:air", 0).Int("minecraft:stone", 1).End();
    nbt.ByteArray("Data", {1, 0, 0, 1}).List("BlockEntities", 10, 0).End();
    nbt.Compound("Biomes").Compound("Palette").Int("minecraft:plains", 0).Int("minecraft:desert", 1).End();
    nbt.ByteArray("Data", {0, 1, 1, 1}).End();
    return LoadSchematicNBT(nbt.End().End().Bytes());
}

TEST(Writers, MetadataAndBiomesAreKeptWhereTheFormatHasThemAndReportedWhereNot) {
    const auto model = SpongeWithMetadata();
    ASSERT_EQ(model->Metadata().name, "Tower");
    ASSERT_EQ(model->Metadata().requiredMods, (std::vector<std::string>{"create", "supplementaries"}));
    ASSERT_EQ(model->Biomes().palette, (std::vector<std::string>{"minecraft:plains", "minecraft:desert"}));
    const struct {
        WriteFormat format;
        std::vector<std::string> dropped;
        bool biomesDropped;
        ModelMetadata kept;
    } cases[] = {
        {WriteFormat::Sponge3, {}, false, model->Metadata()},
        {WriteFormat::Sponge2, {}, true, model->Metadata()},
        {WriteFormat::Litematic,
         {"requiredMods"},
         true,
         {"Tower", "Ann", "", 1700000000123, 1700000000123, {}}},
        {WriteFormat::Structure, {"name", "created", "requiredMods"}, true, {"", "Ann", "", 0, 0, {}}},
        {WriteFormat::Classic, {"name", "author", "created", "requiredMods"}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WriteFormatName(c.format));
        WriteReport report;
        const auto written = Reread(*model, c.format, report);
        EXPECT_EQ(report.metadataDropped, c.dropped);
        EXPECT_EQ(report.biomesDropped, c.biomesDropped);
        EXPECT_EQ(written->Metadata(), c.kept);
        EXPECT_EQ(written->StateAt(0, 0, 0).text, "minecraft:stone");
    }
    // Sponge 3 keeps each cell's biome; Sponge 2 that of each column's lowest cell.
    WriteReport report;
    const auto three = Reread(*model, WriteFormat::Sponge3, report);
    const auto two = Reread(*model, WriteFormat::Sponge2, report);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(three->Biomes().palette[three->Biomes().At(x, y, 0, 2, 1)],
                      model->Biomes().palette[model->Biomes().At(x, y, 0, 2, 1)]);
            EXPECT_EQ(two->Biomes().palette[two->Biomes().At(x, y, 0, 2, 1)],
                      model->Biomes().palette[model->Biomes().At(x, 0, 0, 2, 1)]);
        }
    }
    // Back from Sponge 2 to 3 the columns fill every level, and nothing more is lost.
    WriteReport back;
    const auto again = Reread(*two, WriteFormat::Sponge3, back);
    EXPECT_FALSE(back.biomesDropped);
    EXPECT_EQ(again->Biomes().palette[again->Biomes().At(1, 1, 0, 2, 1)], "minecraft:desert");
}

TEST(Writers, ALitematicsDatesAndDescriptionGoWhereTheOtherFormatsHaveThem) {
    NBTBuilder nbt;
    nbt.Compound("").Int("MinecraftDataVersion", 3700).Int("Version", 6);
    nbt.Compound("Metadata").String("Name", "Farm").String("Author", "Bo").String("Description", "two wheat");
    nbt.Long("TimeCreated", 1000).Long("TimeModified", 2000).End();
    nbt.Compound("Regions").Compound("r");
    nbt.Compound("Position").Int("x", 0).Int("y", 0).Int("z", 0).End();
    nbt.Compound("Size").Int("x", 1).Int("y", 1).Int("z", 1).End();
    nbt.List("BlockStatePalette", 10, 2).String("Name", "minecraft:air").End();
    nbt.String("Name", "minecraft:stone").End();
    nbt.LongArray("BlockStates", {1}).End().End();
    const auto model = LoadSchematicNBT(nbt.End().Bytes());
    ASSERT_EQ(model->Metadata(), (ModelMetadata{"Farm", "Bo", "two wheat", 1000, 2000, {}}));
    WriteReport report;
    const auto litematic = Reread(*model, WriteFormat::Litematic, report);
    EXPECT_EQ(litematic->Metadata(), model->Metadata());
    EXPECT_TRUE(report.metadataDropped.empty());
    const auto sponge = Reread(*model, WriteFormat::Sponge3, report);
    EXPECT_EQ(report.metadataDropped, std::vector<std::string>{"modified"});
    EXPECT_EQ(sponge->Metadata(), (ModelMetadata{"Farm", "Bo", "two wheat", 1000, 0, {}}));
}

}  // namespace

namespace {

std::string PropertyOf(const PaletteState& state, const std::string& key) {
    for (const auto& [k, v] : state.properties) {
        if (k == key) {
            return v;
        }
    }
    return "";
}

// A classic file keeps no joins, corners, snow or door halves: written in a modern format, its
// cells take the states the game's upgrade gives them from their neighbours.
TEST(Writers, AClassicFilesBlocksTakeWhatTheirNeighboursMakeOfThemWhenWrittenWithStates) {
    // 3 x 2 x 2: fence, fence, stone along x; grass under snow, and a door's two halves.
    const int w = 3, h = 2, l = 2;
    std::vector<uint8_t> blocks(w * h * l, 0), data(w * h * l, 0);
    auto at = [&](int x, int y, int z) { return static_cast<size_t>((y * l + z) * w + x); };
    blocks[at(0, 0, 0)] = 85;
    blocks[at(1, 0, 0)] = 85;
    blocks[at(2, 0, 0)] = 1;
    blocks[at(0, 0, 1)] = 2;
    blocks[at(0, 1, 1)] = 78;
    blocks[at(2, 0, 1)] = 64;
    data[at(2, 0, 1)] = 1;  // the lower half, facing south
    blocks[at(2, 1, 1)] = 64;
    data[at(2, 1, 1)] = 8;  // the upper half: its hinge, nothing of its facing
    // A note block and a flower pot, whose note and plant are in their block entities.
    blocks[at(1, 0, 1)] = 25;
    blocks[at(1, 1, 0)] = 140;
    NBTBuilder nbt;
    nbt.Compound("Schematic").Short("Width", w).Short("Height", h).Short("Length", l);
    nbt.ByteArray("Blocks", blocks).ByteArray("Data", data);
    nbt.List("TileEntities", 10, 2);
    nbt.String("id", "Music").Int("x", 1).Int("y", 0).Int("z", 1).Byte("note", 7).End();
    nbt.String("id", "FlowerPot").Int("x", 1).Int("y", 1).Int("z", 0).String("Item", "minecraft:red_flower");
    nbt.Int("Data", 2).End();
    nbt.End();
    const auto model = LoadSchematicNBT(nbt.Bytes());
    for (const WriteFormat format : kModern) {
        SCOPED_TRACE(WriteFormatName(format));
        WriteReport report;
        const auto written = Reread(*model, format, report);
        EXPECT_EQ(PropertyOf(written->StateAt(0, 0, 0), "east"), "true");
        EXPECT_EQ(PropertyOf(written->StateAt(0, 0, 0), "west"), "false");
        EXPECT_EQ(PropertyOf(written->StateAt(1, 0, 0), "west"), "true");
        EXPECT_EQ(PropertyOf(written->StateAt(1, 0, 0), "east"), "true");  // the stone
        EXPECT_EQ(written->StateAt(0, 0, 1).name, "minecraft:grass_block");
        EXPECT_EQ(PropertyOf(written->StateAt(0, 0, 1), "snowy"), "true");
        EXPECT_EQ(PropertyOf(written->StateAt(2, 1, 1), "half"), "upper");
        EXPECT_EQ(PropertyOf(written->StateAt(2, 1, 1), "facing"),
                  PropertyOf(written->StateAt(2, 0, 1), "facing"));
        EXPECT_EQ(written->StateAt(1, 0, 1).name, "minecraft:note_block");
        EXPECT_EQ(PropertyOf(written->StateAt(1, 0, 1), "note"), "7");
        EXPECT_EQ(written->StateAt(1, 1, 0).name, "minecraft:potted_allium");
    }
    // Written as classic again, the ids and data are as they were.
    WriteReport report;
    const auto classic = Reread(*model, WriteFormat::Classic, report);
    EXPECT_EQ(classic->GetBlock(2, 1, 1).Data, 8);
    EXPECT_EQ(classic->GetBlock(0, 0, 0).ID, 85);
}

// Each block is shaped by the neighbours that shape it in the game, and cells of one block with
// the same neighbours beside them each by their own: grass in a row under snow here and there, two
// walls with stone west of them, one under stone (its side tall), wire climbing a block to the
// wire on top of it.
TEST(Writers, AClassicCellIsShapedByItsOwnNeighbours) {
    const int w = 6, h = 2, l = 3;
    std::vector<uint8_t> blocks(w * h * l, 0), data(w * h * l, 0);
    auto at = [&](int x, int y, int z) { return static_cast<size_t>((y * l + z) * w + x); };
    for (int x = 0; x < w; ++x) {
        blocks[at(x, 0, 0)] = 2;
    }
    blocks[at(1, 1, 0)] = 78;
    blocks[at(2, 1, 0)] = 78;
    for (const int x : {0, 3}) {
        blocks[at(x, 0, 1)] = 1;
        blocks[at(x + 1, 0, 1)] = 139;  // a cobblestone wall
    }
    blocks[at(1, 1, 1)] = 1;
    blocks[at(2, 0, 2)] = 55;  // wire, and east of it a block with wire on top
    blocks[at(3, 0, 2)] = 1;
    blocks[at(3, 1, 2)] = 55;
    NBTBuilder nbt;
    nbt.Compound("Schematic").Short("Width", w).Short("Height", h).Short("Length", l);
    nbt.ByteArray("Blocks", blocks).ByteArray("Data", data).End();
    const auto model = LoadSchematicNBT(nbt.Bytes());
    for (const WriteFormat format : {WriteFormat::Sponge3, WriteFormat::Litematic, WriteFormat::Structure}) {
        SCOPED_TRACE(WriteFormatName(format));
        WriteReport report;
        const auto written = Reread(*model, format, report);
        const char* snowy[] = {"false", "true", "true", "false", "false", "false"};
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(PropertyOf(written->StateAt(x, 0, 0), "snowy"), snowy[x]) << x;
        }
        EXPECT_EQ(PropertyOf(written->StateAt(1, 0, 1), "west"), "tall");
        EXPECT_EQ(PropertyOf(written->StateAt(4, 0, 1), "west"), "low");
        EXPECT_EQ(PropertyOf(written->StateAt(4, 0, 1), "east"), "none");
        EXPECT_EQ(PropertyOf(written->StateAt(2, 0, 2), "east"), "up");
    }
}

}  // namespace

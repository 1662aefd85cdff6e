// What containers hold: the item layouts of every game version, nested boxes, every format.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FormatWriters.h"
#include "WorldTestSupport.h"
#include "world/Contents.h"
#include "world/NBTFile.h"
#include "world/Schematic.h"

namespace {

using Rows = std::vector<std::pair<std::string, int64_t>>;

// Turns the rows into pairs that compare with the expected lists, and keeps their order. The
// comparisons therefore check the order too: in each expected list the item with the larger count
// comes first.
Rows Flat(const std::vector<ContentRow>& rows) {
    Rows flat;
    for (const ContentRow& row : rows) {
        flat.emplace_back(row.item, row.count);
    }
    return flat;
}

// An old-layout item stack's tags (without the compound's end).
void OldItem(NBTBuilder& nbt, const char* id, uint8_t count) {
    // Every stack is written to slot 0. The counts must add up by item and not depend on the slot.
    nbt.Byte("Slot", 0).String("id", id).Byte("Count", count);
}

// The item list "Items" with one item of each writer.
void Items(NBTBuilder& nbt, const std::vector<std::function<void(NBTBuilder&)>>& items) {
    // 10 is NBT's type number for a compound. The elements of a list have no names and no header
    // of their own, so each writer adds just the tags and the End after it closes the element; a
    // writer must leave its own compound open.
    nbt.List("Items", 10, static_cast<int32_t>(items.size()));
    for (const auto& item : items) {
        item(nbt);
        nbt.End();
    }
}

// Each case writes the tags of one block entity inside a chest compound, loads the compressed
// document and compares the rows that ContentsOf returns. A case with an empty list expects no
// rows and no failure.
TEST(Contents, EveryItemLayoutCountsByItem) {
    const struct {
        const char* name;
        std::function<void(NBTBuilder&)> entity;  // the block entity's tags
        Rows expected;
    } cases[] = {
        {"old layout, stacks of one item merged, a name without its namespace",
         [](NBTBuilder& nbt) {
             // The two diamond stacks become one row of 64 + 3 = 67, and the bare name gets the
             // minecraft namespace.
             Items(nbt, {[](NBTBuilder& n) { OldItem(n, "minecraft:diamond", 64); },
                         [](NBTBuilder& n) { OldItem(n, "minecraft:diamond", 3); },
                         [](NBTBuilder& n) { OldItem(n, "cobblestone", 5); }});
         },
         {{"minecraft:diamond", 67}, {"minecraft:cobblestone", 5}}},
        {"classic numbers: a block by its data value, an item by its number",
         [](NBTBuilder& nbt) {
             // Id 1 with Damage 1 is a block and is named by its state, granite. Id 264 is past
             // the block numbers, so it is reported as "#264".
             Items(nbt, {[](NBTBuilder& n) { n.Short("id", 1).Short("Damage", 1).Byte("Count", 2); },
                         [](NBTBuilder& n) { n.Short("id", 264).Short("Damage", 0).Byte("Count", 9); }});
         },
         {{"#264", 9}, {"minecraft:granite", 2}}},
        {"new layout: an int count, left out for one",
         [](NBTBuilder& nbt) {
             Items(nbt, {[](NBTBuilder& n) {
                             n.Byte("Slot", 0).String("id", "minecraft:iron_ingot").Int("count", 200);
                         },
                         [](NBTBuilder& n) { n.Byte("Slot", 1).String("id", "minecraft:apple"); }});
         },
         {{"minecraft:iron_ingot", 200}, {"minecraft:apple", 1}}},
        {"kept under Data, as Sponge files keep a block entity",
         [](NBTBuilder& nbt) {
             // The items are one level deeper here, under Data, and the id is spelled with a
             // capital.
             nbt.String("Id", "minecraft:barrel").Compound("Data");
             Items(nbt, {[](NBTBuilder& n) { n.String("id", "minecraft:arrow").Int("count", 32); }});
             nbt.End();
         },
         {{"minecraft:arrow", 32}}},
        {"a shulker box in a chest, old layout: the box and what it holds",
         [](NBTBuilder& nbt) {
             // The inner items sit under tag, BlockEntityTag, Items. The box is counted as an item
             // itself, besides the ten emeralds in it.
             Items(nbt, {[](NBTBuilder& n) {
                       OldItem(n, "minecraft:shulker_box", 1);
                       n.Compound("tag").Compound("BlockEntityTag");
                       Items(n, {[](NBTBuilder& m) { OldItem(m, "minecraft:emerald", 10); }});
                       n.End().End();
                   }});
         },
         {{"minecraft:emerald", 10}, {"minecraft:shulker_box", 1}}},
        {"a shulker box in a chest, new layout",
         [](NBTBuilder& nbt) {
             Items(nbt, {[](NBTBuilder& n) {
                       // In this layout the inner stacks are in a component, each in an "item"
                       // compound beside its slot. The second stack has no count and so counts as
                       // one, which makes 7 + 1 = 8 ingots.
                       n.String("id", "minecraft:red_shulker_box").Int("count", 1).Compound("components");
                       n.List("minecraft:container", 10, 2);
                       n.Int("slot", 0)
                           .Compound("item")
                           .String("id", "minecraft:gold_ingot")
                           .Int("count", 7)
                           .End()
                           .End();
                       n.Int("slot", 1).Compound("item").String("id", "minecraft:gold_ingot").End().End();
                       n.End();
                   }});
         },
         {{"minecraft:gold_ingot", 8}, {"minecraft:red_shulker_box", 1}}},
        {"what no game writes is left out",
         [](NBTBuilder& nbt) {
             // Each of these seven stacks has its own reason to be dropped: a negative byte count,
             // a negative int count, a count far too large, no id, an id that is not text, a count
             // that is text, and air.
             Items(nbt, {[](NBTBuilder& n) { OldItem(n, "minecraft:stone", 251); },  // -5
                         [](NBTBuilder& n) { n.String("id", "minecraft:stone").Int("count", -1); },
                         [](NBTBuilder& n) { n.String("id", "minecraft:stone").Int("count", 2147483647); },
                         [](NBTBuilder& n) { n.Byte("Count", 3); },
                         [](NBTBuilder& n) { n.Compound("id").End().Byte("Count", 3); },
                         [](NBTBuilder& n) { n.String("id", "minecraft:stone").String("count", "3"); },
                         [](NBTBuilder& n) { OldItem(n, "minecraft:air", 1); }});
         },
         {}},
        {"an Items that is not a list", [](NBTBuilder& nbt) { nbt.Int("Items", 4); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NBTBuilder nbt;
        // The root stands for the block entity itself, so the case's tags are added beside its id.
        nbt.Compound("").String("id", "minecraft:chest");
        c.entity(nbt);
        NBTFile file;
        LoadNBT(file, Compress(nbt.End().Bytes(), Compression::Gzip));
        EXPECT_EQ(Flat(ContentsOf(*file.Root())), c.expected);
    }
}

// The outermost box is level 0 and eight more are followed inside it, so 9 boxes are counted. The
// stick at level 20 is beyond the limit and must not appear. The limit bounds the recursion on
// documents nested on purpose or by damage.
TEST(Contents, BoxesInBoxesAreCountedEightDeep) {
    // Twenty shulker boxes each inside the last, a stick in the innermost.
    std::function<void(NBTBuilder&, int)> box = [&](NBTBuilder& n, int level) {
        if (level == 20) {
            OldItem(n, "minecraft:stick", 1);
            return;
        }
        OldItem(n, "minecraft:shulker_box", 1);
        n.Compound("tag").Compound("BlockEntityTag");
        // Each level opens two compounds and an item list before it calls itself, and closes the
        // compounds on the way back, so the document stays balanced at any depth.
        Items(n, {[&](NBTBuilder& m) { box(m, level + 1); }});
        n.End().End();
    };
    NBTBuilder nbt;
    nbt.Compound("");
    Items(nbt, {[&](NBTBuilder& n) { box(n, 0); }});
    NBTFile file;
    LoadNBT(file, Compress(nbt.End().Bytes(), Compression::Gzip));
    EXPECT_EQ(Flat(ContentsOf(*file.Root())), (Rows{{"minecraft:shulker_box", 9}}));
}

// One layout is written by four writers, so a difference between the results comes from how a
// format's block entities are written or read, not from the build.
TEST(Contents, TheSameChestsInEveryFormatHoldTheSame) {
    // Two chests and a hopper in a 3 x 2 x 2 build; only the cells of y 1 counted the second time.
    SchematicLayout layout;
    layout.width = 3, layout.height = 2, layout.length = 2;
    // In x, z, y order, index 7 is (1 * 2 + 0) * 3 + 1, the cell x 1, y 1, z 0. The ids 54 and 154
    // must stand where the block entities below are placed.
    layout.blocks = {54, 0, 154, 0, 0, 0, 0, 54, 0, 1, 1, 1};
    layout.data.assign(12, 0);
    auto chest = [](const char* item, uint8_t count) {
        // These bytes are the bare Items tag with no compound around it, to be set among a block
        // entity's other tags by each format's writer.
        NBTBuilder items;
        Items(items, {[&](NBTBuilder& n) { OldItem(n, item, count); }});
        return items.Bytes();
    };
    layout.tileEntities = {{0, 0, 0, "Chest", chest("minecraft:diamond", 5)},
                           {2, 0, 0, "Hopper", chest("minecraft:coal", 12)},
                           {1, 1, 0, "Chest", chest("minecraft:diamond", 60)}};
    const struct {
        const char* format;
        std::vector<uint8_t> file;
    } formats[] = {{"classic", Compress(BuildSchematicNBT(layout), Compression::Gzip)},
                   {"sponge", Compress(SpongeNBT(layout), Compression::Gzip)},
                   {"litematic", Compress(LitematicNBT(layout), Compression::Gzip)},
                   {"structure", Compress(StructureNBT(layout), Compression::Gzip)}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        auto s = LoadSchematic(f.file, "build.schematic");
        // The second corner is exclusive, so the model's size takes in the whole build: 5 + 60
        // diamonds and the hopper's coal. Starting at y 1 leaves just the chest with 60.
        EXPECT_EQ(Flat(CountContents(*s, {0, 0, 0}, {3, 2, 2})),
                  (Rows{{"minecraft:diamond", 65}, {"minecraft:coal", 12}}));
        EXPECT_EQ(Flat(CountContents(*s, {0, 1, 0}, {3, 2, 2})), (Rows{{"minecraft:diamond", 60}}));
    }
    const std::vector<ContentRow> rows = {{"minecraft:diamond", 65}, {"a,b", 1}};
    // A name with a comma in it is quoted, or it would split into two columns.
    EXPECT_EQ(ContentsCsv(rows), "in containers,minecraft:diamond,65\nin containers,\"a,b\",1\n");
}

}  // namespace

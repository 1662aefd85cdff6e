#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class NBTTagBase;
class Schematic;

// One line of what containers hold: an item by name and how many.
struct ContentRow {
    std::string item;  // namespaced, as the file names it ("minecraft:diamond")
    int64_t count = 0;
};

// The items a block entity holds: every block entity with a list "Items" (chests, trapped chests,
// barrels, shulker boxes, hoppers, dispensers, droppers, furnaces, brewing stands and the like),
// in the old layout (a byte "Count", an "id" by name or by classic number) and the new one (an int
// "count", which may be left out for one), in the compound itself or under "Data" as Sponge files
// keep it. Items that hold items (a shulker box in a chest) add what they hold, in either layout
// ("tag.BlockEntityTag.Items", or the component "minecraft:container"), to a depth of eight.
// Adds to `rows` (one row per item, as found); hostile values (negative or huge counts, deep
// nesting, wrong tag types) are skipped, never thrown.
void AddContents(const NBTTagBase& blockEntity, std::vector<ContentRow>& rows);

// What the containers among the cells from `low` to `high` (x, y, z; high exclusive) hold: one row
// per item, the most numerous first, then by name.
std::vector<ContentRow> CountContents(const Schematic& schematic, std::array<int, 3> low,
                                      std::array<int, 3> high);
// What one block entity holds, as CountContents orders it.
std::vector<ContentRow> ContentsOf(const NBTTagBase& blockEntity);
// The rows merged by item and ordered: the most numerous first, then by name.
std::vector<ContentRow> MergeContents(std::vector<ContentRow> rows);

// The rows as comma-separated values, one "in containers,<item>,<count>" a row.
std::string ContentsCsv(const std::vector<ContentRow>& rows);
// Rows of items as a table in columns for a terminal: `heading` over the items, then the count,
// the stacks of 64 and (with `shulkerBoxes`) the shulker boxes, and a total.
std::string ItemCountTable(const std::vector<ContentRow>& rows, const std::string& heading,
                           bool shulkerBoxes);
// The rows as a table in columns for a terminal, under the heading "In containers", with a total.
std::string ContentsTable(const std::vector<ContentRow>& rows);

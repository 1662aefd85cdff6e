#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Schematic;

// One line of a material list: the blocks of one id and data value.
struct MaterialRow {
    std::string name;  // the block table's state name, or "id:data" when it has none
    int32_t id = 0;
    uint8_t data = 0;
    int64_t count = 0;
};

// The blocks of the cells from `low` to `high` (x, y, z; high exclusive, clamped to the cuboid),
// air left out: one row per id and data value, the most numerous first, then by name.
std::vector<MaterialRow> CountMaterials(Schematic& schematic, std::array<int, 3> low,
                                        std::array<int, 3> high);

// Items to carry: "3 x 64 + 5" for 197; "5" below a stack.
std::string StacksText(int64_t count);
// Shulker boxes of 27 stacks of 64 that `count` fills, to two decimals: "0.11".
std::string ShulkerBoxesText(int64_t count);
// "id:data".
std::string IdDataText(const MaterialRow& row);
// A field of comma-separated values: quoted (its quotes doubled) when it holds a comma, a quote or
// a line break.
std::string CsvField(const std::string& text);
// The rows as comma-separated values with a header line; names holding commas are quoted.
std::string MaterialsCsv(const std::vector<MaterialRow>& rows);
// The rows as a table in columns for a terminal, with a header line and a total.
std::string MaterialsTable(const std::vector<MaterialRow>& rows);

// What the cell holds, for the status bar: "12, 3, 40  54:2  minecraft:chest[facing=north]" and,
// for a block entity, its id and what it says: "  (Chest)", "  (Sign: \"Hello\" / \"there\")".
std::string DescribeCell(Schematic& schematic, int x, int y, int z);

/*
 * Builds material lists from a schematic and turns them into text. CountMaterials tallies a box of
 * cells into sorted rows, and MaterialsCsv and MaterialsTable print such rows in the order given,
 * sharing the small formatters for stacks, boxes and id:data. DescribeCell stands apart: it
 * describes one cell, including its block entity.
 */
#include "world/Materials.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "world/NBTTag.h"
#include "world/Schematic.h"

std::vector<MaterialRow> CountMaterials(Schematic& schematic, std::array<int, 3> low,
                                        std::array<int, 3> high) {
    const int size[3] = {schematic.Width, schematic.Height, schematic.Length};
    for (int axis = 0; axis < 3; ++axis) {
        // `low` is clamped first because `high` is then held at or above it, so a reversed or
        // outlying range becomes empty: on an axis of 10, 12 to 15 becomes 10 to 10. The inner max
        // keeps clamp's bounds in order for a negative size.
        low[axis] = std::clamp(low[axis], 0, std::max(size[axis], 0));
        high[axis] = std::clamp(high[axis], low[axis], std::max(size[axis], 0));
    }
    struct Seen {
        int64_t count = 0;
        int x = 0, y = 0, z = 0;  // the first cell: the schematic names the block there
    };
    std::unordered_map<uint64_t, Seen> counts;
    for (int y = low[1]; y < high[1]; ++y) {
        for (int z = low[2]; z < high[2]; ++z) {
            for (int x = low[0]; x < high[0]; ++x) {
                const Block& block = schematic.GetBlock(x, y, z);
                if (block.ID != 0) {
                    // Id and data share one key: 54:2 becomes 54 * 256 + 2 = 13,826. Going through
                    // uint32_t keeps a negative id from spreading its sign into the upper bits, so
                    // the shift and cast below restore it.
                    Seen& seen =
                        counts[static_cast<uint64_t>(static_cast<uint32_t>(block.ID)) << 8 | block.Data];
                    // A count of 0 marks an entry just made by the lookup, so only the first
                    // cell's position is kept.
                    if (seen.count++ == 0) {
                        seen.x = x, seen.y = y, seen.z = z;
                    }
                }
            }
        }
    }
    std::vector<MaterialRow> rows;
    rows.reserve(counts.size());
    for (const auto& [key, seen] : counts) {
        MaterialRow row;
        row.id = static_cast<int32_t>(key >> 8);
        row.data = static_cast<uint8_t>(key & 0xff);
        row.count = seen.count;
        // The table's name, or the file's own for a block the table does not know.
        row.name = schematic.GetBlockState(seen.x, seen.y, seen.z);
        // Filled in before sorting, since names break ties between equal counts.
        if (row.name.empty()) {
            row.name = IdDataText(row);
        }
        rows.push_back(std::move(row));
    }
    // The hash map yields its entries in no useful order. Larger counts come first, then names
    // ascending, then ids for equal names.
    std::sort(rows.begin(), rows.end(), [](const MaterialRow& a, const MaterialRow& b) {
        return a.count != b.count ? a.count > b.count : a.name != b.name ? a.name < b.name : a.id < b.id;
    });
    return rows;
}

std::string StacksText(int64_t count) {
    const int64_t stacks = count / 64, rest = count % 64;
    if (stacks == 0) {
        return std::to_string(rest);
    }
    // An exact multiple drops the remainder: 128 gives "2 x 64", 130 gives "2 x 64 + 2". Counts
    // below 64, 0 included, have returned above.
    return std::to_string(stacks) + " x 64" + (rest != 0 ? " + " + std::to_string(rest) : "");
}

std::string ShulkerBoxesText(int64_t count) {
    char text[32];
    // One box holds 27 * 64 = 1,728 items, so 864 gives "0.50". Items are assumed to stack to 64,
    // as in StacksText.
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(count) / (27.0 * 64.0));
    return text;
}

std::string IdDataText(const MaterialRow& row) {
    return std::to_string(row.id) + ":" + std::to_string(row.data);
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (const char c : text) {
        // A quote inside the field is written twice, so a"b comes out as "a""b".
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return out + "\"";
}

std::string MaterialsCsv(const std::vector<MaterialRow>& rows) {
    std::string csv = "name,id:data,count,stacks of 64,shulker boxes\n";
    for (const MaterialRow& row : rows) {
        // Only the name and the stacks text go through CsvField; the other fields hold just
        // digits, signs, a colon or a point.
        csv += CsvField(row.name) + "," + IdDataText(row) + "," + std::to_string(row.count) + "," +
               CsvField(StacksText(row.count)) + "," + ShulkerBoxesText(row.count) + "\n";
    }
    return csv;
}

std::string MaterialsTable(const std::vector<MaterialRow>& rows) {
    // Starts at the length of "Block" and "Total", the two labels that are not row names. `line`
    // subtracts a name's size from this width unsigned, so the width must cover every name before
    // the first line is made.
    size_t nameWidth = 5;
    int64_t total = 0;
    for (const MaterialRow& row : rows) {
        nameWidth = std::max(nameWidth, row.name.size());
        total += row.count;
    }
    auto line = [&](const std::string& name, const std::string& idData, const std::string& count,
                    const std::string& stacks, const std::string& boxes) {
        char text[96];
        // The name is joined outside this fixed buffer because its length has no bound here. The
        // widths are minimums: a longer value pushes the later columns right rather than being
        // cut.
        std::snprintf(text, sizeof text, " %-9s %10s  %-14s %13s\n", idData.c_str(), count.c_str(),
                      stacks.c_str(), boxes.c_str());
        return name + std::string(nameWidth - name.size(), ' ') + text;
    };
    std::string table = line("Block", "id:data", "count", "stacks of 64", "shulker boxes");
    for (const MaterialRow& row : rows) {
        table += line(row.name, IdDataText(row), std::to_string(row.count), StacksText(row.count),
                      ShulkerBoxesText(row.count));
    }
    // Stacks and boxes are worked out from the summed count, not added up from the rows: two rows
    // of 32 total "1 x 64".
    table += line("Total", "", std::to_string(total), StacksText(total), ShulkerBoxesText(total));
    return table;
}

std::string DescribeCell(Schematic& schematic, int x, int y, int z) {
    const Block& block = schematic.GetBlock(x, y, z);
    // Only id and data are filled in, which is all that IdDataText reads.
    MaterialRow row;
    row.id = block.ID;
    row.data = block.Data;
    std::string text =
        std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + "  " + IdDataText(row);
    const std::string name = schematic.GetBlockState(x, y, z);
    if (!name.empty()) {
        text += "  " + name;
    }
    const NBTTagBase* entity = schematic.GetTileEntity(x, y, z);
    if (entity == nullptr) {
        return text;
    }
    auto stringOf = [&](const char* child) {
        // A null result or a tag of another type gives an empty string, which the code below
        // treats as nothing to show.
        const auto* tag = dynamic_cast<const NBTTagString*>(entity->Find(child));
        return tag != nullptr ? tag->value : std::string();
    };
    std::string entityText = stringOf("id");
    std::string lines;
    for (const char* line : {"Text1", "Text2", "Text3", "Text4"}) {
        const std::string said = stringOf(line);
        // Sign text may be stored as JSON, where a blank line is a pair of quotes rather than an
        // empty string; both are skipped, so no stray " / " appears.
        if (!said.empty() && said != "\"\"") {
            lines += (lines.empty() ? "" : " / ") + said;
        }
    }
    if (!lines.empty()) {
        entityText += ": " + lines;
    }
    if (!entityText.empty()) {
        text += "  (" + entityText + ")";
    }
    return text;
}

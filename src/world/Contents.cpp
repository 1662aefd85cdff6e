/*
 * Gathers item stacks from the tags of block entities into plain rows, then merges, orders and
 * prints them. AddContents finds the item list, and AddItems and AddItem call each other for items
 * inside items, appending to one shared vector. ContentsOf and CountContents collect first and
 * merge once at the end, so an item met in many places ends as one row. The text functions print
 * the rows in the order they are given.
 */
#include "world/Contents.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "world/BlockStates.h"
#include "world/Materials.h"
#include "world/NBTTag.h"
#include "world/Schematic.h"

namespace {

constexpr int kMostDepth = 8;            // items in items in items ...
constexpr int64_t kMostCount = 1 << 30;  // more in one slot is no real file

const NBTTagContainer* ListOf(const NBTTagBase* tag) {
    // A cast of null gives null, so a tag that is absent and one of the wrong type look alike to
    // the callers.
    return dynamic_cast<const NBTTagContainer*>(tag);
}

// The item's name: "minecraft:" before a bare name; a classic number named as the block table
// names that block, else "#<number>".
std::string ItemName(const NBTTagBase* id, int64_t damage) {
    if (const auto* text = dynamic_cast<const NBTTagString*>(id)) {
        const std::string& name = text->value;
        return name.find(':') == std::string::npos ? "minecraft:" + name : name;
    }
    int64_t number = 0;
    if (!NBTIntegerValue(id, number) || number < 0 || number > 32767) {
        // An empty name tells AddItem to drop the stack.
        return "";
    }
    // The damage picks the block's variant. It is clamped before it is narrowed to a byte, so 300
    // becomes 15 and does not wrap to 44.
    if (number > 0 && number < 256) {
        std::string state = BlockStates::Game().StateOf(
            static_cast<int32_t>(number), static_cast<uint8_t>(std::clamp<int64_t>(damage, 0, 15)));
        // The properties in brackets are cut off, so that states differing only in them share one
        // item name.
        if (const size_t bracket = state.find('['); bracket != std::string::npos) {
            state.erase(bracket);
        }
        if (!state.empty()) {
            return state;
        }
    }
    return "#" + std::to_string(number);
}

void AddItems(const NBTTagContainer& items, int depth, std::vector<ContentRow>& rows);

// One item stack (a compound of the old or the new layout), and what it holds.
void AddItem(const NBTTagBase& item, int depth, std::vector<ContentRow>& rows) {
    int64_t count = 1;  // the new layout leaves a count of one out
    if (const NBTTagBase* tag = item.Find("count"); tag != nullptr || (tag = item.Find("Count")) != nullptr) {
        if (!NBTIntegerValue(tag, count)) {
            return;
        }
        // The old layout's byte is signed in the game.
        if (tag->id == 1 && count > 127) {
            count -= 256;
        }
    }
    int64_t damage = 0;
    NBTIntegerValue(item.Find("Damage"), damage);
    const std::string name = ItemName(item.Find("id"), damage);
    // Leaving here skips the stack together with anything it holds.
    if (name.empty() || name == "minecraft:air" || count <= 0 || count > kMostCount) {
        return;
    }
    rows.push_back({name, count});
    // The container's own items are at depth 0. A stack at depth 8 still gets its row, but is not
    // opened; this bounds the recursion on deeply nested files.
    if (depth >= kMostDepth) {
        return;
    }
    if (const NBTTagContainer* inner = ListOf(item.Find("tag.BlockEntityTag.Items"))) {
        AddItems(*inner, depth + 1, rows);
    }
    // The new layout: slots of {slot, item}.
    if (const NBTTagContainer* slots = ListOf(item.Find("components.minecraft:container"))) {
        for (const NBTTagBase* slot : slots->value) {
            if (const NBTTagBase* inner = slot != nullptr ? slot->Find("item") : nullptr) {
                AddItem(*inner, depth + 1, rows);
            }
        }
    }
}

void AddItems(const NBTTagContainer& items, int depth, std::vector<ContentRow>& rows) {
    for (const NBTTagBase* item : items.value) {
        if (item != nullptr && ListOf(item) != nullptr) {
            AddItem(*item, depth, rows);
        }
    }
}

}  // namespace

void AddContents(const NBTTagBase& blockEntity, std::vector<ContentRow>& rows) {
    const NBTTagContainer* items = ListOf(blockEntity.Find("Items"));
    // The second place is tried only if the first has no list, so a block entity with both is not
    // counted twice. An empty "Items" list also counts as found.
    if (items == nullptr) {
        items = ListOf(blockEntity.Find("Data.Items"));
    }
    if (items != nullptr) {
        AddItems(*items, 0, rows);
    }
}

std::vector<ContentRow> MergeContents(std::vector<ContentRow> rows) {
    // The map sums by item and leaves the names in order. The stable sort below keeps that order
    // among equal counts, so dirt 5 comes before stone 5; with an unstable sort ties could change
    // places.
    std::map<std::string, int64_t> byItem;
    for (const ContentRow& row : rows) {
        byItem[row.item] += row.count;
    }
    std::vector<ContentRow> merged;
    for (const auto& [item, count] : byItem) {
        merged.push_back({item, count});
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const ContentRow& a, const ContentRow& b) { return a.count > b.count; });
    return merged;
}

std::vector<ContentRow> ContentsOf(const NBTTagBase& blockEntity) {
    std::vector<ContentRow> rows;
    AddContents(blockEntity, rows);
    return MergeContents(std::move(rows));
}

std::vector<ContentRow> CountContents(const Schematic& schematic, std::array<int, 3> low,
                                      std::array<int, 3> high) {
    const int64_t width = schematic.Width, length = schematic.Length, height = schematic.Height;
    std::vector<ContentRow> rows;
    for (const auto& [index, entity] : schematic.TileEntities()) {
        // Width and length are divisors below, so they are checked first. A height of zero needs
        // no check here, since y >= height then rejects each cell.
        if (entity == nullptr || index < 0 || width <= 0 || length <= 0) {
            continue;
        }
        // Undoes index = (y * length + z) * width + x. With width 4 and length 3, index 21 gives x
        // = 1, z = 5 % 3 = 2 and y = 5 / 3 = 1.
        const int64_t x = index % width, z = index / width % length, y = index / width / length;
        if (y >= height || x < low[0] || x >= high[0] || y < low[1] || y >= high[1] || z < low[2] ||
            z >= high[2]) {
            continue;
        }
        AddContents(*entity, rows);
    }
    return MergeContents(std::move(rows));
}

std::string ContentsCsv(const std::vector<ContentRow>& rows) {
    std::string csv;
    for (const ContentRow& row : rows) {
        // The name can come straight from the file, so it goes through CsvField; the count is
        // digits alone.
        csv += "in containers," + CsvField(row.item) + "," + std::to_string(row.count) + "\n";
    }
    return csv;
}

std::string ItemCountTable(const std::vector<ContentRow>& rows, const std::string& heading,
                           bool shulkerBoxes) {
    // The first column is as wide as its longest text. The padding in `line` subtracts unsigned
    // sizes, so this width must cover each text passed there; a heading of five letters or more
    // also covers "Total".
    size_t width = heading.size();
    int64_t total = 0;
    for (const ContentRow& row : rows) {
        width = std::max(width, row.item.size());
        total += row.count;
    }
    auto line = [&](const std::string& item, const std::string& count, const std::string& stacks,
                    const std::string& boxes) {
        // Only the number columns go through the fixed buffer. The item name is joined outside it,
        // so a long name is not cut.
        char text[96];
        if (shulkerBoxes) {
            std::snprintf(text, sizeof text, " %10s  %-14s %13s\n", count.c_str(), stacks.c_str(),
                          boxes.c_str());
        } else {
            std::snprintf(text, sizeof text, " %10s  %s\n", count.c_str(), stacks.c_str());
        }
        return item + std::string(width - item.size(), ' ') + text;
    };
    std::string table = line(heading, "count", "stacks of 64", "shulker boxes");
    for (const ContentRow& row : rows) {
        table +=
            line(row.item, std::to_string(row.count), StacksText(row.count), ShulkerBoxesText(row.count));
    }
    table += line("Total", std::to_string(total), StacksText(total), ShulkerBoxesText(total));
    return table;
}

std::string ContentsTable(const std::vector<ContentRow>& rows) {
    return ItemCountTable(rows, "In containers", false);
}

/*
 * Works out which items, and how many, stand for blocks in given states, and lists the totals as
 * CSV or as a terminal table. ItemForState handles one state: it splits off the namespace, derives
 * a factor per block from the name and properties, and only then swaps the block's name for the
 * item's. ItemsOf runs it over a material list, drops what comes to nothing and merges rows that
 * ended up as the same item. The two output functions expect such merged rows. Nothing here keeps
 * mutable state; the rename table is built on first use and only read after that.
 */
#include "world/Items.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

#include "world/BlockStates.h"

namespace {

// The length test has to come first: for a text shorter than the ending the subtraction would wrap
// and substr would throw.
bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// An absent property and one with an empty value both come back as an empty string, and the
// callers treat them alike. The first match wins.
std::string Property(const BlockProperties& properties, std::string_view key) {
    for (const auto& [name, value] : properties) {
        if (name == key) {
            return value;
        }
    }
    return "";
}

// A property that counts (candles, pickles, layers): 1 when absent or not a number from 1 to 64.
int64_t CountOf(const BlockProperties& properties, std::string_view key) {
    const std::string value = Property(properties, key);
    // Text that is no number gives 0 and an overflowing one the end of long's range, so both fail
    // the range test and count as 1. Leading digits are enough: "3x" counts as 3.
    const long n = value.empty() ? 1 : std::strtol(value.c_str(), nullptr, 10);
    return n >= 1 && n <= 64 ? n : 1;
}

// Blocks whose item has another name (the game's, without "minecraft:").
const std::map<std::string_view, std::string_view>& Renamed() {
    static const std::map<std::string_view, std::string_view> renamed = {
        {"wall_torch", "torch"},
        {"soul_wall_torch", "soul_torch"},
        {"redstone_wall_torch", "redstone_torch"},
        {"redstone_wire", "redstone"},
        {"wheat", "wheat_seeds"},
        {"carrots", "carrot"},
        {"potatoes", "potato"},
        {"beetroots", "beetroot_seeds"},
        {"cocoa", "cocoa_beans"},
        {"melon_stem", "melon_seeds"},
        {"attached_melon_stem", "melon_seeds"},
        {"pumpkin_stem", "pumpkin_seeds"},
        {"attached_pumpkin_stem", "pumpkin_seeds"},
        {"sweet_berry_bush", "sweet_berries"},
        {"torchflower_crop", "torchflower_seeds"},
        {"pitcher_crop", "pitcher_pod"},
        {"cave_vines", "glow_berries"},
        {"cave_vines_plant", "glow_berries"},
        {"tripwire", "string"},
        {"bamboo_sapling", "bamboo"},
        {"kelp_plant", "kelp"},
        {"twisting_vines_plant", "twisting_vines"},
        {"weeping_vines_plant", "weeping_vines"},
    };
    return renamed;
}

// Nothing a builder gathers.
bool NotGathered(std::string_view name) {
    static constexpr std::array<std::string_view, 12> kNone = {
        "air",        "cave_air",    "void_air",      "fire",        "soul_fire",     "nether_portal",
        "end_portal", "end_gateway", "moving_piston", "piston_head", "bubble_column", "frosted_ice"};
    return std::find(kNone.begin(), kNone.end(), name) != kNone.end();
}

// Plants two blocks tall, counted at their lower half.
bool TallPlant(std::string_view name) {
    // The name alone excludes nothing: ItemForState drops a cell only when its half is also
    // "upper".
    static constexpr std::array<std::string_view, 9> kTall = {
        "sunflower",  "lilac",         "rose_bush",     "peony",         "tall_grass",
        "large_fern", "tall_seagrass", "pitcher_plant", "small_dripleaf"};
    return std::find(kTall.begin(), kTall.end(), name) != kTall.end();
}

}  // namespace

// Counting comes before renaming because the tests look at the block's own name. For 10 blocks of
// oak_slab[type=double] the factor becomes 2, no rename applies, and the result is 20 of
// minecraft:oak_slab.
GatheredItem ItemForState(std::string_view state, int64_t blocks) {
    std::string full;
    BlockProperties properties;
    if (!BlockStates::ParseState(state, full, properties)) {
        // A state that cannot be parsed becomes an item under its whole text, so its blocks stay
        // in the list instead of vanishing.
        return {std::string(state), blocks};
    }
    const size_t colon = full.find(':');
    const std::string space = colon == std::string::npos ? "minecraft" : full.substr(0, colon);
    std::string name = colon == std::string::npos ? full : full.substr(colon + 1);
    if (space != "minecraft") {
        return {full, blocks};  // a mod's block: its own item
    }
    if (NotGathered(name)) {
        // The name is kept beside the 0; ItemsOf drops the row by its count.
        return {"minecraft:" + name, 0};
    }
    int64_t each = 1;
    // Each half is a cell of its own, so counting one of the two gives one item for the pair. A
    // state that lacks the property keeps the factor 1.
    if ((EndsWith(name, "_door") || TallPlant(name)) && Property(properties, "half") == "upper") {
        each = 0;
    } else if (EndsWith(name, "_bed") && Property(properties, "part") == "head") {
        each = 0;
    } else if (EndsWith(name, "_slab") && Property(properties, "type") == "double") {
        each = 2;
    } else if (name == "candle" || EndsWith(name, "_candle")) {
        each = CountOf(properties, "candles");
    } else if (name == "sea_pickle") {
        each = CountOf(properties, "pickles");
    } else if (name == "snow") {
        each = CountOf(properties, "layers");
    } else if (name == "water" || name == "lava") {
        // A source is a bucket of it; what flows from it is not gathered.
        const std::string level = Property(properties, "level");
        // A missing level is taken for a source, just as "0" is.
        if (!level.empty() && level != "0") {
            return {"minecraft:" + name, 0};
        }
        name += "_bucket";
    }
    // Torches need their entries in this table because none of the wall endings below covers them.
    if (const auto renamed = Renamed().find(name); renamed != Renamed().end()) {
        name = renamed->second;
    } else {
        // On a wall, the item is the one of the floor: oak_wall_sign, white_wall_banner,
        // skeleton_wall_skull, zombie_wall_head, tube_coral_wall_fan.
        for (std::string_view wall : {"_wall_sign", "_wall_hanging_sign", "_wall_banner", "_wall_skull",
                                      "_wall_head", "_coral_wall_fan"}) {
            if (EndsWith(name, wall)) {
                // The six characters of "_wall_" shrink to one underscore, which keeps both sides
                // joined: oak_wall_hanging_sign becomes oak_hanging_sign. The search cannot fail,
                // since each ending in the list contains that text.
                name.replace(name.rfind("_wall_"), 6, "_");
                break;
            }
        }
    }
    return {"minecraft:" + name, each * blocks};
}

// Rows that differ as blocks can meet as one item: 5 of wall_torch and 3 of torch both arrive here
// as torch, and the merge leaves one row of 8.
std::vector<ContentRow> ItemsOf(const std::vector<MaterialRow>& rows) {
    std::vector<ContentRow> items;
    for (const MaterialRow& row : rows) {
        const GatheredItem gathered = ItemForState(row.name, row.count);
        if (gathered.count > 0) {
            items.push_back({gathered.item, gathered.count});
        }
    }
    return MergeContents(std::move(items));
}

std::string ItemsCsv(const std::vector<ContentRow>& rows) {
    std::string csv = "item,count,stacks of 64,shulker boxes\n";
    for (const ContentRow& row : rows) {
        // An item can hold commas when ItemForState kept an unparsed state whole, so it has to be
        // quoted where needed.
        csv += CsvField(row.item) + "," + std::to_string(row.count) + "," + CsvField(StacksText(row.count)) +
               "," + ShulkerBoxesText(row.count) + "\n";
    }
    return csv;
}

std::string ItemsTable(const std::vector<ContentRow>& rows) {
    return ItemCountTable(rows, "Item", true);
}

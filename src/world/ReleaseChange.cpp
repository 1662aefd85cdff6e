#include "world/ReleaseChange.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "world/GameVersions.h"

namespace {

constexpr std::string_view kGame = "minecraft:";

// Blocks with the block an older release has that looks most like them.
constexpr std::pair<std::string_view, std::string_view> kNearest[] = {
    {"deepslate", "stone"},
    {"chiseled_deepslate", "chiseled_stone_bricks"},
    {"cracked_deepslate_bricks", "cracked_stone_bricks"},
    {"cracked_deepslate_tiles", "cracked_stone_bricks"},
    {"reinforced_deepslate", "obsidian"},
    {"tuff", "andesite"},
    {"calcite", "diorite"},
    {"smooth_basalt", "stone"},
    {"basalt", "stone"},
    {"polished_basalt", "smooth_stone"},
    {"blackstone", "cobblestone"},
    {"polished_blackstone", "stone"},
    {"gilded_blackstone", "cobblestone"},
    {"amethyst_block", "purpur_block"},
    {"budding_amethyst", "purpur_block"},
    {"moss_block", "green_wool"},
    {"moss_carpet", "green_carpet"},
    {"pale_moss_block", "moss_block"},
    {"pale_moss_carpet", "moss_carpet"},
    {"rooted_dirt", "coarse_dirt"},
    {"mud", "dirt"},
    {"packed_mud", "dirt"},
    {"mud_bricks", "bricks"},
    {"mud_brick_slab", "brick_slab"},
    {"mud_brick_stairs", "brick_stairs"},
    {"mud_brick_wall", "brick_wall"},
    {"dripstone_block", "granite"},
    {"crying_obsidian", "obsidian"},
    {"netherite_block", "obsidian"},
    {"ancient_debris", "netherrack"},
    {"soul_soil", "soul_sand"},
    {"crimson_nylium", "netherrack"},
    {"warped_nylium", "netherrack"},
    {"nether_gold_ore", "nether_quartz_ore"},
    {"shroomlight", "glowstone"},
    {"warped_wart_block", "nether_wart_block"},
    {"honey_block", "slime_block"},
    {"crimson_stem", "oak_log"},
    {"warped_stem", "oak_log"},
    {"stripped_crimson_stem", "stripped_oak_log"},
    {"stripped_warped_stem", "stripped_oak_log"},
    {"crimson_hyphae", "oak_wood"},
    {"warped_hyphae", "oak_wood"},
    {"stripped_crimson_hyphae", "stripped_oak_wood"},
    {"stripped_warped_hyphae", "stripped_oak_wood"},
    {"bamboo_block", "oak_log"},
    {"stripped_bamboo_block", "stripped_oak_log"},
    {"bamboo_mosaic", "oak_planks"},
    {"bamboo_mosaic_slab", "oak_slab"},
    {"bamboo_mosaic_stairs", "oak_stairs"},
    {"cherry_leaves", "oak_leaves"},
    {"pale_oak_leaves", "oak_leaves"},
    {"mangrove_leaves", "oak_leaves"},
    {"azalea_leaves", "oak_leaves"},
    {"flowering_azalea_leaves", "oak_leaves"},
    {"copper_block", "cut_red_sandstone"},
    {"raw_copper_block", "cut_red_sandstone"},
    {"raw_iron_block", "iron_block"},
    {"raw_gold_block", "gold_block"},
    {"chain", "iron_bars"},
    {"lantern", "torch"},
    {"soul_lantern", "lantern"},
    {"soul_torch", "torch"},
    {"soul_wall_torch", "wall_torch"},
    {"tinted_glass", "black_stained_glass"},
    {"target", "hay_block"},
    {"lodestone", "chiseled_stone_bricks"},
    {"respawn_anchor", "crying_obsidian"},
    {"sculk", "black_concrete"},
    {"quartz_bricks", "chiseled_quartz_block"},
};

// Families named by a prefix (a newer wood, deepslate) and the older family they stand in for.
constexpr std::pair<std::string_view, std::string_view> kFamilies[] = {
    {"pale_oak_", "oak_"},
    {"cherry_", "oak_"},
    {"bamboo_", "oak_"},
    {"mangrove_", "oak_"},
    {"crimson_", "oak_"},
    {"warped_", "oak_"},
    {"stripped_pale_oak_", "stripped_oak_"},
    {"stripped_cherry_", "stripped_oak_"},
    {"stripped_mangrove_", "stripped_oak_"},
    {"cobbled_deepslate", "cobblestone"},
    {"polished_deepslate", "polished_andesite"},
    {"deepslate_brick", "stone_brick"},
    {"deepslate_tile", "stone_brick"},
    {"deepslate_", ""},  // deepslate_iron_ore: iron_ore
    {"polished_blackstone_brick", "stone_brick"},
    {"polished_blackstone", "stone"},
    {"blackstone", "cobblestone"},
    {"polished_tuff", "polished_andesite"},
    {"tuff_brick", "stone_brick"},
    {"tuff", "andesite"},
    {"waxed_", ""},
    {"exposed_", ""},
    {"weathered_", ""},
    {"oxidized_", ""},
    {"cut_copper", "cut_red_sandstone"},
};

// The values a property's older or newer values stand for, where a release changed them (walls'
// sides were true and false up to 1.16).
constexpr struct {
    // Tried in order, and only for a value the block does not have itself. An entry counts only if
    // the block has what it becomes, which lets both directions share one table: "low" and "tall"
    // both fold into "true", while "true" comes back as "low".
    std::string_view value, becomes;
} kValues[] = {{"true", "low"}, {"false", "none"}, {"low", "true"}, {"tall", "true"}, {"none", "false"}};

// The name that stands in for `name` in a release that lacks it, or "" where nothing does.
std::string Nearer(const std::string& name) {
    // Whole names go before prefixes, as the prefix rule would make names of no block:
    // "bamboo_mosaic_slab" is "oak_slab" here, but the "bamboo_" family would give
    // "oak_mosaic_slab".
    for (const auto& [newer, older] : kNearest) {
        if (name == newer) {
            return std::string(older);
        }
    }
    // The first prefix that fits wins, so a longer one must stand before a shorter one it begins
    // with. "deepslate_brick_stairs" meets "deepslate_brick" and becomes "stone_brick_stairs"; if
    // "deepslate_" stood first, it would become "brick_stairs".
    for (const auto& [prefix, older] : kFamilies) {
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
            return std::string(older) + name.substr(prefix.size());
        }
        // A prefix without a trailing underscore may also be a block's full name, as
        // "cobbled_deepslate" is; one with an underscore is only ever the start of a name.
        if (prefix.back() != '_' && name == prefix) {
            return std::string(older);
        }
    }
    return "";
}

}  // namespace

ChangedState ChangeRelease(const GameVersions& versions, const std::string& name,
                           const BlockProperties& properties, int from, int to) {
    // Starts as the unchanged state, which is what both early returns hand back, with nothing
    // marked as replaced or dropped.
    ChangedState changed{name, properties, false, {}};
    if (name.compare(0, kGame.size(), kGame) != 0 || from == to) {
        return changed;
    }
    std::string plain = versions.Renamed(name.substr(kGame.size()), from, to);
    if (versions.Block(from, name.substr(kGame.size())) == nullptr && versions.Block(to, plain) == nullptr) {
        return changed;  // a name neither release has: nothing is known of it
    }
    const BlockDefinition* block = versions.Block(to, plain);
    // What stands in for it, and what stands in for that where the release lacks it too.
    for (int step = 0; block == nullptr && step < 4; ++step) {
        plain = Nearer(plain);
        if (plain.empty()) {
            break;
        }
        block = versions.Block(to, plain);
        // Set only here and for air, so a block that was merely renamed does not count as
        // replaced.
        changed.replaced = true;
    }
    if (block == nullptr) {
        changed.name = "minecraft:air";
        changed.replaced = true;
        // Air takes no properties, so every one the state had is reported as dropped.
        for (const auto& [key, value] : properties) {
            changed.dropped.push_back(key);
        }
        changed.properties.clear();
        return changed;
    }
    changed.name = std::string(kGame) + plain;
    // Rebuilt from the caller's properties, in their order, with only what the found block
    // accepts.
    changed.properties.clear();
    for (const auto& [key, value] : properties) {
        const BlockProperty* property = block->Property(key);
        if (property == nullptr) {
            changed.dropped.push_back(key);
            continue;
        }
        const auto& values = property->values;
        if (std::find(values.begin(), values.end(), value) != values.end()) {
            changed.properties.emplace_back(key, value);
            continue;
        }
        // Views a literal of kValues, so it outlives the loop; empty means no entry fitted, as no
        // entry becomes an empty value.
        std::string_view stands;
        for (const auto& v : kValues) {
            if (v.value == value && std::find(values.begin(), values.end(), v.becomes) != values.end()) {
                stands = v.becomes;
                break;
            }
        }
        if (stands.empty()) {
            changed.dropped.push_back(key);
        } else {
            changed.properties.emplace_back(key, std::string(stands));
        }
    }
    return changed;
}

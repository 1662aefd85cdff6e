/*
 * Compares two block models cell by cell and sums up what was added, removed, changed or kept,
 * along with the block names whose totals differ. The models number their palettes independently,
 * so NumberStatesAlike first gives both a common set of integer keys. DiffModels then walks the
 * box from AlignVersions, reads a key from each side through KeyAt and compares plain integers.
 * Key 0 means air and also any place outside a model, which lets models of different sizes share
 * one loop.
 */
#include "world/ModelDiff.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "world/BlockStates.h"
#include "world/Schematic.h"

SharedStates NumberStatesAlike(const Schematic& before, const Schematic& after) {
    SharedStates shared;
    shared.names.emplace_back("minecraft:air");
    std::unordered_map<std::string, uint32_t> keyOf;
    // Run once for each model with the same `keyOf`, so a state that both hold gets the same key
    // in both.
    auto number = [&](const StatePalette& states, std::vector<uint32_t>& keys) {
        keys.resize(states.Size());
        for (uint32_t e = 0; e < states.Size(); ++e) {
            const PaletteState& state = states[e];
            if (state.id == 0) {
                // Entries with id 0 skip the text comparison and share the key that names[0] was
                // set up for.
                keys[e] = 0;
                continue;
            }
            std::string name;
            BlockProperties properties;
            if (!BlockStates::ParseState(BlockStates::Game().WithDefaults(state.text), name, properties)) {
                // Where the completed text does not parse, the properties the palette already
                // holds are used, without defaults filled in.
                name = state.name;
                properties = state.properties;
            }
            // Sorting makes the order of properties irrelevant: facing=north,half=top and
            // half=top,facing=north build the same canonical text.
            std::sort(properties.begin(), properties.end());
            std::string canonical = state.name;
            for (const auto& [key, value] : properties) {
                canonical += "," + key + "=" + value;
            }
            // The next key is the current length of `names`, and a new name is pushed right after,
            // so a key is also its index there. States of one block get separate keys with equal
            // names.
            const auto [at, made] = keyOf.try_emplace(canonical, static_cast<uint32_t>(shared.names.size()));
            if (made) {
                shared.names.push_back(state.name);
            }
            keys[e] = at->second;
        }
    };
    number(before.States(), shared.before);
    number(after.States(), shared.after);
    return shared;
}

// Coordinates are 64-bit so that subtracting an offset cannot overflow; the bounds test must
// precede the narrowing to int.
uint32_t KeyAt(const Schematic& model, const std::vector<uint32_t>& keys, int64_t x, int64_t y, int64_t z) {
    if (x < 0 || y < 0 || z < 0 || x >= model.Width || y >= model.Height || z >= model.Length) {
        return 0;
    }
    return keys[model.Cells().EntryAt(static_cast<int>(x), static_cast<int>(y), static_cast<int>(z))];
}

// `before` spans 0 to its size and `after` spans offset to offset plus its size; the box covers
// both. With widths 10 and 8 and an offset of -3, x runs from -3 up to 10.
AlignedBox AlignVersions(const Schematic& before, const Schematic& after, std::array<int, 3> offset) {
    AlignedBox box;
    const int64_t sizes[2][3] = {{before.Width, before.Height, before.Length},
                                 {after.Width, after.Height, after.Length}};
    for (int axis = 0; axis < 3; ++axis) {
        const int64_t a = std::max<int64_t>(sizes[0][axis], 0), b = std::max<int64_t>(sizes[1][axis], 0);
        box.low[axis] = std::min<int64_t>(0, offset[axis]);
        box.high[axis] = std::max<int64_t>(a, offset[axis] + b);
    }
    return box;
}

ModelDiff DiffModels(const Schematic& before, const Schematic& after, std::array<int, 3> offset) {
    ModelDiff diff;
    const AlignedBox box = AlignVersions(before, after, offset);
    const int64_t* low = box.low;
    const int64_t* high = box.high;
    const SharedStates keys = NumberStatesAlike(before, after);
    // Counts by state first (few distinct ones), by name at the end.
    std::map<uint32_t, std::array<int64_t, 2>> byValue;
    // No key has this value, so the first block on each side looks up its counter.
    uint32_t lastBefore = ~0u, lastAfter = ~0u;
    std::array<int64_t, 2>* countBefore = nullptr;
    std::array<int64_t, 2>* countAfter = nullptr;
    for (int64_t y = low[1]; y < high[1]; ++y) {
        for (int64_t z = low[2]; z < high[2]; ++z) {
            for (int64_t x = low[0]; x < high[0]; ++x) {
                const uint32_t was = KeyAt(before, keys.before, x, y, z);
                // The loop runs in the cells of `before`, so the offset is subtracted to reach the
                // matching cell of `after`.
                const uint32_t now = KeyAt(after, keys.after, x - offset[0], y - offset[1], z - offset[2]);
                if (was == 0 && now == 0) {
                    continue;
                }
                if (was == 0) {
                    ++diff.added;
                } else if (now == 0) {
                    ++diff.removed;
                } else if (was != now) {
                    ++diff.changed;
                } else {
                    ++diff.unchanged;
                }
                if (was != 0) {
                    if (was != lastBefore) {
                        lastBefore = was;
                        // Runs of the same state reuse this pointer instead of searching the map
                        // per cell. It stays valid because inserting into a std::map does not move
                        // its elements.
                        countBefore = &byValue[was];
                    }
                    ++(*countBefore)[0];
                }
                if (now != 0) {
                    if (now != lastAfter) {
                        lastAfter = now;
                        countAfter = &byValue[now];
                    }
                    ++(*countAfter)[1];
                }
            }
        }
    }
    std::map<std::string, std::array<int64_t, 2>> byName;
    for (const auto& [value, counts] : byValue) {
        const std::string& name = keys.names[value];
        byName[name][0] += counts[0];
        byName[name][1] += counts[1];
    }
    for (const auto& [name, counts] : byName) {
        // A slab turned from top to bottom counts as changed above, but its name has the same
        // total on both sides and is left out here.
        if (counts[0] != counts[1]) {
            diff.materials.push_back({name, counts[0], counts[1]});
        }
    }
    return diff;
}

#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "world/BlockStates.h"

// One entry of a model's palette: a block state as the file stores it, and the classic id and data
// value the bundled block renderers draw it as, worked out once for the entry.
struct PaletteState {
    std::string name;            // with its namespace: "minecraft:oak_stairs", "create:shaft"
    BlockProperties properties;  // as stored, in the file's order
    std::string text;            // "minecraft:oak_stairs[facing=east,half=bottom]", as stored
    int32_t id = 0;              // the classic view
    uint8_t data = 0;
    bool known = false;        // the block table knows the name
    bool waterlogged = false;  // holds water besides its block
    // Made from a classic id and data value, which keep nothing of what the game works out from
    // the neighbours (joins, stair corners, door halves): that is worked out where it is drawn.
    bool classic = false;
    // The classic view as one number, id << 8 | data: below 256 for air.
    uint32_t Value() const { return static_cast<uint32_t>(id) << 8 | data; }
    // The state as the game tells states apart: its name and its properties in name order,
    // "minecraft:oak_stairs[facing=east,half=top]" for either order stored.
    std::string Canonical() const;
};

// The block states of a model, each kept once: cells hold indices into it. Entry 0 is air.
// A state from a file that names its blocks keeps its name and properties as stored; one from a
// classic file keeps its own id and data value as its view, and the state the block table gives
// that pair. Entries never move once made.
//
// Threads: Intern on one thread (the reader's) before cells are read; then any thread reads.
class StatePalette {
public:
    StatePalette();
    StatePalette(const StatePalette&) = delete;
    StatePalette& operator=(const StatePalette&) = delete;

    // The entry of a state named so ("minecraft:" may be left out; it is added) with these
    // properties as stored. The same name with the same properties in another order is the same
    // entry.
    uint32_t Intern(std::string_view name, const BlockProperties& properties);
    // The same for a state written as one string: "minecraft:oak_stairs[facing=east]".
    uint32_t Intern(std::string_view state);
    // The game's DataVersion the states to come were written by (0: it does not say). A name the
    // block table does not know is looked up again as the releases since renamed it, for its
    // view; the state keeps the name it was stored with.
    void SetDataVersion(int32_t dataVersion) { this->dataVersion = dataVersion; }
    // The entry of a classic cell: its id and data value as they are, and the state they stand for.
    uint32_t InternClassic(int32_t id, uint8_t data);

    const PaletteState& operator[](uint32_t entry) const { return entries[entry]; }
    size_t Size() const { return entries.size(); }

private:
    std::deque<PaletteState> entries;
    std::unordered_map<std::string, uint32_t> byKey;
    int32_t dataVersion = 0;

    uint32_t Add(std::string key, PaletteState state);
};

#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a file says of the build beside its blocks, as far as its format keeps it: litematics a
// name, an author, a description and two dates; Sponge schematics a name, an author, a date and the
// mods the build needs; structure files an author. Empty or 0 where the file says nothing.
struct ModelMetadata {
    std::string name, author, description;
    int64_t created = 0, modified = 0;  // milliseconds since 1970, UTC
    std::vector<std::string> requiredMods;

    bool Empty() const {
        return name.empty() && author.empty() && description.empty() && created == 0 && modified == 0 &&
               requiredMods.empty();
    }
    friend bool operator==(const ModelMetadata&, const ModelMetadata&) = default;
};

// The biomes a Sponge schematic keeps: a palette of biome names and, per cell, an index into it
// (version 3: every cell, (y * length + z) * width + x), or per column (version 2: z * width + x),
// its low byte in `low` and its high byte in `high` (empty while the palette has at most 256 names).
struct ModelBiomes {
    std::vector<std::string> palette;
    std::vector<uint8_t> low, high;
    bool columns = false;

    bool Empty() const { return palette.empty(); }
    // The biome of cell (x, y, z) of a width x length model, as an index into `palette`.
    uint32_t At(int64_t x, int64_t y, int64_t z, int64_t width, int64_t length) const {
        const size_t i = columns ? static_cast<size_t>(z * width + x) : static_cast<size_t>((y * length + z) * width + x);
        return high.empty() ? low[i] : (low[i] | static_cast<uint32_t>(high[i]) << 8);
    }
};

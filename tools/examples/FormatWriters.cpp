/*
 * Turns a classic schematic of numeric block ids and data values into NBT documents that name
 * block states. The three layout writers look each cell up in the block table and replace its
 * state by an index into a palette built on the way. Cells are gone through before the palette is
 * written, because the palette must be complete by then. SpongeNBT hands its states to
 * SpongeStatesNBT, while the litematic and structure writers share WritePaletteEntry, and only the
 * litematic packs indices with PackIndices.
 */
#include "FormatWriters.h"

#include <cctype>
#include <map>
#include <string>

#include "world/BlockStates.h"

namespace {

// x runs fastest, then z, then y. In a 9 x 7 x 9 layout the cell (6, 1, 6) is (1 * 9 + 6) * 9 + 6
// = 141. Widening y first makes the whole product size_t. The coordinates are not range-checked.
size_t CellIndex(const SchematicLayout& l, int x, int y, int z) {
    return (size_t(y) * l.length + z) * l.width + x;
}

// The cell's id and data value as the state the block table gives for them.
std::string StateOf(const SchematicLayout& l, size_t cell) {
    const std::string state = BlockStates::Game().StateOf(l.blocks[cell], l.data[cell]);
    // An id and data value the table has no state for becomes air, so an empty name never reaches
    // a palette.
    return state.empty() ? "minecraft:air" : state;
}

// "Chest" as the game names block entities today: "minecraft:chest".
std::string ModernId(const std::string& id) {
    // Expects an id without a namespace, since the prefix is added unconditionally.
    std::string lower = id;
    for (char& c : lower) {
        // The unsigned char cast matters: std::tolower is undefined for negative values other than
        // EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return "minecraft:" + lower;
}

// Palette indices by state, in first-use order.
struct Palette {
    // states[i] and index[states[i]] == i must stay in step, so add entries through Of alone.
    std::vector<std::string> states;
    std::map<std::string, int> index;
    int Of(const std::string& state) {
        // emplace leaves an existing entry as it is, so a repeated state gets its first index
        // back. A new one gets the current size, the slot push_back then fills.
        auto [it, added] = index.emplace(state, static_cast<int>(states.size()));
        if (added) {
            states.push_back(state);
        }
        return it->second;
    }
};

}  // namespace

// Sponge version 3: the fields inside "Schematic", blocks as varints of palette indices.
std::vector<uint8_t> SpongeNBT(const SchematicLayout& l) {
    std::vector<std::string> states(l.blocks.size());
    for (size_t cell = 0; cell < l.blocks.size(); ++cell) {
        states[cell] = StateOf(l, cell);
    }
    return SpongeStatesNBT(l.width, l.height, l.length, states, l.tileEntities);
}

std::vector<uint8_t> SpongeStatesNBT(int16_t width, int16_t height, int16_t length,
                                     const std::vector<std::string>& states,
                                     const std::vector<TileEntityLayout>& tileEntities) {
    Palette palette;
    // Reserves index 0 for air, even when no cell is air.
    palette.Of("minecraft:air");
    std::vector<uint8_t> data;
    for (const std::string& state : states) {
        // Seven bits go out per byte, lowest first, with the high bit set while more follow. Index
        // 300 becomes 0xAC 0x02; indices below 128 take one byte.
        for (int v = palette.Of(state);; v >>= 7) {
            data.push_back(static_cast<uint8_t>((v & 0x7f) | (v >= 0x80 ? 0x80 : 0)));
            if (v < 0x80) {
                break;
            }
        }
    }
    NBTBuilder nbt;
    nbt.Compound("").Compound("Schematic").Int("Version", 3).Int("DataVersion", 4189);
    nbt.Short("Width", width).Short("Height", height).Short("Length", length);
    nbt.Compound("Blocks").Compound("Palette");
    for (size_t i = 0; i < palette.states.size(); ++i) {
        nbt.Int(palette.states[i], static_cast<int32_t>(i));
    }
    // Closes the palette first, so that the data lands in "Blocks" beside it.
    nbt.End().ByteArray("Data", data);
    nbt.List("BlockEntities", 10, static_cast<int32_t>(tileEntities.size()));
    for (const TileEntityLayout& t : tileEntities) {
        nbt.IntArray("Pos", {t.x, t.y, t.z}).String("Id", ModernId(t.id));
        if (!t.payload.empty()) {
            nbt.Compound("Data").Raw(t.payload).End();
        }
        // Closes this list element: compounds in an NBT list have no opening tag, only an end.
        nbt.End();
    }
    return nbt.End().End().End().Bytes();
}

// A litematic of two regions: the lower half of the build, and the upper half given from its far
// corner with negative sizes, as Litematica writes a box selected the other way round.
std::vector<uint8_t> LitematicNBT(const SchematicLayout& l) {
    NBTBuilder nbt;
    nbt.Compound("").Int("Version", 6).Int("MinecraftDataVersion", 4189);
    nbt.Compound("Metadata").String("Name", "Cubiscope example").End();
    nbt.Compound("Regions");
    const int split = l.height / 2;
    for (int part = 0; part < 2; ++part) {
        // Height 7 splits at 3: the lower part holds layers 0 to 2, the upper 3 to 6.
        const int y0 = part == 0 ? 0 : split, y1 = part == 0 ? split : l.height;
        // Each region has its own palette, so indices from one mean nothing in the other.
        Palette palette;
        palette.Of("minecraft:air");
        std::vector<int> cells;
        for (int y = y0; y < y1; ++y) {
            for (int z = 0; z < l.length; ++z) {
                for (int x = 0; x < l.width; ++x) {
                    cells.push_back(palette.Of(StateOf(l, CellIndex(l, x, y, z))));
                }
            }
        }
        // The narrowest width that holds every index, but at least 2: four states fit in 2 bits,
        // five need 3.
        int bits = 2;
        while ((size_t{1} << bits) < palette.states.size()) {
            ++bits;
        }
        const bool reversed = part == 1;
        nbt.Compound(part == 0 ? "lower" : "upper");
        // For the upper half of a height of 7, y starts at 6 with size -4, covering layers 6 down
        // to 3. The cells are still listed from the low corner upwards.
        nbt.Compound("Position")
            .Int("x", reversed ? l.width - 1 : 0)
            .Int("y", reversed ? y1 - 1 : y0)
            .Int("z", reversed ? l.length - 1 : 0)
            .End();
        const int sign = reversed ? -1 : 1;
        nbt.Compound("Size")
            .Int("x", sign * l.width)
            .Int("y", sign * (y1 - y0))
            .Int("z", sign * l.length)
            .End();
        nbt.List("BlockStatePalette", 10, static_cast<int32_t>(palette.states.size()));
        for (const std::string& state : palette.states) {
            WritePaletteEntry(nbt, state);
        }
        nbt.LongArray("BlockStates", PackIndices(cells, bits));
        // The list header needs its length up front, so the entities are counted first; this test
        // and the one in the writing loop must stay the same.
        int32_t entities = 0;
        for (const TileEntityLayout& t : l.tileEntities) {
            entities += t.y >= y0 && t.y < y1 ? 1 : 0;
        }
        nbt.List("TileEntities", 10, entities);
        for (const TileEntityLayout& t : l.tileEntities) {
            if (t.y >= y0 && t.y < y1) {
                nbt.Int("x", t.x)
                    .Int("y", t.y - y0)
                    .Int("z", t.z)
                    .String("id", ModernId(t.id))
                    .Raw(t.payload)
                    .End();
            }
        }
        nbt.End();
    }
    return nbt.End().End().Bytes();
}

// A structure file: only the cells that hold a block are listed.
std::vector<uint8_t> StructureNBT(const SchematicLayout& l) {
    Palette palette;
    struct Listed {
        int x, y, z, state;
        // Points into l.tileEntities, or is null for a block without an entity.
        const TileEntityLayout* entity;
    };
    std::vector<Listed> blocks;
    for (int y = 0; y < l.height; ++y) {
        for (int z = 0; z < l.length; ++z) {
            for (int x = 0; x < l.width; ++x) {
                const size_t cell = CellIndex(l, x, y, z);
                if (l.blocks[cell] == 0) {
                    continue;
                }
                const TileEntityLayout* entity = nullptr;
                for (const TileEntityLayout& t : l.tileEntities) {
                    // If several entities share a cell, the last one wins.
                    entity = t.x == x && t.y == y && t.z == z ? &t : entity;
                }
                blocks.push_back({x, y, z, palette.Of(StateOf(l, cell)), entity});
            }
        }
    }
    NBTBuilder nbt;
    nbt.Compound("").Int("DataVersion", 4189);
    nbt.List("size", 3, 3).I32(l.width).I32(l.height).I32(l.length);
    nbt.List("palette", 10, static_cast<int32_t>(palette.states.size()));
    for (const std::string& state : palette.states) {
        WritePaletteEntry(nbt, state);
    }
    nbt.List("blocks", 10, static_cast<int32_t>(blocks.size()));
    for (const Listed& b : blocks) {
        nbt.Int("state", b.state).List("pos", 3, 3).I32(b.x).I32(b.y).I32(b.z);
        if (b.entity != nullptr) {
            nbt.Compound("nbt").String("id", ModernId(b.entity->id)).Raw(b.entity->payload).End();
        }
        nbt.End();
    }
    nbt.List("entities", 10, 0);
    return nbt.End().Bytes();
}

// Writes one element of a list of compounds: the caller writes the list header, and the closing
// End here belongs to the element.
void WritePaletteEntry(NBTBuilder& nbt, const std::string& state) {
    std::string name;
    BlockProperties properties;
    BlockStates::ParseState(state, name, properties);
    nbt.String("Name", name);
    if (!properties.empty()) {
        nbt.Compound("Properties");
        for (const auto& [key, value] : properties) {
            nbt.String(key, value);
        }
        nbt.End();
    }
    nbt.End();
}

// Needs bits from 1 to 64 and non-negative values that fit in them, as excess bits would be ORed
// into neighbouring entries. The length is rounded up to whole longs: 13 entries of 5 bits are 65
// bits, so two longs.
std::vector<int64_t> PackIndices(const std::vector<int>& values, int bits) {
    std::vector<uint64_t> longs((values.size() * static_cast<size_t>(bits) + 63) / 64, 0);
    for (size_t i = 0; i < values.size(); ++i) {
        const size_t bit = i * static_cast<size_t>(bits);
        longs[bit / 64] |= uint64_t(values[i]) << (bit % 64);
        // With 5 bits, entry 12 starts at bit 60: four bits fit and the fifth goes to the next
        // long, shifted right by 4. An entry starting at bit 0 never gets here, which avoids an
        // undefined shift by 64.
        if (bit % 64 + static_cast<size_t>(bits) > 64) {
            longs[bit / 64 + 1] |= uint64_t(values[i]) >> (64 - bit % 64);
        }
    }
    return std::vector<int64_t>(longs.begin(), longs.end());
}

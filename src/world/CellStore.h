#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "world/StatePalette.h"
#include "world/ZeroTable.h"

class CellSections;

// The cells of a model as indices into a palette of the model's block states (entries of its
// StatePalette; entry 0, air, is always index 0), each with its classic view (id << 8 | data),
// kept in sections of 16 x 16 x 16 cells. A section whose cells are all one index keeps none; the others keep
// one byte a cell while the palette has at most 256 values, two up to 65,536, four beyond. Cells of a section
// outside the cuboid are air. Never changed once made, so any thread may read it.
class CellStore {
public:
    static constexpr int kSide = 16;
    static constexpr size_t kSectionCells = kSide * kSide * kSide;

    // Takes the cells of a width x height x length cuboid from flat arrays, cell (x, y, z) at
    // (y * length + z) * width + x; `high` (the ids' high bytes) may be null. Read on up to
    // `threads` threads (0: the machine's, at most 4).
    // Each distinct cell becomes an entry of `states` (StatePalette::InternClassic), which keeps
    // its id and data value as they are.
    void Assign(int32_t width, int32_t height, int32_t length, const uint8_t* low, const uint8_t* high,
                const uint8_t* data, StatePalette& states, int threads = 0);
    // Takes the cells of `built`, whose values are entries of `states`, letting go of each of its
    // sections as it is taken: sections never made are air and cost a table entry alone.
    // @throw std::bad_alloc
    void Adopt(CellSections& built, const StatePalette& states, int threads = 0);

    // The classic view of a cell inside the cuboid (not checked): id << 8 | data.
    uint32_t ValueAt(int x, int y, int z) const { return values[IndexAt(x, y, z)]; }
    // The entry of the model's StatePalette a cell inside the cuboid holds (not checked).
    uint32_t EntryAt(int x, int y, int z) const { return palette[IndexAt(x, y, z)]; }
    // The palette index of a cell inside the cuboid (not checked).
    uint32_t IndexAt(int x, int y, int z) const {
        const uint32_t entry = sections[SectionIndex(x >> 4, y >> 4, z >> 4)];
        if ((entry & kStored) == 0) {
            return entry;
        }
        const size_t cell = static_cast<size_t>(entry & ~kStored) * kSectionCells +
                            static_cast<size_t>(((y & 15) << 8) | ((z & 15) << 4) | (x & 15));
        if (cellBytes == 1) {
            return cells[cell];
        }
        if (cellBytes == 2) {
            uint16_t index;
            std::memcpy(&index, cells.data() + 2 * cell, 2);
            return index;
        }
        uint32_t index;
        std::memcpy(&index, cells.data() + 4 * cell, 4);
        return index;
    }
    // The classic views of `count` cells from (x, y, z) on along x, all inside the cuboid and in
    // one section (x & 15) + count <= 16.
    void ReadRow(int x, int y, int z, int count, uint32_t* out) const {
        ReadMapped(x, y, z, count, out, values);
    }
    // The palette indices of `count` cells from (x, y, z) on along x, all inside the cuboid and in
    // one section (x & 15) + count <= 16. Whether their section is one index throughout (so are
    // they).
    bool ReadIndices(int x, int y, int z, int count, uint32_t* out) const {
        const uint32_t entry = sections[SectionIndex(x >> 4, y >> 4, z >> 4)];
        if ((entry & kStored) == 0) {
            std::fill(out, out + count, entry);
            return true;
        }
        const size_t first = static_cast<size_t>(entry & ~kStored) * kSectionCells +
                             static_cast<size_t>(((y & 15) << 8) | ((z & 15) << 4) | (x & 15));
        if (cellBytes == 1) {
            const uint8_t* row = cells.data() + first;
            for (int i = 0; i < count; ++i) {
                out[i] = row[i];
            }
        } else if (cellBytes == 2) {
            const uint8_t* row = cells.data() + 2 * first;
            for (int i = 0; i < count; ++i) {
                uint16_t index;
                std::memcpy(&index, row + 2 * i, 2);
                out[i] = index;
            }
        } else {
            std::memcpy(out, cells.data() + 4 * first, 4 * static_cast<size_t>(count));
        }
        return false;
    }
    // The same for the cells' entries of the model's StatePalette.
    void ReadEntries(int x, int y, int z, int count, uint32_t* out) const {
        ReadMapped(x, y, z, count, out, palette);
    }
    // Whether the section holding cell (x, y, z), inside the cuboid, is air throughout.
    bool SectionIsAir(int x, int y, int z) const {
        return sections[SectionIndex(x >> 4, y >> 4, z >> 4)] == 0;
    }
    // Whether every section of the 16 x 16 footprint whose first cell is (x, 0, z) is air
    // throughout: a column with nothing to draw.
    bool ColumnIsAir(int x, int z) const {
        for (int sy = 0; sy < sectionsY; ++sy) {
            if (sections[SectionIndex(x >> 4, sy, z >> 4)] != 0) {
                return false;
            }
        }
        return true;
    }
    // Whether any cell of the section holding cell (x, y, z) has a palette index that `flags`
    // (one byte a palette index) marks: a pass over the section's own bytes. `marked`, when not
    // null, lists the `markedCount` indices flags marks: a few are each looked for at the speed
    // of memchr.
    bool SectionHolds(int x, int y, int z, const uint8_t* flags, const uint32_t* marked = nullptr,
                      size_t markedCount = 0) const {
        const uint32_t entry = sections[SectionIndex(x >> 4, y >> 4, z >> 4)];
        if ((entry & kStored) == 0) {
            return flags[entry] != 0;
        }
        const size_t first = static_cast<size_t>(entry & ~kStored) * kSectionCells;
        uint8_t any = 0;
        if (cellBytes == 1 && marked != nullptr && markedCount <= 8) {
            for (size_t i = 0; i < markedCount; ++i) {
                if (std::memchr(cells.data() + first, static_cast<int>(marked[i]), kSectionCells) !=
                    nullptr) {
                    return true;
                }
            }
            return false;
        }
        if (cellBytes == 1) {
            const uint8_t* cell = cells.data() + first;
            for (size_t i = 0; i < kSectionCells; ++i) {
                any |= flags[cell[i]];
            }
            return any != 0;
        }
        for (size_t i = 0; i < kSectionCells; ++i) {
            uint32_t index = 0;
            std::memcpy(&index, cells.data() + cellBytes * (first + i), cellBytes);
            any |= flags[index];
        }
        return any != 0;
    }
    // Whether the section holding cell (x, y, z) is one palette index throughout, and which
    // classic view and entry it holds.
    bool UniformAt(int x, int y, int z, uint32_t& value, uint32_t* state = nullptr) const {
        const uint32_t entry = sections[SectionIndex(x >> 4, y >> 4, z >> 4)];
        if ((entry & kStored) != 0) {
            return false;
        }
        value = values[entry];
        if (state != nullptr) {
            *state = palette[entry];
        }
        return true;
    }

    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    int32_t Length() const { return length; }
    // The distinct entries of the model's StatePalette, ascending; palette[0] is 0 (air).
    const std::vector<uint32_t>& Palette() const { return palette; }
    // Their classic views, one for one.
    const std::vector<uint32_t>& Values() const { return values; }
    // Cells inside the cuboid whose id is not 0.
    int64_t Blocks() const { return blocks; }
    // Bytes kept for the cells and the sections' table.
    size_t Bytes() const { return cells.size() + sections.Size() * sizeof(uint32_t); }
    // Sections that keep their cells, of all.
    size_t StoredSections() const { return cells.size() / (kSectionCells * static_cast<size_t>(cellBytes)); }
    size_t Sections() const { return sections.Size(); }

private:
    void ReadMapped(int x, int y, int z, int count, uint32_t* out, const std::vector<uint32_t>& table) const {
        ReadIndices(x, y, z, count, out);
        for (int i = 0; i < count; ++i) {
            out[i] = table[out[i]];
        }
    }
    static constexpr uint32_t kStored = 0x80000000u;

    int32_t width = 0, height = 0, length = 0;
    int32_t sectionsX = 0, sectionsY = 0, sectionsZ = 0;
    // Per section, (y * sectionsZ + z) * sectionsX + x: the palette index of a section of one
    // value throughout, or kStored | where its cells start in `cells`, in sections. All zero to
    // begin with: air, whose pages cost nothing while a sparse model leaves them so.
    ZeroTable<uint32_t> sections;
    std::vector<uint8_t> cells;  // cellBytes a cell, (y * 16 + z) * 16 + x within a section
    std::vector<uint32_t> palette{0};
    std::vector<uint32_t> values{0};  // palette's classic views
    int cellBytes = 1;
    int64_t blocks = 0;

    size_t SectionIndex(int sx, int sy, int sz) const {
        return (static_cast<size_t>(sy) * static_cast<size_t>(sectionsZ) + static_cast<size_t>(sz)) *
                   static_cast<size_t>(sectionsX) +
               static_cast<size_t>(sx);
    }
};

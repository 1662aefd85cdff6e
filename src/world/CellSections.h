#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "world/ZeroTable.h"

// The cells of a model while a reader (or a coarser or partial view of another model) makes them:
// sections of 16 x 16 x 16 cells, each cell an index into this builder's own table of values (the
// entries of the model's StatePalette). A section is made the first time a block is put into it, so what the
// model costs follows what it holds, not the box it claims: cells never put are air. CellStore::Adopt turns
// it into the model's store.
//
// Threads: Reset on one thread, before the cells are put; then Put and PutRow from any number of
// threads at once, each putting cells of its own (sections are made by whoever comes first), and
// Intern from one thread at a time (it touches no section).
class CellSections {
public:
    static constexpr int kSide = 16;
    static constexpr size_t kSectionCells = kSide * kSide * kSide;
    using Index = uint16_t;
    // Distinct values a model can hold (index 0, air, included).
    static constexpr size_t kMaxValues = 65536;

    CellSections() = default;
    ~CellSections();
    CellSections(const CellSections&) = delete;
    CellSections& operator=(const CellSections&) = delete;
    CellSections(CellSections&& other) noexcept;
    CellSections& operator=(CellSections&& other) noexcept;

    // Air in a cuboid of positive sizes, whose sections may take at most `budget` bytes (0: no
    // limit); what was held before goes. @throw std::bad_alloc when the table of sections cannot be
    // made or is past the budget itself.
    void Reset(int32_t width, int32_t height, int32_t length, uint64_t budget = 0);
    bool Sized() const { return !sectionTable.Empty(); }

    // The index that stands for `value` (an entry of the model's StatePalette). Value 0, air, is
    // index 0.
    // @throw std::length_error past kMaxValues distinct values.
    Index Intern(uint32_t value);
    uint32_t ValueOf(Index index) const { return valueOfIndex[index]; }
    const std::vector<uint32_t>& Values() const { return valueOfIndex; }

    // Puts one cell inside the cuboid (not checked). Air into a section not made yet costs nothing.
    void Put(int64_t x, int64_t y, int64_t z, Index index) {
        if (index == 0) {
            Index* section = SectionAt(x >> 4, y >> 4, z >> 4);
            if (section != nullptr) {
                section[CellOffset(x, y, z)] = 0;
            }
            return;
        }
        if (Index* section = MakeSection(x >> 4, y >> 4, z >> 4)) {
            section[CellOffset(x, y, z)] = index;
        }
    }
    // Puts the `count` cells along x from (x, y, z), all inside the cuboid. With `keepBelow`, air
    // leaves what the cells held (a later region over an earlier one); otherwise it is put too.
    void PutRow(int64_t x, int64_t y, int64_t z, const Index* row, int64_t count, bool keepBelow);
    // The index of a cell inside the cuboid (not checked).
    Index At(int64_t x, int64_t y, int64_t z) const {
        const Index* section = SectionAt(x >> 4, y >> 4, z >> 4);
        return section == nullptr ? 0 : section[CellOffset(x, y, z)];
    }

    int32_t Width() const { return sizeX; }
    int32_t Height() const { return sizeY; }
    int32_t Length() const { return sizeZ; }
    int32_t SectionsX() const { return sectionCountX; }
    int32_t SectionsY() const { return sectionCountY; }
    int32_t SectionsZ() const { return sectionCountZ; }
    size_t SectionCount() const { return cellCount; }
    // Section `i` ((y * sectionsZ + z) * sectionsX + x), or null when none of its cells was put.
    Index* Section(size_t i) const { return Slot(i).load(std::memory_order_acquire); }
    // Lets go of section `i`'s cells.
    void Release(size_t i);
    // Whether a section was asked for past `budget` bytes (Reset's): its cells went nowhere, and
    // the model is to be refused.
    bool OverBudget() const { return overBudget.load(std::memory_order_relaxed); }
    // Bytes the sections made so far and the table take.
    size_t Bytes() const {
        return sectionsMade.load(std::memory_order_relaxed) * kSectionBytes + cellCount * kTableBytes;
    }

    // What one section costs once made, and its table entry.
    static constexpr size_t kSectionBytes = kSectionCells * sizeof(Index);
    static constexpr size_t kTableBytes = sizeof(Index*);

private:
    int32_t sizeX = 0, sizeY = 0, sizeZ = 0;
    int32_t sectionCountX = 0, sectionCountY = 0, sectionCountZ = 0;
    size_t cellCount = 0;
    // Shared by the threads that put cells, through atomic_ref: a section is made once.
    mutable ZeroTable<Index*> sectionTable;
    std::vector<uint32_t> valueOfIndex{0};
    std::unordered_map<uint32_t, Index> indexOf;
    std::atomic<size_t> sectionsMade{0};
    size_t budgetSections = 0;  // sections that may be made
    std::atomic<bool> overBudget{false};

    static size_t CellOffset(int64_t x, int64_t y, int64_t z) {
        return static_cast<size_t>(((y & 15) << 8) | ((z & 15) << 4) | (x & 15));
    }
    size_t SlotOf(int64_t sx, int64_t sy, int64_t sz) const {
        return (static_cast<size_t>(sy) * static_cast<size_t>(sectionCountZ) + static_cast<size_t>(sz)) *
                   static_cast<size_t>(sectionCountX) +
               static_cast<size_t>(sx);
    }
    std::atomic_ref<Index*> Slot(size_t i) const { return std::atomic_ref<Index*>(sectionTable[i]); }
    Index* SectionAt(int64_t sx, int64_t sy, int64_t sz) const {
        return Slot(SlotOf(sx, sy, sz)).load(std::memory_order_acquire);
    }
    // Null past the budget (the cells put there go nowhere).
    Index* MakeSection(int64_t sx, int64_t sy, int64_t sz);
    void Free();
};

/*
 * Builds a model's cells in sections that are allocated only when a nonzero index first lands in
 * them. Reset sizes a table of null slots, Intern turns values into 16-bit indices, and PutRow
 * writes those indices through MakeSection. Threads putting cells share the table, the count of
 * sections made and the over-budget flag, all through atomics. Reset, Free and moves touch plain
 * members too, so they need the object to themselves.
 */
#include "world/CellSections.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

CellSections::~CellSections() {
    Free();
}

// The member defaults leave nothing to free, so the assignment can run its usual path.
CellSections::CellSections(CellSections&& other) noexcept {
    *this = std::move(other);
}

CellSections& CellSections::operator=(CellSections&& other) noexcept {
    if (this != &other) {
        // The table holds plain owning pointers, so they must be deleted before it is overwritten.
        Free();
        sizeX = other.sizeX, sizeY = other.sizeY, sizeZ = other.sizeZ;
        sectionCountX = other.sectionCountX, sectionCountY = other.sectionCountY,
        sectionCountZ = other.sectionCountZ;
        cellCount = std::exchange(other.cellCount, 0);
        budgetSections = other.budgetSections;
        overBudget.store(other.overBudget.load());
        sectionTable = std::move(other.sectionTable);
        valueOfIndex = std::move(other.valueOfIndex);
        indexOf = std::move(other.indexOf);
        sectionsMade.store(other.sectionsMade.exchange(0));
        // Index 0 must stay air in the emptied source as well, so ValueOf(0) still has an entry to
        // read.
        other.valueOfIndex.assign(1, 0);
    }
    return *this;
}

void CellSections::Free() {
    for (size_t i = 0; i < sectionTable.Size(); ++i) {
        delete[] sectionTable[i];
    }
    sectionTable = ZeroTable<Index*>();
    cellCount = 0;
    sectionsMade.store(0, std::memory_order_relaxed);
}

void CellSections::Reset(int32_t width, int32_t height, int32_t length, uint64_t budget) {
    Free();
    valueOfIndex.assign(1, 0);
    indexOf.clear();
    sizeX = width, sizeY = height, sizeZ = length;
    // Rounds up, so a width of 17 gives (17 + 15) / 16 = 2 sections.
    sectionCountX = (width + kSide - 1) / kSide;
    sectionCountY = (height + kSide - 1) / kSide;
    sectionCountZ = (length + kSide - 1) / kSide;
    const size_t count = static_cast<size_t>(sectionCountX) * static_cast<size_t>(sectionCountY) *
                         static_cast<size_t>(sectionCountZ);
    // The table and the store's own (4 bytes a section) count against the budget.
    const uint64_t tables = static_cast<uint64_t>(count) * (kTableBytes + 4);
    if (budget > 0 && tables > budget) {
        throw std::bad_alloc();
    }
    // With 8-byte pointers, 100 slots take 1200 bytes, so a budget of 10,000 leaves 8800: room for
    // one section of 8192.
    budgetSections = budget > 0 ? static_cast<size_t>((budget - tables) / kSectionBytes) : SIZE_MAX;
    overBudget = false;
    // Every slot null; the pages of a large table cost nothing until a section of theirs is made.
    sectionTable = ZeroTable<Index*>(count);
    // Counts sections, not cells.
    cellCount = count;
}

CellSections::Index CellSections::Intern(uint32_t value) {
    if (value == 0) {
        return 0;
    }
    const auto found = indexOf.find(value);
    if (found != indexOf.end()) {
        return found->second;
    }
    // Air takes one of the 65,536 entries, so the last index given out is 65535, the largest an
    // Index holds.
    if (valueOfIndex.size() >= kMaxValues) {
        throw std::length_error("more than 65535 distinct blocks");
    }
    const auto index = static_cast<Index>(valueOfIndex.size());
    valueOfIndex.push_back(value);
    indexOf.emplace(value, index);
    return index;
}

CellSections::Index* CellSections::MakeSection(int64_t sx, int64_t sy, int64_t sz) {
    const std::atomic_ref<Index*> slot = Slot(SlotOf(sx, sy, sz));
    Index* section = slot.load(std::memory_order_acquire);
    if (section != nullptr) {
        return section;
    }
    if (sectionsMade.load(std::memory_order_relaxed) >= budgetSections) {
        overBudget.store(true, std::memory_order_relaxed);
        return nullptr;
    }
    // The parentheses zero the array, so cells not yet put read as air.
    Index* made = new Index[kSectionCells]();
    // On failure the exchange loads the winner's pointer into `section`, which is returned below.
    if (slot.compare_exchange_strong(section, made, std::memory_order_acq_rel)) {
        sectionsMade.fetch_add(1, std::memory_order_relaxed);
        return made;
    }
    delete[] made;  // another thread made it first
    return section;
}

void CellSections::PutRow(int64_t x, int64_t y, int64_t z, const Index* row, int64_t count, bool keepBelow) {
    const size_t line = static_cast<size_t>(((y & 15) << 8) | ((z & 15) << 4));
    while (count > 0) {
        // Stops at the section's edge: 20 cells from x = 10 go as 6, then 14.
        const int64_t inSection = std::min<int64_t>(count, kSide - (x & 15));
        bool any = false;
        for (int64_t i = 0; i < inSection; ++i) {
            any = any || row[i] != 0;
        }
        // An all-air run only looks the section up, so it never allocates one.
        Index* section = any ? MakeSection(x >> 4, y >> 4, z >> 4) : SectionAt(x >> 4, y >> 4, z >> 4);
        if (section != nullptr && (any || !keepBelow)) {
            Index* out = section + line + static_cast<size_t>(x & 15);
            if (keepBelow) {
                for (int64_t i = 0; i < inSection; ++i) {
                    out[i] = row[i] != 0 ? row[i] : out[i];
                }
            } else {
                std::copy(row, row + inSection, out);
            }
        }
        row += inSection;
        x += inSection;
        count -= inSection;
    }
}

void CellSections::Release(size_t i) {
    // Swapping in null first means only one caller gets the pointer to delete; the section then
    // reads as air.
    Index* section = Slot(i).exchange(nullptr, std::memory_order_acq_rel);
    if (section != nullptr) {
        delete[] section;
        sectionsMade.fetch_sub(1, std::memory_order_relaxed);
    }
}

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class Schematic;

// Two versions of a build made into one model to look at: the new version's blocks in the box
// that holds both (the old at its minimum corner, the new moved by the offset, as DiffModels
// aligns them), and a mark on every cell that differs.
enum class CellChange : uint8_t { Added = 1, Changed = 2, Removed = 3 };
struct CellMark {
    int32_t x = 0, y = 0, z = 0;  // in the compared model
    CellChange change = CellChange::Added;
};
struct ComparedModel {
    std::unique_ptr<Schematic> model;
    std::vector<CellMark> marks;        // in cell order (y, then z, then x)
    std::array<int, 3> oldAt{0, 0, 0};  // where the old version's cell (0, 0, 0) lies in the model
    int64_t added = 0, changed = 0, removed = 0;
};

// `differencesOnly`: the cells that are the same in both are left out (air).
ComparedModel CompareModels(const Schematic& before, const Schematic& after, std::array<int, 3> offset,
                            bool differencesOnly);

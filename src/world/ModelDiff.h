#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Schematic;

// How many of a block (by its name, without properties) each version holds.
struct MaterialChange {
    std::string name;
    int64_t before = 0;
    int64_t after = 0;
};

// What changed from one version of a build to another, cell by cell.
struct ModelDiff {
    int64_t added = 0;      // a block in the new version where the old had air or nothing
    int64_t removed = 0;    // air or nothing in the new version where the old had a block
    int64_t changed = 0;    // another block, or another state of it
    int64_t unchanged = 0;  // the same block and state
    // The names whose counts differ, by name.
    std::vector<MaterialChange> materials;
};

// The states of two models numbered alike: per entry of each one's palette, a key equal for the
// same block in the same state (its properties in any order, those left out at their defaults);
// 0 for air of any kind. `names` has each key's block name, without properties.
struct SharedStates {
    std::vector<uint32_t> before, after;
    std::vector<std::string> names;
};
SharedStates NumberStatesAlike(const Schematic& before, const Schematic& after);
// A cell's key (one of `keys`, of that model); 0 outside the model.
uint32_t KeyAt(const Schematic& model, const std::vector<uint32_t>& keys, int64_t x, int64_t y, int64_t z);

// The box that holds both versions aligned as DiffModels aligns them, in the cells of `before`:
// from `low` to `high` (exclusive).
struct AlignedBox {
    int64_t low[3] = {0, 0, 0};
    int64_t high[3] = {0, 0, 0};
};
AlignedBox AlignVersions(const Schematic& before, const Schematic& after, std::array<int, 3> offset);

// Compares `after` against `before`, both aligned at their minimum corner and `after` shifted by
// `offset` cells: after's cell c lies at before's c + offset. Cells outside a version are air.
ModelDiff DiffModels(const Schematic& before, const Schematic& after, std::array<int, 3> offset);

/*
 * Merges two versions of a model into one by walking the box that holds both, cell by cell. For
 * each cell it looks up a state key in both versions, and the pair decides which mark and count
 * the cell gets. Whatever the newer version has there is then copied into the cells of the result.
 * The finished cells are moved into a new Schematic at the end, so they have to be complete by
 * then.
 */
#include "world/Compare.h"

#include <algorithm>
#include <stdexcept>

#include "world/ModelDiff.h"
#include "world/NBTTag.h"
#include "world/Schematic.h"
#include "world/SchematicReaders.h"

ComparedModel CompareModels(const Schematic& before, const Schematic& after, std::array<int, 3> offset,
                            bool differencesOnly) {
    ComparedModel compared;
    const AlignedBox box = AlignVersions(before, after, offset);
    const int64_t* low = box.low;
    const int64_t* high = box.high;
    for (int axis = 0; axis < 3; ++axis) {
        // The box is measured in the older model's coordinates, so its cell 0 lies at minus the
        // low corner: with low -3 it is at 3.
        compared.oldAt[static_cast<size_t>(axis)] = static_cast<int>(-low[axis]);
    }
    // Both models' states are numbered together, which is what lets two keys be compared directly
    // below; key 0 stands for no block.
    const SharedStates keys = NumberStatesAlike(before, after);
    ModelCells cells;
    cells.format = after.Format();
    cells.states = after.SharedStates();
    cells.width = static_cast<int32_t>(std::min<int64_t>(high[0] - low[0], 32767));
    cells.height = static_cast<int32_t>(std::min<int64_t>(high[1] - low[1], 32767));
    cells.length = static_cast<int32_t>(std::min<int64_t>(high[2] - low[2], 32767));
    if (cells.width > 0 && cells.height > 0 && cells.length > 0) {
        cells.sections.Reset(cells.width, cells.height, cells.length);
    }
    CellSections::Index lastMade = 0;
    // Counts in the loop header so that a `continue` still advances it. It equals (y * length + z)
    // * width + x, the key of the block entities.
    size_t at = 0;
    for (int32_t y = 0; y < cells.height; ++y) {
        for (int32_t z = 0; z < cells.length; ++z) {
            for (int32_t x = 0; x < cells.width; ++x, ++at) {
                const int64_t wx = x + low[0], wy = y + low[1], wz = z + low[2];
                const uint32_t was = KeyAt(before, keys.before, wx, wy, wz);
                // Undoes the move of the newer model: with an offset of 5, box position 7 reads
                // its cell 2.
                const uint32_t now = KeyAt(after, keys.after, wx - offset[0], wy - offset[1], wz - offset[2]);
                if (was == 0 && now == 0) {
                    continue;
                }
                if (was == 0) {
                    compared.marks.push_back({x, y, z, CellChange::Added});
                    ++compared.added;
                } else if (now == 0) {
                    compared.marks.push_back({x, y, z, CellChange::Removed});
                    ++compared.removed;
                } else if (was != now) {
                    compared.marks.push_back({x, y, z, CellChange::Changed});
                    ++compared.changed;
                } else if (differencesOnly) {
                    continue;
                }
                // A removed cell puts nothing in the model; its mark alone shows it.
                if (now != 0) {
                    const int ax = static_cast<int>(wx - offset[0]), ay = static_cast<int>(wy - offset[1]),
                              az = static_cast<int>(wz - offset[2]);
                    // The newer model's own states; past what a model holds, the last one made.
                    try {
                        lastMade = cells.sections.Intern(after.Cells().EntryAt(ax, ay, az));
                    } catch (const std::length_error&) {
                    }
                    cells.sections.Put(x, y, z, lastMade);
                    if (const NBTTagBase* entity = after.GetTileEntity(ax, ay, az)) {
                        cells.blockEntities[static_cast<int64_t>(at)] = CloneNBTTree(*entity);
                    }
                }
            }
        }
    }
    compared.model = std::make_unique<Schematic>(std::move(cells));
    return compared;
}

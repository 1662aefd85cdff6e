/*
 * Builds a second model from the cells inside the chosen region boxes of a first one. Size, format
 * and all boxes are copied first and the state palette is shared, so entries keep their meaning;
 * then each chosen box is walked cell by cell, and its blocks and block entities go into the cells
 * the new Schematic takes over.
 */
#include "world/Regions.h"

#include <algorithm>

#include "world/NBTTag.h"
#include "world/Schematic.h"
#include "world/SchematicReaders.h"

std::unique_ptr<Schematic> KeepRegions(Schematic& schematic, const std::set<std::string>& names) {
    ModelCells cells;
    cells.width = schematic.Width, cells.height = schematic.Height, cells.length = schematic.Length;
    cells.format = schematic.Format();
    cells.regions = schematic.Regions();
    cells.regionBoxes = schematic.RegionBoxes();
    cells.states = schematic.SharedStates();
    if (cells.width > 0 && cells.height > 0 && cells.length > 0) {
        cells.sections.Reset(cells.width, cells.height, cells.length);
    }
    // The formula of Schematic::CellIndex, so the copy finds its entities under the same keys:
    // with width 10 and length 5, cell (3, 2, 1) is (2 * 5 + 1) * 10 + 3 = 113.
    auto index = [&](int64_t x, int64_t y, int64_t z) { return (y * cells.length + z) * cells.width + x; };
    for (const RegionBox& box : schematic.RegionBoxes()) {
        if (names.count(box.name) == 0) {
            continue;
        }
        const int x0 = std::max(box.x, 0), y0 = std::max(box.y, 0), z0 = std::max(box.z, 0);
        const int x1 = std::min(box.x + box.width, cells.width),
                  y1 = std::min(box.y + box.height, cells.height);
        const int z1 = std::min(box.z + box.length, cells.length);
        for (int y = y0; y < y1; ++y) {
            for (int z = z0; z < z1; ++z) {
                for (int x = x0; x < x1; ++x) {
                    const int64_t at = index(x, y, z);
                    // Cloned, as the source keeps its own tree, and only once where kept boxes
                    // overlap.
                    if (const NBTTagBase* entity = schematic.GetTileEntity(x, y, z);
                        entity != nullptr && cells.blockEntities.count(at) == 0) {
                        cells.blockEntities[at] = CloneNBTTree(*entity);
                    }
                    // The region's own cells where another region shares its box.
                    const uint32_t entry = box.own != nullptr
                                               ? box.own->EntryAt(x - box.x, y - box.y, z - box.z)
                                               : schematic.Cells().EntryAt(x, y, z);
                    // Skipped, not written: air in one kept region must not erase a block another
                    // has already put there.
                    if (entry == 0) {
                        continue;
                    }
                    // The model's own states: no more distinct than it holds.
                    cells.sections.Put(x, y, z, cells.sections.Intern(entry));
                }
            }
        }
    }
    return std::make_unique<Schematic>(std::move(cells));
}

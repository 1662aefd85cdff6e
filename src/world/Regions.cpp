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
    const size_t volume = static_cast<size_t>(std::max(cells.width, 0)) *
                          static_cast<size_t>(std::max(cells.height, 0)) *
                          static_cast<size_t>(std::max(cells.length, 0));
    cells.low.assign(volume, 0);
    cells.data.assign(volume, 0);
    std::vector<uint8_t> high(volume, 0);
    bool anyHigh = false;
    auto index = [&](int64_t x, int64_t y, int64_t z) {
        return static_cast<size_t>((y * cells.length + z) * cells.width + x);
    };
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
                    const size_t at = index(x, y, z);
                    const Block& block = schematic.GetBlock(x, y, z);
                    cells.low[at] = static_cast<uint8_t>(block.ID & 0xff);
                    high[at] = static_cast<uint8_t>(block.ID >> 8);
                    anyHigh = anyHigh || high[at] != 0;
                    cells.data[at] = block.Data;
                    if (const NBTTagBase* entity = schematic.GetTileEntity(x, y, z);
                        entity != nullptr && cells.blockEntities.count(static_cast<int32_t>(at)) == 0) {
                        cells.blockEntities[static_cast<int32_t>(at)] = CloneNBTTree(*entity);
                    }
                    if (schematic.IsWaterlogged(x, y, z) &&
                        (cells.waterlogged.empty() ||
                         cells.waterlogged.back() != static_cast<uint32_t>(at))) {
                        cells.waterlogged.push_back(static_cast<uint32_t>(at));
                    }
                }
            }
        }
    }
    if (anyHigh) {
        cells.high = std::move(high);
    }
    std::sort(cells.waterlogged.begin(), cells.waterlogged.end());
    cells.waterlogged.erase(std::unique(cells.waterlogged.begin(), cells.waterlogged.end()),
                            cells.waterlogged.end());
    return std::make_unique<Schematic>(std::move(cells));
}

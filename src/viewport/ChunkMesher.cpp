#include "viewport/ChunkMesher.h"

#include "mesh/CubeTable.h"
#include "render/IRenderResources.h"
#include "render/RendererBase.h"
#include "world/Schematic.h"

namespace {

bool Enclosed(Schematic& schematic, const CubeTable& cubes, const Point3i& p) {
    return cubes.IsOpaque(schematic.GetBlock(p.X, p.Y + 1, p.Z)) &&
           cubes.IsOpaque(schematic.GetBlock(p.X, p.Y - 1, p.Z)) &&
           cubes.IsOpaque(schematic.GetBlock(p.X + 1, p.Y, p.Z)) &&
           cubes.IsOpaque(schematic.GetBlock(p.X - 1, p.Y, p.Z)) &&
           cubes.IsOpaque(schematic.GetBlock(p.X, p.Y, p.Z + 1)) &&
           cubes.IsOpaque(schematic.GetBlock(p.X, p.Y, p.Z - 1));
}

}  // namespace

uint64_t FillChunk(Schematic& schematic, const Point3i& origin, const Point3i& size, RendererBase& renderer) {
    uint64_t drawn = 0;
    // Columns cover 16 x 16 footprints; a chunk is one column when it is aligned, as the
    // controller's are, and otherwise the blocks are fetched one by one.
    const bool aligned = origin.X % 16 == 0 && origin.Z % 16 == 0 && size.X <= 16 && size.Z <= 16 &&
                         origin.X >= 0 && origin.Z >= 0;
    const CubeTable* cubes = renderer.Hub() != nullptr ? renderer.Hub()->Cubes() : nullptr;
    if (cubes != nullptr && cubes->Empty()) {
        cubes = nullptr;
    }
    const BlockColumn* column = nullptr;
    if (aligned && origin.X < schematic.Width && origin.Z < schematic.Length) {
        column = &schematic.GetBlockColumn(
            {static_cast<uint16_t>(origin.X / 16), static_cast<uint16_t>(origin.Z / 16)});
    }
    for (int y = 0; y < size.Y; ++y) {
        for (int z = 0; z < size.Z; ++z) {
            for (int x = 0; x < size.X; ++x) {
                const Point3i world{origin.X + x, origin.Y + y, origin.Z + z};
                const bool inside = world.X >= 0 && world.Y >= 0 && world.Z >= 0 &&
                                    world.X < schematic.Width && world.Y < schematic.Height &&
                                    world.Z < schematic.Length;
                if (!inside) {
                    continue;
                }
                const Block& block = column != nullptr ? column->At(x, world.Y, z)
                                                       : schematic.GetBlock(world.X, world.Y, world.Z);
                if (block.ID == 0) {
                    continue;
                }
                if (cubes != nullptr && Enclosed(schematic, *cubes, world)) {
                    continue;  // nothing of it can be seen
                }
                renderer.PushState();
                renderer.SetBlockPosition(world);
                renderer.Translate(static_cast<float>(16 * x), static_cast<float>(16 * (size.Y - y)),
                                   static_cast<float>(16 * z));
                renderer.ExecuteRenderer(schematic, block, world);
                renderer.PopState();
                ++drawn;
            }
        }
    }
    return drawn;
}

#include "viewport/ChunkMesher.h"

#include "geometry/Box.h"
#include "geometry/Face.h"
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

std::vector<CapFace> CutCap(Schematic& schematic, IRenderResources& resources, const Point3i& origin,
                            const Point3i& size, int top) {
    std::vector<CapFace> caps;
    const CubeTable* cubes = resources.Cubes();
    const int y = top - 1;
    if (cubes == nullptr || cubes->Empty() || top >= schematic.Height || y < origin.Y ||
        y >= origin.Y + size.Y) {
        return caps;
    }
    for (int z = 0; z < size.Z; ++z) {
        for (int x = 0; x < size.X; ++x) {
            const Point3i world{origin.X + x, y, origin.Z + z};
            if (world.X < 0 || world.Z < 0 || world.X >= schematic.Width || world.Z >= schematic.Length) {
                continue;
            }
            const Block& block = schematic.GetBlock(world.X, world.Y, world.Z);
            const CubeShape* shape = block.ID != 0 ? resources.NativeCube(block) : nullptr;
            if (shape == nullptr || !shape->Faces[Box::Top].Present ||
                !CubeFaceHidden(*cubes, block, *shape, schematic.GetBlock(world.X, top, world.Z))) {
                continue;  // nothing to close, or its top was drawn in the build
            }
            const CubeFace& lid = shape->Faces[Box::Top];
            Box box(lid.Texture);
            box.SetIndex(Box::Top, lid.UV, lid.Color);
            const Face face = box.MakeFace(Box::Top);
            // Where the build put the block: its cell, y running down from the top of the chunk.
            const float cell[3] = {16.0f * x, 16.0f * (size.Y - (y - origin.Y)), 16.0f * z};
            CapFace cap;
            cap.texture = lid.Texture;
            for (size_t c = 0; c < 4; ++c) {
                cap.face.corners[c] = {face.Corners[c].X + cell[0], face.Corners[c].Y + cell[1],
                                       face.Corners[c].Z + cell[2]};
                cap.face.texCoords[c][0] = face.TexCoords[c][0];
                cap.face.texCoords[c][1] = face.TexCoords[c][1];
                cap.face.shade[c] = 255;
            }
            cap.face.color = face.Color;
            cap.face.blockPosition[0] = world.X;
            cap.face.blockPosition[1] = world.Y;
            cap.face.blockPosition[2] = world.Z;
            caps.push_back(cap);
        }
    }
    return caps;
}

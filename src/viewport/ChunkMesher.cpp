#include "viewport/ChunkMesher.h"

#include <algorithm>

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
                            const Point3i& size, const Point3i& clipMin, const Point3i& clipMax) {
    std::vector<CapFace> caps;
    const CubeTable* cubes = resources.Cubes();
    if (cubes == nullptr || cubes->Empty()) {
        return caps;
    }
    const int model[3] = {schematic.Width, schematic.Height, schematic.Length};
    const int low[3] = {clipMin.X, clipMin.Y, clipMin.Z};
    const int high[3] = {clipMax.X, clipMax.Y, clipMax.Z};
    // The chunk's cells within the clip box.
    const int from[3] = {std::max(origin.X, low[0]), std::max(origin.Y, low[1]), std::max(origin.Z, low[2])};
    const int to[3] = {std::min({origin.X + size.X, high[0], model[0]}),
                       std::min({origin.Y + size.Y, high[1], model[1]}),
                       std::min({origin.Z + size.Z, high[2], model[2]})};
    // Box faces by axis and side: x West / East, y Bottom / Top, z North / South.
    static constexpr int kFace[3][2] = {
        {Box::West, Box::East}, {Box::Bottom, Box::Top}, {Box::North, Box::South}};
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            // The layer just inside this side of the box, when the cut lies inside the schematic.
            const int layer = side == 0 ? low[axis] : high[axis] - 1;
            const int beyond = side == 0 ? low[axis] - 1 : high[axis];
            if (beyond < 0 || beyond >= model[axis] || layer < from[axis] || layer >= to[axis]) {
                continue;
            }
            const int k = kFace[axis][side];
            int first[3] = {from[0], from[1], from[2]}, last[3] = {to[0], to[1], to[2]};
            first[axis] = layer;
            last[axis] = layer + 1;
            int a[3];
            for (a[0] = first[0]; a[0] < last[0]; ++a[0]) {
                for (a[1] = first[1]; a[1] < last[1]; ++a[1]) {
                    for (a[2] = first[2]; a[2] < last[2]; ++a[2]) {
                        const Block& block = schematic.GetBlock(a[0], a[1], a[2]);
                        const CubeShape* shape = block.ID != 0 ? resources.NativeCube(block) : nullptr;
                        if (shape == nullptr || !shape->Faces[k].Present) {
                            continue;
                        }
                        int b[3] = {a[0], a[1], a[2]};
                        b[axis] = beyond;
                        if (!CubeFaceHidden(*cubes, block, *shape, schematic.GetBlock(b[0], b[1], b[2]))) {
                            continue;  // drawn in the build already
                        }
                        const CubeFace& look = shape->Faces[k];
                        Box box(look.Texture);
                        box.SetIndex(k, look.UV, look.Color);
                        const Face face = box.MakeFace(k);
                        // Where the build put the block: its cell, y running down from the chunk's top.
                        const float cell[3] = {16.0f * (a[0] - origin.X),
                                               16.0f * (size.Y - (a[1] - origin.Y)),
                                               16.0f * (a[2] - origin.Z)};
                        CapFace cap;
                        cap.texture = look.Texture;
                        for (size_t c = 0; c < 4; ++c) {
                            cap.face.corners[c] = {face.Corners[c].X + cell[0], face.Corners[c].Y + cell[1],
                                                   face.Corners[c].Z + cell[2]};
                            cap.face.texCoords[c][0] = face.TexCoords[c][0];
                            cap.face.texCoords[c][1] = face.TexCoords[c][1];
                            cap.face.shade[c] = 255;
                        }
                        cap.face.color = face.Color;
                        cap.face.blockPosition[0] = a[0];
                        cap.face.blockPosition[1] = a[1];
                        cap.face.blockPosition[2] = a[2];
                        caps.push_back(cap);
                    }
                }
            }
        }
    }
    return caps;
}

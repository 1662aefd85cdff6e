#pragma once

#include <vector>

#include "geometry/FaceRecord.h"

#include "geometry/ITexture.h"

// The faces of one texture in one chunk (in memory, or in its cache file after a compile).
struct TextureBatch {
    ITexture* texture = nullptr;  // compared by identity, never followed; not owned; may be null
    // What the mesh needs of the texture, taken when the batch is made (while the texture is
    // surely alive): the layer it is drawn from, and its size. A texture loaded again in place
    // keeps its layer; one that moves says so (TextureArrays::Moves) and the chunks are built
    // again, so a compile never follows the pointer, which a change of looks may have freed.
    TextureLayer layer;
    int width = 0, height = 0;
    bool tiled = false;  // the texture was an atlas cut into tiles (ITexture::Tiles) when the batch was made
    std::vector<FaceRecord> faces;
    bool facesInFile = false;

    // A face a declared cube shows, as the column mesher records its whole faces lit alike at
    // every corner: the face at no offset, which each of its faces (CubeFace) moves by whole
    // blocks.
    struct CubeLook {
        FaceRecord face;    // blockPosition 0; its layer set by the compile, as the faces' are
        int8_t facing;      // QuadFacing of its corners
        Point3f low, high;  // the box around its corners
    };
    struct CubeFace {
        uint32_t look;      // in cubeLooks
        int16_t offset[3];  // whole blocks along x, y and z of the mesh's space
        uint8_t shade;      // light at every corner
        int32_t block[3];   // the block's position, as FaceRecord::blockPosition
    };
    static_assert(sizeof(CubeFace) == 24);
    std::vector<CubeLook> cubeLooks;
    // Kept in memory, never in the cache file: a few bytes each where a record takes a hundred.
    std::vector<CubeFace> cubeFaces;

    // A cube face as the record its look moved to its block would be.
    FaceRecord CubeRecord(const CubeFace& cube) const {
        FaceRecord record = cubeLooks[cube.look].face;
        for (Point3f& p : record.corners) {
            p = {p.X + static_cast<float>(16 * cube.offset[0]), p.Y + static_cast<float>(16 * cube.offset[1]),
                 p.Z + static_cast<float>(16 * cube.offset[2])};
        }
        for (uint8_t& s : record.shade) {
            s = cube.shade;
        }
        for (int k = 0; k < 3; ++k) {
            record.blockPosition[k] = cube.block[k];
        }
        return record;
    }
};

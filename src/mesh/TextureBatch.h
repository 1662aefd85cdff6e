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
};

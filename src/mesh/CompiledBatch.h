#pragma once

#include <vector>

#include "geometry/FaceRecord.h"

class ITexture;

// What the faces of a chunk drawn from one array texture compiled to (or, for a texture in no
// array, that texture's faces): their vertices, grouped in runs of one facing (the faces of one
// facing keep their recorded order, texture by texture); the runs of see-through faces (colour
// alpha below 255) come last, from firstTranslucentRun on. A plain value: made on a worker, handed
// to the GL thread, which uploads and draws it.
struct CompiledBatch {
    ITexture* texture = nullptr;  // the first texture drawn; not owned, compared only
    int array = -1;               // the array texture the vertices' layers are of; -1: none
    // Each texture drawn and how many faces it has (before merging); not owned, compared only.
    std::vector<ITexture*> textures;
    std::vector<int> textureFaces;
    std::vector<MeshVertex> vertices;
    std::vector<FacingRun> runs;
    int firstTranslucentRun = 0;
    float positionUnits = MeshVertex::kPositionUnits;  // see MeshVertex
    float texCoordUnits = MeshVertex::kTexCoordUnits;
    // How far in from a face's edge of the image its texture coordinates are drawn, in units: a
    // 32nd of a texel of its images (a unit at least), whatever the units.
    int16_t insetU = 1, insetV = 1;
    // The size of the tiles that vertices' texture coordinates repeat; 0 when none repeat.
    float tileWidth = 0, tileHeight = 0;
};

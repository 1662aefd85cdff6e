#pragma once

#include <vector>

#include "geometry/FaceRecord.h"

class ITexture;

// What one texture's faces of a chunk compiled to: its vertices, grouped in runs of one facing
// (the faces of one facing keep their recorded order); the runs of see-through faces (colour alpha
// below 255) come last, from firstTranslucentRun on. A plain value: made on a worker, handed to
// the GL thread, which uploads and draws it.
struct CompiledBatch {
    ITexture* texture = nullptr;  // not owned
    std::vector<MeshVertex> vertices;
    std::vector<FacingRun> runs;
    int firstTranslucentRun = 0;
    float positionUnits = MeshVertex::kPositionUnits;  // see MeshVertex
    float texCoordUnits = MeshVertex::kTexCoordUnits;
    // The size of the tiles that vertices' texture coordinates repeat; 0 when none repeat.
    float tileWidth = 0, tileHeight = 0;
};

#pragma once

#include <vector>

#include "geometry/FaceRecord.h"

class ITexture;

// The faces of one texture in one chunk, and the vertex array compiled from them.
struct TextureBatch {
    ITexture* texture = nullptr;  // compared by identity; not owned; may be null
    std::vector<FaceRecord> faces;
    int vertexCount = 0;
    std::vector<MeshVertex> vertices;
    unsigned int buffer = 0;  // GL buffer object, 0 while none
    bool facesInFile = false;
};

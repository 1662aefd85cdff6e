#pragma once

#include <vector>

#include "geometry/FaceRecord.h"

class ITexture;

// The faces of one texture in one chunk (in memory, or in its cache file after a compile).
struct TextureBatch {
    ITexture* texture = nullptr;  // compared by identity; not owned; may be null
    std::vector<FaceRecord> faces;
    bool facesInFile = false;
};

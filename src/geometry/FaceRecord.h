#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "geometry/Geometry.h"

// One recorded face, already transformed into chunk coordinates. This exact 100-byte layout is
// what the chunk cache files hold, record after record.
struct FaceRecord {
    Point3f corners[4];
    float texCoords[4][2];
    Colorb color;
    uint32_t textureRef;  // not read back; always 0 (a pointer does not fit here on 64-bit)
    int32_t blockPosition[3];
};
static_assert(sizeof(FaceRecord) == 100);
static_assert(offsetof(FaceRecord, corners) == 0);
static_assert(offsetof(FaceRecord, texCoords) == 48);
static_assert(offsetof(FaceRecord, color) == 80);
static_assert(offsetof(FaceRecord, textureRef) == 84);
static_assert(offsetof(FaceRecord, blockPosition) == 88);

// One vertex as the GL pointer calls describe it: position, and the texture coordinate in units of
// 1 / kTexCoordUnits (a texture matrix scales them back), exact for every image up to that many
// texels wide. The colour is the same for a whole run of faces and set once per run (ColorRun).
struct MeshVertex {
    static constexpr float kTexCoordUnits = 8192;  // coordinates from -4 to 4 fit 16 bits

    float x, y, z;
    int16_t u, v;

    // A texture coordinate in vertex units, rounded, and kept within what 16 bits hold.
    static int16_t TexCoord(float t);
};
static_assert(sizeof(MeshVertex) == 16);
static_assert(offsetof(MeshVertex, u) == 12);

// Consecutive vertices of one batch that share a colour.
struct ColorRun {
    Colorb color;
    int first = 0;  // vertex index
    int count = 0;  // vertices
};

inline int16_t MeshVertex::TexCoord(float t) {
    const float units = std::nearbyint(t * kTexCoordUnits);
    return static_cast<int16_t>(std::clamp(units, -32767.0f, 32767.0f));
}

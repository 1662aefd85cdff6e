#pragma once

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

// One vertex as the GL pointer calls describe it: position, texture coordinate, colour.
struct MeshVertex {
    float x, y, z;
    float u, v;
    uint8_t r, g, b, a;
};
static_assert(sizeof(MeshVertex) == 24);
static_assert(offsetof(MeshVertex, u) == 12);
static_assert(offsetof(MeshVertex, r) == 20);

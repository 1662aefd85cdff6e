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

// Consecutive vertices of one batch that share a colour and, where they have one, a facing: every
// face of such a run lies in a plane across `axis` (0 x, 1 y, 2 z) between planeMin and planeMax,
// its normal (corner 1 - corner 0) x (corner 2 - corner 0) pointing to the `sign` side.
struct ColorRun {
    Colorb color;
    int first = 0;     // vertex index
    int count = 0;     // vertices
    int8_t axis = -1;  // -1: faces of any direction
    int8_t sign = 0;
    float planeMin = 0;
    float planeMax = 0;
};

// The facing of a quad for ColorRun: 2 * axis + (sign > 0 ? 1 : 0) when all four corners lie in
// one plane across an axis and both of its triangles (0, 1, 2) and (0, 2, 3) turn the same way;
// otherwise -1.
int QuadFacing(const Point3f (&corners)[4]);

inline int16_t MeshVertex::TexCoord(float t) {
    const float units = std::nearbyint(t * kTexCoordUnits);
    return static_cast<int16_t>(std::clamp(units, -32767.0f, 32767.0f));
}

inline int QuadFacing(const Point3f (&c)[4]) {
    const float coords[4][3] = {{c[0].X, c[0].Y, c[0].Z},
                                {c[1].X, c[1].Y, c[1].Z},
                                {c[2].X, c[2].Y, c[2].Z},
                                {c[3].X, c[3].Y, c[3].Z}};
    for (int axis = 0; axis < 3; ++axis) {
        if (coords[0][axis] != coords[1][axis] || coords[0][axis] != coords[2][axis] ||
            coords[0][axis] != coords[3][axis]) {
            continue;
        }
        // The normal's component along the axis, for each triangle: the 2D cross product of the
        // other two coordinates.
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        auto turn = [&](int a, int b, int d) {
            return (coords[b][u] - coords[a][u]) * (coords[d][v] - coords[a][v]) -
                   (coords[b][v] - coords[a][v]) * (coords[d][u] - coords[a][u]);
        };
        const float first = turn(0, 1, 2);
        const float second = turn(0, 2, 3);
        if (first > 0 && second > 0) {
            return 2 * axis + 1;
        }
        if (first < 0 && second < 0) {
            return 2 * axis;
        }
        return -1;
    }
    return -1;
}

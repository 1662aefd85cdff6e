#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "geometry/Geometry.h"

// One recorded face, already transformed into chunk coordinates. This exact layout is what the
// chunk cache files hold, record after record: 100 bytes of face and block position, then what a
// model's face adds, then the layer the compile draws it from.
struct FaceRecord {
    Point3f corners[4];
    float texCoords[4][2];
    Colorb color;
    uint8_t shade[4];  // light at corners 0 to 3, 255 full: where the texture's pointer once was
    int32_t blockPosition[3];
    bool unshaded;   // lit alike whichever way it faces
    uint16_t layer;  // set by the compile: the layer of the batch's texture (TextureLayer)
};
static_assert(sizeof(FaceRecord) == 104);
static_assert(offsetof(FaceRecord, layer) == 102);
static_assert(offsetof(FaceRecord, corners) == 0);
static_assert(offsetof(FaceRecord, texCoords) == 48);
static_assert(offsetof(FaceRecord, color) == 80);
static_assert(offsetof(FaceRecord, shade) == 84);
static_assert(offsetof(FaceRecord, blockPosition) == 88);

// One vertex as the GL pointer calls describe it, 16 bytes: the position in units of 1 / the
// batch's position units (a scale before drawing puts them back; a quarter of a texel is exact),
// what it shows (`look`, below), the texture coordinate in units of 1 / the batch's texture units
// (kTexCoordUnits, exact for every image up to that many texels wide, unless faces repeat whole
// images: see TexCoordUnits), the colour: the face's own, shaded by the face's direction and the
// corner's light.
//
// `look` holds the layer of the batch's array texture (the low 11 bits) and, for a face merged from
// several blocks that repeats one tile of its image (kRepeats), the axis its plane lies across and
// whether the corner is at the far end of each of the plane's two axes (x, y, z after that axis),
// for pushing the corners out along the plane. Such a face's tile is the one its first vertex lies
// in: that vertex is the corner at the near end of both, a unit of texture coordinate inside the
// tile, and it is the one both triangles of the quad take their flat values from.
struct MeshVertex {
    static constexpr float kTexCoordUnits = 8192;  // coordinates from -4 to 4 fit 16 bits
    // Units of a chunk-space coordinate: a block is 16 wide, so a chunk column 256 blocks high
    // fits 16 bits with room for a script that draws a block or two beyond its cell.
    static constexpr float kPositionUnits = 4;
    static constexpr uint16_t kLayerMask = 0x7FF;
    static constexpr uint16_t kRepeats = 0x800;
    static constexpr int kAxisShift = 12;  // two bits: 0 x, 1 y, 2 z
    static constexpr uint16_t kFarU = 0x4000;
    static constexpr uint16_t kFarV = 0x8000;

    int16_t x, y, z;
    uint16_t look;
    int16_t u, v;
    Colorb color;

    uint16_t Layer() const { return look & kLayerMask; }
    bool Repeats() const { return (look & kRepeats) != 0; }

    // A texture coordinate in `units` a whole image, rounded, and kept within what 16 bits hold.
    static int16_t TexCoord(float t, float units = kTexCoordUnits);
    // kTexCoordUnits, or the largest power of two below it that holds texture coordinates as far
    // from 0 as `farthest` in 16 bits.
    static float TexCoordUnits(float farthest);
    // A position coordinate in `units` a chunk-space unit, rounded; `units` is one that keeps every
    // coordinate of the batch within 16 bits (PositionUnits).
    static int16_t Position(float p, float units);
    // kPositionUnits, or the largest power of two below it that holds coordinates as far from the
    // chunk's corner as `farthest` (chunk-space units) in 16 bits.
    static float PositionUnits(float farthest);
    // `scaled` rounded to a whole number of units, kept within what 16 bits hold.
    static int16_t ToUnits(float scaled);
};
static_assert(sizeof(MeshVertex) == 16);
static_assert(offsetof(MeshVertex, look) == 6);
static_assert(offsetof(MeshVertex, u) == 8);
static_assert(offsetof(MeshVertex, color) == 12);

// Consecutive vertices of one batch that share a facing, where they have one: every face of such a
// run lies in a plane across `axis` (0 x, 1 y, 2 z) between planeMin and planeMax, its normal
// (corner 1 - corner 0) x (corner 2 - corner 0) pointing to the `sign` side.
struct FacingRun {
    int first = 0;     // vertex index
    int count = 0;     // vertices
    int8_t axis = -1;  // -1: faces of any direction
    int8_t sign = 0;
    float planeMin = 0;
    float planeMax = 0;
    // 0 to 3: faces that close the chunk's -x, +x, -z or +z edge, drawn only where what lies
    // beyond that edge is drawn finer (see ChunkScene); -1 for every other run.
    int8_t edge = -1;
};

// The facing of a quad for FacingRun: 2 * axis + (sign > 0 ? 1 : 0) when all four corners lie in
// one plane across an axis and both of its triangles (0, 1, 2) and (0, 2, 3) turn the same way;
// otherwise -1.
int QuadFacing(const Point3f (&corners)[4]);

// How much light a face gets from its direction, as the game shades them: 1 facing up, 0.8 along
// z, 0.6 along x, 0.5 facing down; slanted faces mix these by their normal's components. Up is -y:
// chunk space, like a block's own, has y running downwards.
float FaceLight(const Point3f (&corners)[4]);

inline int16_t MeshVertex::ToUnits(float scaled) {
    // Kept within 16 bits first (NaN at the low end), then rounded to the nearest, ties to even,
    // as nearbyint rounds: past 2^23 a float has no fraction, and adding 1.5 x 2^23 to a value of
    // at most 2^15 leaves it none. Inline, where nearbyint is a library call per coordinate.
    const float kept = !(scaled > -32767.0f) ? -32767.0f : scaled > 32767.0f ? 32767.0f : scaled;
    return static_cast<int16_t>((kept + 12582912.0f) - 12582912.0f);
}

inline int16_t MeshVertex::TexCoord(float t, float units) {
    return ToUnits(t * units);
}

inline float MeshVertex::TexCoordUnits(float farthest) {
    float units = kTexCoordUnits;
    while (units > 1.0f && !(farthest * units <= 32767.0f)) {
        units /= 2;
    }
    return units;
}

inline int16_t MeshVertex::Position(float p, float units) {
    return ToUnits(p * units);
}

inline float MeshVertex::PositionUnits(float farthest) {
    float units = kPositionUnits;
    while (units > 1.0f / 65536 && !(farthest * units <= 32767.0f)) {
        units /= 2;
    }
    return units;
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

inline float FaceLight(const Point3f (&c)[4]) {
    // The normal of triangle (0, 1, 2), or of (0, 2, 3) when that one is degenerate.
    auto normal = [&](int a, int b, int d) {
        const float ux = c[b].X - c[a].X, uy = c[b].Y - c[a].Y, uz = c[b].Z - c[a].Z;
        const float vx = c[d].X - c[a].X, vy = c[d].Y - c[a].Y, vz = c[d].Z - c[a].Z;
        return std::array<float, 3>{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
    };
    std::array<float, 3> n = normal(0, 1, 2);
    float length2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if (!(length2 > 0)) {
        n = normal(0, 2, 3);
        length2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        if (!(length2 > 0)) {
            return 1;
        }
    }
    const float x = n[0] * n[0] / length2, y = n[1] * n[1] / length2, z = n[2] * n[2] / length2;
    return 0.6f * x + (n[1] < 0 ? 1.0f : 0.5f) * y + 0.8f * z;
}

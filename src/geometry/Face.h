#pragma once

#include <array>

#include "geometry/Geometry.h"

class ITexture;

// One textured quad with four free corners, drawn corner 0 to 3. Plain data: copies share the
// texture pointer, nothing is owned.
// Packed to 4 bytes: the script engine keeps value types on its 4-byte aligned stack.
#pragma pack(push, 4)
class Face {
public:
    Face() = default;
    // Texture coordinates come from `coords` (top-left texel in default-resolution texels) and the
    // rectangle size w x h, scaled by the texture's scale and divided by its size; all zero when
    // there is no texture or its size is not known yet.
    Face(const Point3f& p0, const Point3f& p1, const Point3f& p2, const Point3f& p3, const Colorb& color,
         ITexture* texture, const Point2i& coords, float w, float h);

    // Mirrors the image horizontally; twice restores it.
    Face& FlipX();

    std::array<Point3f, 4> Corners{};
    std::array<std::array<float, 2>, 4> TexCoords{};  // (u, v) of corners 0 to 3
    Colorb Color;
    ITexture* Texture = nullptr;
    std::array<int32_t, 3> BlockPosition{};
    std::array<uint8_t, 4> Shade{255, 255, 255, 255};  // light at corners 0 to 3 (native cubes' corners)
    bool Unshaded = false;  // lit alike whichever way it faces (a model's "shade": false)
};
#pragma pack(pop)

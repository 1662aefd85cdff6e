#pragma once

#include <array>

#include "Geometry.h"

class ITexture;
class Face;

// A textured cuboid inside a block, in sixteenths of a block, y growing downward. One texture for
// all six faces; per face a texture origin (in default-resolution texels), an inset and a colour.
// Face indices: 0 North (low z), 1 East (high x), 2 South (high z), 3 West (low x), 4 Bottom
// (high y), 5 Top (low y). Plain data: copies share the texture pointer, nothing is owned.
// Indices outside 0..5 are ignored by every method.
class Box {
public:
    enum FaceIndex { North = 0, East = 1, South = 2, West = 3, Bottom = 4, Top = 5, FaceCount = 6 };

    Box();
    explicit Box(ITexture* texture, const Point3i& bounds = {16, 16, 16}, const Point3i& position = {0, 0, 0});

    Box& Unwrap(const Point2i& origin);
    Box& SetCoordsFromBounds(const Point2i& origin);
    Box& SetIndex(int index, const Point2i& uv, const Colorb& color = Colorb_White);
    Box& SetRange(int first, int last, const Point2i& uv, const Colorb& color = Colorb_White);
    Box& SetNorth(const Point2i& uv, const Colorb& color = Colorb_White) { return SetIndex(North, uv, color); }
    Box& SetEast(const Point2i& uv, const Colorb& color = Colorb_White) { return SetIndex(East, uv, color); }
    Box& SetSouth(const Point2i& uv, const Colorb& color = Colorb_White) { return SetIndex(South, uv, color); }
    Box& SetWest(const Point2i& uv, const Colorb& color = Colorb_White) { return SetIndex(West, uv, color); }
    Box& SetBottom(const Point2i& uv, const Colorb& color = Colorb_White) { return SetIndex(Bottom, uv, color); }
    Box& SetTop(const Point2i& uv, const Colorb& color = Colorb_White) { return SetIndex(Top, uv, color); }
    Box& SetSides(const Point2i& uv, const Colorb& color = Colorb_White) { return SetRange(North, Bottom, uv, color); }
    Box& SetAll(const Point2i& uv, const Colorb& color = Colorb_White) { return SetRange(North, FaceCount, uv, color); }
    Box& SetInset(int index, int inset);
    Box& SetNorthInset(int inset) { return SetInset(North, inset); }
    Box& SetEastInset(int inset) { return SetInset(East, inset); }
    Box& SetSouthInset(int inset) { return SetInset(South, inset); }
    Box& SetWestInset(int inset) { return SetInset(West, inset); }
    Box& SetBottomInset(int inset) { return SetInset(Bottom, inset); }
    Box& SetTopInset(int inset) { return SetInset(Top, inset); }
    Box& SetSidesInset(int inset);

    // The six faces North, East, South, West, Bottom, Top, relative to the box's own corner (the
    // caller translates by Position), each with its outward normal by the right-hand rule.
    std::array<Face, FaceCount> MakeFaces() const;

    Point3i Position;
    Point3i Bounds;
    ITexture* Texture = nullptr;
    std::array<Point2i, FaceCount> TexCoords{};
    std::array<int32_t, FaceCount> Insets{};
    std::array<Colorb, FaceCount> Colors;
};

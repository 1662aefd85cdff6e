#pragma once

#include <array>

#include "geometry/Geometry.h"

class ITexture;
class Face;

// A textured cuboid inside a block, in sixteenths of a block, y growing downward. One texture for
// all six faces; per face a texture origin (in default-resolution texels), an inset and a colour.
// Face indices: 0 North (low z), 1 East (high x), 2 South (high z), 3 West (low x), 4 Bottom
// (high y), 5 Top (low y). Plain data: copies share the texture pointer, nothing is owned.
// Indices outside 0..5 are ignored by every method. Numbers come by const reference, as scripts
// pass them.
// Packed to 4 bytes: the script engine keeps value types on its 4-byte aligned stack.
#pragma pack(push, 4)
class Box {
public:
    enum FaceIndex { North = 0, East = 1, South = 2, West = 3, Bottom = 4, Top = 5, FaceCount = 6 };

    Box();
    explicit Box(ITexture* texture, const Point3i& bounds = {16, 16, 16},
                 const Point3i& position = {0, 0, 0});

    Box& Unwrap(const Point2i& origin);
    Box& SetCoordsFromBounds(const Point2i& origin);
    Box& SetIndex(const int& index, const Point2i& uv, const Colorb& color = Colorb_White);
    Box& SetRange(const int& first, const int& last, const Point2i& uv, const Colorb& color = Colorb_White);
    Box& SetNorth(const Point2i& uv, const Colorb& color = Colorb_White) {
        return SetIndex(int(North), uv, color);
    }
    Box& SetEast(const Point2i& uv, const Colorb& color = Colorb_White) {
        return SetIndex(int(East), uv, color);
    }
    Box& SetSouth(const Point2i& uv, const Colorb& color = Colorb_White) {
        return SetIndex(int(South), uv, color);
    }
    Box& SetWest(const Point2i& uv, const Colorb& color = Colorb_White) {
        return SetIndex(int(West), uv, color);
    }
    Box& SetBottom(const Point2i& uv, const Colorb& color = Colorb_White) {
        return SetIndex(int(Bottom), uv, color);
    }
    Box& SetTop(const Point2i& uv, const Colorb& color = Colorb_White) {
        return SetIndex(int(Top), uv, color);
    }
    Box& SetSides(const Point2i& uv, const Colorb& color = Colorb_White) {
        return SetRange(int(North), int(Bottom), uv, color);
    }
    Box& SetAll(const Point2i& uv, const Colorb& color = Colorb_White) {
        return SetRange(int(North), int(FaceCount), uv, color);
    }
    Box& SetInset(const int& index, const int& inset);
    Box& SetNorthInset(const int& inset) { return SetInset(int(North), inset); }
    Box& SetEastInset(const int& inset) { return SetInset(int(East), inset); }
    Box& SetSouthInset(const int& inset) { return SetInset(int(South), inset); }
    Box& SetWestInset(const int& inset) { return SetInset(int(West), inset); }
    Box& SetBottomInset(const int& inset) { return SetInset(int(Bottom), inset); }
    Box& SetTopInset(const int& inset) { return SetInset(int(Top), inset); }
    Box& SetSidesInset(const int& inset);

    // The six faces North, East, South, West, Bottom, Top, relative to the box's own corner (the
    // caller translates by Position), each with its outward normal by the right-hand rule.
    std::array<Face, FaceCount> MakeFaces() const;
    // Face k (0..5; anything else is the top) as MakeFaces makes it.
    Face MakeFace(const int& k) const;

    Point3i Position;
    Point3i Bounds;
    ITexture* Texture = nullptr;
    std::array<Point2i, FaceCount> TexCoords{};
    std::array<int32_t, FaceCount> Insets{};
    std::array<Colorb, FaceCount> Colors;
};
#pragma pack(pop)

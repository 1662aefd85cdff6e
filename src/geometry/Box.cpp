/*
 * Describes a cuboid by size, texture origins, insets and colours, and turns it into six quads.
 * The setters change the box in place and return it, so calls can be chained, and a later call
 * overwrites what an earlier one set. Unwrap reads Bounds and SetCoordsFromBounds reads Position
 * at the time of the call, so those have to be set first. MakeFace combines the stored values into
 * quads without changing the box.
 */
#include "geometry/Box.h"

#include <algorithm>

#include "geometry/Face.h"

namespace {

bool ValidIndex(int index) {
    return index >= 0 && index < Box::FaceCount;
}

}  // namespace

Box::Box() : Box(nullptr) {}

Box::Box(ITexture* texture, const Point3i& bounds, const Point3i& position)
    : Position(position), Bounds(bounds), Texture(texture) {
    Colors.fill(Colorb{255, 255, 255, 255});  // the literal white, not Colorb_White
}

// Lays the faces out as an unfolded box, with the origin at South's top-left texel. Bounds 8 x 12
// x 4 and origin (4, 4) give South (4, 4), East (12, 4), North (16, 4), West (0, 4), Top (4, 0)
// and Bottom (12, 0). An origin nearer than the depth to the left or top edge gives negative
// coordinates.
Box& Box::Unwrap(const Point2i& o) {
    const int w = Bounds.X;
    const int d = Bounds.Z;
    TexCoords[South] = {o.X, o.Y};
    TexCoords[East] = {o.X + w, o.Y};
    TexCoords[North] = {o.X + w + d, o.Y};
    TexCoords[West] = {o.X - d, o.Y};
    TexCoords[Top] = {o.X, o.Y - d};
    TexCoords[Bottom] = {o.X + w, o.Y - d};
    return *this;
}

// The offsets come from Position, and opposite faces share an origin: position (2, 4, 6) with
// origin (0, 0) gives (2, 4), (6, 4) and (2, 6). All colours are reset, so set them afterwards.
Box& Box::SetCoordsFromBounds(const Point2i& o) {
    const Point3i& p = Position;
    TexCoords[North] = TexCoords[South] = {o.X + p.X, o.Y + p.Y};
    TexCoords[East] = TexCoords[West] = {o.X + p.Z, o.Y + p.Y};
    TexCoords[Bottom] = TexCoords[Top] = {o.X + p.X, o.Y + p.Z};
    Colors.fill(Colorb_White);
    return *this;
}

// The colour is written along with the origin, so leaving it out replaces an earlier tint with
// Colorb_White.
Box& Box::SetIndex(const int& index, const Point2i& uv, const Colorb& color) {
    if (ValidIndex(index)) {
        TexCoords[index] = uv;
        Colors[index] = color;
    }
    return *this;
}

Box& Box::SetRange(const int& first, const int& last, const Point2i& uv, const Colorb& color) {
    // `last` is excluded: SetSides passes 0 and 4 and so reaches faces 0 to 3.
    for (int i = std::max(first, 0); i < std::min(last, int(FaceCount)); ++i) {
        SetIndex(i, uv, color);
    }
    return *this;
}

Box& Box::SetInset(const int& index, const int& inset) {
    if (ValidIndex(index)) {
        Insets[index] = inset;
    }
    return *this;
}

Box& Box::SetSidesInset(const int& inset) {
    // Relies on the four sides coming before Bottom in the enum.
    for (int i = North; i < Bottom; ++i) {
        Insets[i] = inset;
    }
    return *this;
}

Face Box::MakeFace(const int& k) const {
    const int w = Bounds.X, h = Bounds.Y, d = Bounds.Z;
    const int iN = Insets[North], iE = Insets[East], iS = Insets[South], iW = Insets[West];
    const int iB = Insets[Bottom], iT = Insets[Top];
    auto p = [](int x, int y, int z) { return Point3f{float(x), float(y), float(z)}; };
    auto face = [&](Point3f c0, Point3f c1, Point3f c2, Point3f c3, Point2i origin, int tw, int th) {
        return Face(c0, c1, c2, c3, Colors[k], Texture, origin, float(tw), float(th));
    };
    // Corner 0 takes the top-left of the texture rectangle and corner 1 its top-right, so
    // reordering corners turns the image or flips the normal. A side's inset slides it inward at
    // full size: East of a box 16 wide with inset 1 lies at x = 15.
    switch (k) {
        case North:
            return face(p(w, 0, iN), p(0, 0, iN), p(0, h, iN), p(w, h, iN), TexCoords[North], w, h);
        case East:
            return face(p(w - iE, 0, d), p(w - iE, 0, 0), p(w - iE, h, 0), p(w - iE, h, d), TexCoords[East],
                        d, h);
        case South:
            return face(p(0, 0, d - iS), p(w, 0, d - iS), p(w, h, d - iS), p(0, h, d - iS), TexCoords[South],
                        w, h);
        case West:
            return face(p(iW, 0, 0), p(iW, 0, d), p(iW, h, d), p(iW, h, 0), TexCoords[West], d, h);
        case Bottom: {
            const Point2i& t = TexCoords[Bottom];
            return face(p(w - iN, h - iB, iE), p(iS, h - iB, iE), p(iS, h - iB, d - iW),
                        p(w - iN, h - iB, d - iW), {t.X + iN, t.Y + iE}, w - iN - iS, d - iW - iE);
        }
        default: {
            const Point2i& t = TexCoords[Top];
            return face(p(iN, iT, iE), p(w - iS, iT, iE), p(w - iS, iT, d - iW), p(iN, iT, d - iW),
                        {t.X + iN, t.Y + iE}, w - iS - iN, d - iW - iE);
        }
    }
}

std::array<Face, Box::FaceCount> Box::MakeFaces() const {
    // Listed in enum order, so that element k is face k.
    return {MakeFace(North), MakeFace(East),   MakeFace(South),
            MakeFace(West),  MakeFace(Bottom), MakeFace(Top)};
}

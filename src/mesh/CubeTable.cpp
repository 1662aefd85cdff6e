#include "mesh/CubeTable.h"

#include <algorithm>
#include <cmath>

#include "geometry/ITexture.h"

namespace {

// The face drawn from its tile's own texture where its picture lies on one tile of an atlas cut
// into tiles (ITexture::Tiles), so that it draws with the other blocks' 16-pixel pictures.
CubeFace OnItsTile(const CubeFace& face) {
    const TextureTiles* tiles = face.Texture != nullptr ? face.Texture->Tiles() : nullptr;
    // The atlas in default-resolution texels, as the face's picture is given.
    const int scale = std::max(face.Texture != nullptr ? face.Texture->GetScale() : 1, 1);
    const float width = static_cast<float>(face.Texture != nullptr ? face.Texture->GetWidth() / scale : 0);
    const float height = static_cast<float>(face.Texture != nullptr ? face.Texture->GetHeight() / scale : 0);
    if (tiles == nullptr || tiles->columns <= 0 || tiles->rows <= 0 || width <= 0 || height <= 0) {
        return face;
    }
    // The picture's corners in the atlas's coordinates (whole texels over powers of two: exact).
    const float u0 = static_cast<float>(face.UV.X) / width, u1 = static_cast<float>(face.UV.X + 16) / width;
    const float v0 = static_cast<float>(face.UV.Y) / height, v1 = static_cast<float>(face.UV.Y + 16) / height;
    float corners[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    ITexture* tile = TileOf(*tiles, corners);
    if (tile == nullptr) {
        return face;  // the picture reaches beyond its tile
    }
    CubeFace own = face;
    own.Texture = tile;
    own.UV = {static_cast<int>(std::lround(corners[0][0] * width / static_cast<float>(tiles->columns))),
              static_cast<int>(std::lround(corners[0][1] * height / static_cast<float>(tiles->rows)))};
    return own;
}

}  // namespace

CubeShape& CubeShape::SetFace(const int& face, ITexture* texture, const Point2i& uv, const Colorb& color) {
    if (face >= 0 && face < 6) {
        Faces[face] = {texture, uv, color, true};
    }
    return *this;
}

bool CubeTable::Declare(int id, int data, int mask, const CubeShape& shape) {
    return DeclareIn(rows, id, data, mask, shape);
}

bool CubeTable::DeclareSnowy(int id, int data, int mask, const CubeShape& shape) {
    return DeclareIn(snowy, id, data, mask, shape);
}

bool CubeTable::DeclareIn(std::vector<std::unique_ptr<Row>>& table, int id, int data, int mask,
                          const CubeShape& shape) {
    if (id < 0 || id >= kMaxId) {
        return false;
    }
    const auto slot = static_cast<size_t>(id);
    if (table.size() <= slot) {
        table.resize(slot + 1);
    }
    if (table[slot] == nullptr) {
        table[slot] = std::make_unique<Row>();
        table[slot]->fill(0);
    }
    if (shapes.size() >= 65535) {
        return false;  // indices are 16-bit
    }
    bool used = false;
    for (int d = 0; d < 256; ++d) {
        uint16_t& index = (*table[slot])[d];
        if ((d & mask) == (data & mask) && index == 0) {
            if (!used) {
                shapes.push_back(shape);
                for (CubeFace& face : shapes.back().Faces) {
                    face = OnItsTile(face);
                }
                used = true;
            }
            index = static_cast<uint16_t>(shapes.size());
        }
    }
    return true;
}

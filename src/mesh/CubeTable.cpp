#include "mesh/CubeTable.h"

#include <algorithm>

#include "geometry/ITexture.h"

namespace {

// The face drawn from its tile's own texture where its picture lies on one tile of an atlas cut
// into tiles (ITexture::Tiles), so that it draws with the other blocks' 16-pixel pictures.
CubeFace OnItsTile(const CubeFace& face) {
    const TextureTiles* tiles = face.Texture != nullptr ? face.Texture->Tiles() : nullptr;
    if (tiles == nullptr || tiles->columns <= 0 || tiles->rows <= 0 ||
        tiles->tiles.size() != static_cast<size_t>(tiles->columns) * static_cast<size_t>(tiles->rows)) {
        return face;
    }
    // The atlas in default-resolution texels, as the face's picture is given.
    const int scale = std::max(face.Texture->GetScale(), 1);
    const int tileWidth = face.Texture->GetWidth() / scale / tiles->columns;
    const int tileHeight = face.Texture->GetHeight() / scale / tiles->rows;
    if (tileWidth < 16 || tileHeight < 16 || face.UV.X < 0 || face.UV.Y < 0) {
        return face;
    }
    const int column = face.UV.X / tileWidth, row = face.UV.Y / tileHeight;
    const Point2i within{face.UV.X - column * tileWidth, face.UV.Y - row * tileHeight};
    if (column >= tiles->columns || row >= tiles->rows || within.X + 16 > tileWidth ||
        within.Y + 16 > tileHeight) {
        return face;  // the picture reaches beyond its tile
    }
    ITexture* tile = tiles->tiles[static_cast<size_t>(row * tiles->columns + column)];
    if (tile == nullptr) {
        return face;
    }
    CubeFace own = face;
    own.Texture = tile;
    own.UV = within;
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

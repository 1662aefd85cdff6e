/*
 * Fills the tables that map a block's id and data value to a cube shape. Plain and snowy
 * declarations go through one routine and share one shape list, differing only in the row table
 * they write.
 */
#include "mesh/CubeTable.h"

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
    // The shape is stored once, and only if a matching value is still free; when all are taken the
    // call still returns true.
    bool used = false;
    for (int d = 0; d < 256; ++d) {
        uint16_t& index = (*table[slot])[d];
        if ((d & mask) == (data & mask) && index == 0) {
            if (!used) {
                shapes.push_back(shape);
                used = true;
            }
            // Taken after the push, so the first shape gets 1 and 0 keeps meaning undeclared.
            index = static_cast<uint16_t>(shapes.size());
        }
    }
    return true;
}

#include "mesh/CubeTable.h"

CubeShape& CubeShape::SetFace(const int& face, ITexture* texture, const Point2i& uv, const Colorb& color) {
    if (face >= 0 && face < 6) {
        Faces[face] = {texture, uv, color, true};
    }
    return *this;
}

bool CubeTable::Declare(int id, int data, int mask, const CubeShape& shape) {
    if (id < 0 || id >= kMaxId) {
        return false;
    }
    const auto slot = static_cast<size_t>(id);
    if (rows.size() <= slot) {
        rows.resize(slot + 1);
    }
    if (rows[slot] == nullptr) {
        rows[slot] = std::make_unique<Row>();
        rows[slot]->fill(0);
    }
    if (shapes.size() >= 65535) {
        return false;  // indices are 16-bit
    }
    bool used = false;
    for (int d = 0; d < 256; ++d) {
        uint16_t& index = (*rows[slot])[d];
        if ((d & mask) == (data & mask) && index == 0) {
            if (!used) {
                shapes.push_back(shape);
                used = true;
            }
            index = static_cast<uint16_t>(shapes.size());
        }
    }
    return true;
}

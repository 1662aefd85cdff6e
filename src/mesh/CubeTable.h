#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/Geometry.h"
#include "world/Block.h"

class ITexture;

// One face of a declared cube: its texture, the top-left texel of its 16 x 16 picture in it
// (default-resolution texels) and a tint. An absent face is never drawn.
// Packed to 4 bytes: the script engine keeps value types on its 4-byte aligned stack.
#pragma pack(push, 4)
struct CubeFace {
    ITexture* Texture = nullptr;
    Point2i UV;
    Colorb Color = Colorb_White;
    bool Present = false;
};

// A block drawn as a plain full cube: six faces in box order (North, East, South, West, Bottom,
// Top) and whether it hides the faces of its neighbours that touch it.
struct CubeShape {
    std::array<CubeFace, 6> Faces{};
    bool Opaque = false;
    bool CornerLight = true;  // its faces darken at corners shut in by opaque cubes

    CubeShape& SetFace(const int& face, ITexture* texture, const Point2i& uv, const Colorb& color);
};
#pragma pack(pop)

// The blocks the renderer modules declared as plain full cubes, by id and data value. The native
// mesher draws them without entering the script engine, and every face against an opaque cube is
// hidden. Filled while the modules load; read-only, and read without a lock, once published.
class CubeTable {
public:
    static constexpr int kMaxId = 65536;  // ids 0 to 65535; others are never cubes

    // Declares `shape` for every data value d of `id` with (d & mask) == (data & mask). Values
    // declared before keep their shape (the first declaration wins). False when the id is out of
    // range.
    bool Declare(int id, int data, int mask, const CubeShape& shape);

    const CubeShape* Find(const Block& block) const {
        const uint16_t index = IndexOf(block);
        return index == 0 ? nullptr : &shapes[index - 1];
    }
    // Declares the look of values under snow, as Declare; a value must be declared a cube too.
    bool DeclareSnowy(int id, int data, int mask, const CubeShape& shape);
    // The look of a `block` whose shape is `shape` with `above` right above it: its snowy look
    // under a snow layer or block, else `shape`.
    const CubeShape& ShapeUnder(const Block& block, const CubeShape& shape, const Block& above) const {
        if (snowy.empty() || !IsSnow(above.ID)) {
            return shape;
        }
        const uint16_t index = IndexIn(snowy, block);
        return index == 0 ? shape : shapes[index - 1];
    }
    // Whether any value has a look of its own under snow.
    bool HasSnowy() const { return !snowy.empty(); }
    // Snow layers and snow blocks.
    static bool IsSnow(int32_t id) { return id == 78 || id == 80; }

    bool IsOpaque(const Block& block) const {
        const uint16_t index = IndexOf(block);
        return index != 0 && shapes[index - 1].Opaque;
    }
    bool Empty() const { return shapes.empty(); }

private:
    using Row = std::array<uint16_t, 256>;    // per data value: shape index + 1, or 0
    std::vector<std::unique_ptr<Row>> rows;   // by id; grown to the highest declared id
    std::vector<std::unique_ptr<Row>> snowy;  // the same for the looks under snow
    std::vector<CubeShape> shapes;

    uint16_t IndexOf(const Block& block) const { return IndexIn(rows, block); }
    static uint16_t IndexIn(const std::vector<std::unique_ptr<Row>>& table, const Block& block) {
        const auto id = static_cast<uint32_t>(block.ID);
        if (id >= table.size() || table[id] == nullptr) {
            return 0;
        }
        return (*table[id])[block.Data];
    }
    bool DeclareIn(std::vector<std::unique_ptr<Row>>& table, int id, int data, int mask,
                   const CubeShape& shape);
};

// Whether the face of a `shape` block across face `k` is hidden by the block `neighbour` there:
// an opaque cube hides it, and so does a block of the same id when `self` lets light through
// (glass against glass).
inline bool CubeFaceHidden(const CubeTable& table, const Block& self, const CubeShape& shape,
                           const Block& neighbour) {
    return table.IsOpaque(neighbour) || (!shape.Opaque && neighbour.ID == self.ID);
}

/*
 * Checks how block ids and data values are matched to declared cube shapes, and when a cube's face
 * is hidden by its neighbour. Each shape carries a small tag, so a lookup shows which declaration
 * it found.
 */
#include <gtest/gtest.h>

#include "mesh/CubeTable.h"

namespace {

// The tag is stored as the texture X of face 0, the value the lookup test reads back.
CubeShape Shape(bool opaque, uint8_t tag) {
    CubeShape shape;
    shape.SetFace(0, nullptr, {tag, 0}, Colorb_White);
    shape.Opaque = opaque;
    return shape;
}

TEST(CubeTable, DeclaresDataValuesByMaskAndKeepsTheFirstDeclaration) {
    CubeTable table;
    EXPECT_TRUE(table.Empty());
    EXPECT_TRUE(table.Declare(1, 0, 0, Shape(true, 1)));     // every data value of id 1
    // The data value is masked before it is compared: 19 & 15 = 3 matches, while 4 & 15 = 4
    // doesn't.
    EXPECT_TRUE(table.Declare(20, 3, 15, Shape(false, 2)));  // 3, 19, 35, ...
    EXPECT_TRUE(table.Declare(1, 5, 15, Shape(false, 3)));   // already declared: stays opaque
    // The highest id accepted; mask 255 keeps the low eight bits, so data 1 isn't found under data
    // 0.
    EXPECT_TRUE(table.Declare(65535, 0, 255, Shape(true, 4)));
    EXPECT_FALSE(table.Declare(65536, 0, 0, Shape(true, 5)));
    EXPECT_FALSE(table.Declare(-1, 0, 0, Shape(true, 5)));

    struct Case {
        Block block;
        int tag;  // -1: not a cube
        bool opaque;
    };
    const Case cases[] = {
        {{1, 0}, 1, true},       {{1, 5}, 1, true},    {{1, 255}, 1, true},     {{20, 3}, 2, false},
        {{20, 19}, 2, false},    {{20, 4}, -1, false}, {{2, 0}, -1, false},     {{65535, 0}, 4, true},
        {{65535, 1}, -1, false}, {{-7, 0}, -1, false}, {{70000, 0}, -1, false},
    };
    for (const Case& c : cases) {
        const CubeShape* shape = table.Find(c.block);
        SCOPED_TRACE(std::to_string(c.block.ID) + ":" + std::to_string(c.block.Data));
        // A null result becomes -1, so ids that are undeclared, negative or too large share one
        // check, and each must also count as not opaque.
        EXPECT_EQ(shape == nullptr ? -1 : shape->Faces[0].UV.X, c.tag);
        EXPECT_EQ(table.IsOpaque(c.block), c.opaque);
    }
}

TEST(CubeTable, AFaceIsHiddenByAnOpaqueCubeOrBySeeThroughOfItsOwnKind) {
    CubeTable table;
    table.Declare(1, 0, 0, Shape(true, 1));    // stone
    table.Declare(20, 0, 0, Shape(false, 2));  // glass
    const CubeShape& stone = *table.Find({1, 0});
    const CubeShape& glass = *table.Find({20, 0});
    EXPECT_TRUE(CubeFaceHidden(table, {1, 0}, stone, {1, 3}));
    EXPECT_FALSE(CubeFaceHidden(table, {1, 0}, stone, {20, 0}));
    EXPECT_FALSE(CubeFaceHidden(table, {1, 0}, stone, {0, 0}));
    EXPECT_FALSE(CubeFaceHidden(table, {1, 0}, stone, {44, 0}));  // not a cube
    EXPECT_TRUE(CubeFaceHidden(table, {20, 0}, glass, {1, 0}));
    // The data values differ (0 and 7), yet the face is hidden: glass was declared with mask 0, so
    // both find the same shape.
    EXPECT_TRUE(CubeFaceHidden(table, {20, 0}, glass, {20, 7}));  // glass against glass
    EXPECT_FALSE(CubeFaceHidden(table, {20, 0}, glass, {0, 0}));
}

}  // namespace

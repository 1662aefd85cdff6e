/*
 * Checks the table that maps a block's ID and data value to a cube shape, and the rule that
 * decides which cube faces are hidden. Shapes are built with SetFace, entered with Declare and
 * looked up with Find; a null result means the block is not a cube. Each test fills a table of its
 * own, so no state passes between them. The last test follows face textures from an atlas to its
 * single tiles.
 */
#include <gtest/gtest.h>

#include "FakeTexture.h"
#include "geometry/Box.h"
#include "mesh/CubeTable.h"

namespace {

// The tag goes into the U texel of face 0, so a test can tell which declaration Find returned by
// reading it back.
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
    EXPECT_TRUE(table.Declare(20, 3, 15, Shape(false, 2)));  // 3, 19, 35, ...
    // True here does not mean the shape was stored: 1:5 is still expected to give tag 1 below.
    EXPECT_TRUE(table.Declare(1, 5, 15, Shape(false, 3)));   // already declared: stays opaque
    // With mask 255 all eight data bits count, so 65535:1 finds nothing.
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
        // A null shape reads as -1, a value no tag can have since tags are unsigned.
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
    // The data values differ, 0 against 7, but mask 0 puts both under the one glass declaration.
    EXPECT_TRUE(CubeFaceHidden(table, {20, 0}, glass, {20, 7}));  // glass against glass
    EXPECT_FALSE(CubeFaceHidden(table, {20, 0}, glass, {0, 0}));
}

TEST(CubeTable, AFacesPictureOnOneTileOfAnAtlasIsDrawnFromTheTile) {
    // Texels are given in the atlas's default size, whatever its scale.
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        FakeAtlas atlas(16 * scale, scale);
        FakeTexture plain(16, 16);
        CubeShape shape;
        shape.SetFace(Box::Top, &atlas.atlas, {48, 32}, Colorb_White);      // tile (3, 2) whole
        // Sixteen texels from 52 end at 68, past the tile border at 64, so this face keeps the
        // atlas and its own UV.
        shape.SetFace(Box::North, &atlas.atlas, {52, 32}, Colorb_White);    // reaches into (4, 2)
        shape.SetFace(Box::South, &atlas.atlas, {240, 240}, Colorb_White);  // the last tile
        shape.SetFace(Box::East, &plain, {0, 0}, Colorb_White);
        CubeTable table;
        // Must succeed before going on, as the result of Find is dereferenced next.
        ASSERT_TRUE(table.Declare(1, 0, 0, shape));
        const CubeShape& made = *table.Find({1, 0});
        EXPECT_EQ(made.Faces[Box::Top].Texture, atlas.Tile(3, 2));
        EXPECT_EQ(made.Faces[Box::Top].UV, (Point2i{0, 0}));
        EXPECT_EQ(made.Faces[Box::North].Texture, &atlas.atlas);
        EXPECT_EQ(made.Faces[Box::North].UV, (Point2i{52, 32}));
        EXPECT_EQ(made.Faces[Box::South].Texture, atlas.Tile(15, 15));
        EXPECT_EQ(made.Faces[Box::East].Texture, &plain);
        EXPECT_FALSE(made.Faces[Box::West].Present);
    }
}

}  // namespace

// Whole-block faces that show one tile, merged into faces that repeat it: which merge, and the
// exact corners, texture coordinates and tiles of what they become.
#include <gtest/gtest.h>

#include "mesh/TileMerge.h"

namespace {

constexpr float kTile = 1.0f / 16;

// A block's face in the plane z = 0 at cell (x, y) showing tile (column, row), its texture
// upright (u along x, v along y) or turned (u along y, v along x).
FaceRecord Square(int x, int y, int column, int row, bool turned = false, uint8_t shade = 255,
                  float size = 16) {
    FaceRecord f{};
    const float x0 = 16.0f * x, y0 = 16.0f * y;
    const float u0 = column * kTile, v0 = row * kTile;
    const float at[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int c = 0; c < 4; ++c) {
        f.corners[c] = {x0 + at[c][0] * size, y0 + at[c][1] * size, 0};
        f.texCoords[c][0] = u0 + (turned ? at[c][1] : at[c][0]) * kTile;
        f.texCoords[c][1] = v0 + (turned ? at[c][0] : at[c][1]) * kTile;
        f.shade[c] = shade;
    }
    f.color = {200, 100, 50, 255};
    return f;
}

std::vector<MergedFace> Merge(const std::vector<FaceRecord>& faces, TileGrid grid = {}) {
    std::vector<const FaceRecord*> pointers;
    for (const FaceRecord& f : faces) {
        pointers.push_back(&f);
    }
    return MergeTiles(pointers, 2, grid);
}

}  // namespace

TEST(TileMerge, FacesSideBySideBecomeRectanglesAndTheRestStaysAsItWas) {
    FaceRecord darker = Square(1, 1, 3, 5);
    darker.shade[2] = 128;
    FaceRecord offGrid = Square(0, 0, 3, 5);
    for (Point3f& p : offGrid.corners) {
        p.X += 8;
    }
    std::vector<FaceRecord> row;
    for (int x = 0; x < 20; ++x) {
        row.push_back(Square(x, 0, 3, 5));
    }
    const struct {
        const char* name;
        std::vector<FaceRecord> faces;
        size_t expected;
    } cases[] = {
        {"a square of four",
         {Square(0, 0, 3, 5), Square(1, 0, 3, 5), Square(0, 1, 3, 5), Square(1, 1, 3, 5)},
         1},
        {"one of them shaded apart", {Square(0, 0, 3, 5), Square(1, 0, 3, 5), Square(0, 1, 3, 5), darker}, 3},
        {"two tiles", {Square(0, 0, 3, 5), Square(1, 0, 3, 6)}, 2},
        {"a tile turned against the other", {Square(0, 0, 3, 5), Square(1, 0, 3, 5, true)}, 2},
        {"off the block grid", {offGrid, Square(1, 0, 3, 5)}, 2},
        {"half a block", {Square(0, 0, 3, 5, false, 255, 8), Square(1, 0, 3, 5)}, 2},
        {"two faces in one cell", {Square(0, 0, 3, 5), Square(0, 0, 3, 5), Square(1, 0, 3, 5)}, 2},
        {"twenty in a row: sixteen at most", row, 2},
        {"far apart, as a script may draw them",
         {Square(0, 0, 3, 5), Square(1, 0, 3, 5), Square(1000000, 2000000, 3, 5)},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Merge(c.faces).size(), c.expected);
    }
}

TEST(TileMerge, AMergedFaceSpansItsBlocksAndRepeatsItsTileTurnedAsTheFacesWere) {
    for (bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "upright");
        const auto merged =
            Merge({Square(2, 1, 3, 5, turned), Square(3, 1, 3, 5, turned), Square(4, 1, 3, 5, turned)});
        ASSERT_EQ(merged.size(), 1u);
        const FaceRecord& f = merged[0].face;
        const float far[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};  // of each corner along x, y
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(f.corners[c].X, 32 + far[c][0] * 48);
            EXPECT_EQ(f.corners[c].Y, 16 + far[c][1] * 16);
            // Three tiles along x, wherever x runs in the image.
            const float alongX = far[c][0] * 3 * kTile, alongY = far[c][1] * kTile;
            EXPECT_EQ(f.texCoords[c][0], 3 * kTile + (turned ? alongY : alongX));
            EXPECT_EQ(f.texCoords[c][1], 5 * kTile + (turned ? alongX : alongY));
            EXPECT_EQ(merged[0].tile[c][0], 3 + (far[c][0] != 0 ? MergedFace::kFar : 0));
            EXPECT_EQ(merged[0].tile[c][1], 5 + (far[c][1] != 0 ? MergedFace::kFar : 0));
        }
    }
    // A face alone keeps its corners and repeats nothing; a grid of larger tiles merges nothing.
    const auto alone = Merge({Square(0, 0, 3, 5)});
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].tile[0][0], MergedFace::kNoTile);
    EXPECT_EQ(alone[0].face.corners[2].X, 16);
    EXPECT_EQ(Merge({Square(0, 0, 3, 5), Square(1, 0, 3, 5)}, {2 * kTile, 2 * kTile}).size(), 2u);
}

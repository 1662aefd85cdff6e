/*
 * Checks how a Box is described and turned into drawable faces, and how a Face turns texel
 * positions into texture coordinates. The box tests set bounds, insets, coordinates and colours,
 * which are kept per face in the order north, east, south, west, bottom, top, and then compare the
 * fields or the result of MakeFaces with tables. Y grows downward, so the top face lies at y 0 and
 * the bottom at y 16. FakeTexture supplies just a size and a scale. The box tests also change the
 * global Colorb_White, which their fixture puts back after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "FakeTexture.h"
#include "geometry/Box.h"
#include "geometry/Face.h"

namespace {

using UV = std::array<float, 2>;

// Gathers the four corners' coordinates into one std::array so that a single exact comparison
// covers them all.
std::array<UV, 4> Coords(const Face& face) {
    return {face.TexCoords[0], face.TexCoords[1], face.TexCoords[2], face.TexCoords[3]};
}

class WhiteGuard : public testing::Test {
protected:
    // Setters called without a colour read this global, so a value left behind would change the
    // results of later tests in the same process.
    void TearDown() override { Colorb_White = {255, 255, 255, 255}; }
};

using BoxTest = WhiteGuard;

TEST_F(BoxTest, ConstructorsStartWhiteWithNoOffsets) {
    Colorb_White = {1, 2, 3, 4};  // the constructor uses the literal white, not this
    FakeTexture texture(16, 16);
    // The size comes before the position in the constructor, the reverse of the order checked
    // below.
    const Box box(&texture, {4, 8, 12}, {1, 2, 3});
    EXPECT_EQ(box.Position, (Point3i{1, 2, 3}));
    EXPECT_EQ(box.Bounds, (Point3i{4, 8, 12}));
    EXPECT_EQ(static_cast<ITexture*>(box.Texture), &texture);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(box.TexCoords[i], (Point2i{0, 0}));
        EXPECT_EQ(box.Insets[i], 0);
        EXPECT_EQ(box.Colors[i], (Colorb{255, 255, 255, 255}));
    }
    const Box plain;
    EXPECT_EQ(plain.Bounds, (Point3i{16, 16, 16}));
    EXPECT_EQ(plain.Position, (Point3i{0, 0, 0}));
    EXPECT_EQ(static_cast<ITexture*>(plain.Texture), nullptr);
}

TEST_F(BoxTest, UnwrapLaysOutAnUnfoldedBox) {
    Box box;
    // Set before unwrapping to show that Unwrap changes texture coordinates and leaves insets
    // alone.
    box.Insets[2] = 3;
    box.Unwrap({16, 16});
    const Point2i expected[6] = {{48, 16}, {32, 16}, {16, 16}, {0, 16}, {32, 0}, {16, 0}};  // N E S W B T
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(box.TexCoords[i], expected[i]) << "face " << i;
    }
    EXPECT_EQ(box.Insets[2], 3);
    // Width and depth differ: W 4, D 6.
    Box thin(nullptr, {4, 10, 6});
    // The argument is the corner of the south image. With W 4 and D 6, west starts D to its left
    // (10 - 6 = 4), east W to its right (14) and north a further D along (20). Top and bottom sit
    // D above the row, at v 20 - 6 = 14. Unequal sizes catch a swap of width and depth that a cube
    // would hide.
    thin.Unwrap({10, 20});
    EXPECT_EQ(thin.TexCoords[Box::East], (Point2i{14, 20}));
    EXPECT_EQ(thin.TexCoords[Box::North], (Point2i{20, 20}));
    EXPECT_EQ(thin.TexCoords[Box::West], (Point2i{4, 20}));
    EXPECT_EQ(thin.TexCoords[Box::Top], (Point2i{10, 14}));
    EXPECT_EQ(thin.TexCoords[Box::Bottom], (Point2i{14, 14}));
}

TEST_F(BoxTest, SetCoordsFromBoundsSamplesWhereTheBoxLies) {
    Box box(nullptr, {8, 16, 8}, {4, 0, 8});
    // Changed after the box was built, so finding this colour on the faces proves that
    // SetCoordsFromBounds recolours them too.
    Colorb_White = {10, 20, 30, 40};
    box.SetCoordsFromBounds({0, 0});
    // The starts follow the box's position (4, 0, 8): north and south use x and y, east and west
    // use z and y, bottom and top use x and z.
    const Point2i expected[6] = {{4, 0}, {8, 0}, {4, 0}, {8, 0}, {4, 8}, {4, 8}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(box.TexCoords[i], expected[i]) << "face " << i;
        EXPECT_EQ(box.Colors[i], (Colorb{10, 20, 30, 40}));
    }
}

TEST_F(BoxTest, SettersChangeTheFacesTheyName) {
    const Point2i uv{5, 7};
    const Colorb red{255, 0, 0, 255};
    // `changed` lists the face indexes the call may touch; the others must keep their defaults.
    struct Case {
        const char* name;
        std::function<void(Box&)> apply;
        std::vector<int> changed;
    };
    // SetRange takes a half-open range: (4, 6) changes faces 4 and 5, and (2, 2) none. Bounds
    // outside 0 to 6 are clipped, and SetIndex ignores an index that names no face.
    const Case cases[] = {
        {"SetNorth", [&](Box& b) { b.SetNorth(uv, red); }, {0}},
        {"SetEast", [&](Box& b) { b.SetEast(uv, red); }, {1}},
        {"SetSouth", [&](Box& b) { b.SetSouth(uv, red); }, {2}},
        {"SetWest", [&](Box& b) { b.SetWest(uv, red); }, {3}},
        {"SetBottom", [&](Box& b) { b.SetBottom(uv, red); }, {4}},
        {"SetTop", [&](Box& b) { b.SetTop(uv, red); }, {5}},
        {"SetSides", [&](Box& b) { b.SetSides(uv, red); }, {0, 1, 2, 3}},
        {"SetAll", [&](Box& b) { b.SetAll(uv, red); }, {0, 1, 2, 3, 4, 5}},
        {"SetRange(0,6)", [&](Box& b) { b.SetRange(0, 6, uv, red); }, {0, 1, 2, 3, 4, 5}},
        {"SetRange(4,6)", [&](Box& b) { b.SetRange(4, 6, uv, red); }, {4, 5}},
        {"SetRange(2,2)", [&](Box& b) { b.SetRange(2, 2, uv, red); }, {}},
        {"SetRange(-5,99)", [&](Box& b) { b.SetRange(-5, 99, uv, red); }, {0, 1, 2, 3, 4, 5}},
        {"SetIndex(3)", [&](Box& b) { b.SetIndex(3, uv, red); }, {3}},
        {"SetIndex(6)", [&](Box& b) { b.SetIndex(6, uv, red); }, {}},
        {"SetIndex(-1)", [&](Box& b) { b.SetIndex(-1, uv, red); }, {}},
    };
    for (const Case& c : cases) {
        Box box;
        c.apply(box);
        for (int i = 0; i < 6; ++i) {
            // Checking all six faces, not just the listed ones, also catches a setter that writes
            // too many.
            const bool changed = std::find(c.changed.begin(), c.changed.end(), i) != c.changed.end();
            EXPECT_EQ(box.TexCoords[i], changed ? uv : Point2i{}) << c.name << " face " << i;
            EXPECT_EQ(box.Colors[i], (changed ? red : Colorb{255, 255, 255, 255})) << c.name << " face " << i;
        }
    }
}

TEST_F(BoxTest, DefaultColourIsTheWhiteAtTheTimeOfTheCall) {
    Box box;
    Colorb_White = {9, 9, 9, 9};
    // C++ evaluates a default argument at each call, so this stores the 9s. The face keeps its own
    // copy, which the reset on the next line does not alter.
    box.SetTop({1, 1});
    Colorb_White = {255, 255, 255, 255};
    EXPECT_EQ(box.Colors[Box::Top], (Colorb{9, 9, 9, 9}));
}

TEST_F(BoxTest, InsetSetters) {
    Box box;
    // The setters chain. Indexes 7 and -1 name no face, so their value 9 must appear nowhere.
    // Bottom is stored before top, hence 3 and then 2 at the end of the expected list.
    box.SetSidesInset(1).SetTopInset(2).SetBottomInset(3).SetInset(7, 9).SetInset(-1, 9);
    EXPECT_EQ(box.Insets, (std::array<int32_t, 6>{1, 1, 1, 1, 3, 2}));
    // Each setter replaces the shared side value for one face. A negative inset is stored as
    // given, not clamped to zero.
    box.SetNorthInset(4).SetEastInset(5).SetSouthInset(6).SetWestInset(-7);
    EXPECT_EQ(box.Insets, (std::array<int32_t, 6>{4, 5, 6, -7, 3, 2}));
}

// The six faces of a box against the corner table, and the right-hand-rule normal of each.
TEST_F(BoxTest, FacesFollowTheCornerTableAndFaceOutward) {
    const auto faces = Box().MakeFaces();
    // Each side face starts at its top edge, y 0, and runs along that edge before going down.
    // Changing the starting corner would turn the image, since texture coordinates are assigned in
    // the same corner order.
    const Point3f corners[6][4] = {
        {{16, 0, 0}, {0, 0, 0}, {0, 16, 0}, {16, 16, 0}},      // North
        {{16, 0, 16}, {16, 0, 0}, {16, 16, 0}, {16, 16, 16}},  // East
        {{0, 0, 16}, {16, 0, 16}, {16, 16, 16}, {0, 16, 16}},  // South
        {{0, 0, 0}, {0, 0, 16}, {0, 16, 16}, {0, 16, 0}},      // West
        {{16, 16, 0}, {0, 16, 0}, {0, 16, 16}, {16, 16, 16}},  // Bottom
        {{0, 0, 0}, {16, 0, 0}, {16, 0, 16}, {0, 0, 16}},      // Top
    };
    const Point3f outward[6] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int k = 0; k < 6; ++k) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(faces[k].Corners[c], corners[k][c]) << "face " << k << " corner " << c;
        }
        const Point3f& a = faces[k].Corners[0];
        const Point3f& b = faces[k].Corners[1];
        const Point3f& c = faces[k].Corners[2];
        // Edges from corner 0 to 1 and from corner 1 to 2; their cross product is the normal. For
        // north they are (-16, 0, 0) and (0, 16, 0), giving (0, 0, -256), which points out along
        // negative z.
        const float e1[3] = {b.X - a.X, b.Y - a.Y, b.Z - a.Z}, e2[3] = {c.X - b.X, c.Y - b.Y, c.Z - b.Z};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        // Only the sign matters, as the normal is not scaled to length one. Reversed corner order
        // would make the product negative.
        EXPECT_GT(n[0] * outward[k].X + n[1] * outward[k].Y + n[2] * outward[k].Z, 0) << "face " << k;
        EXPECT_EQ(faces[k].Color, (Colorb{255, 255, 255, 255}));
        EXPECT_EQ(Coords(faces[k]), (std::array<UV, 4>{}));  // no texture: all zero
    }
}

TEST_F(BoxTest, SideInsetsMovePlanesAndShrinkTopAndBottom) {
    FakeTexture texture(256, 256);
    Box box(&texture);
    // A positive inset moves a side plane inward: north to z 1, east to x 15. Top and bottom have
    // no inset of their own, so they stay at y 0 and 16 but shrink to span 1 to 15 in x and z.
    box.SetSidesInset(1).SetAll({0, 0});
    const auto f = box.MakeFaces();
    EXPECT_EQ(f[Box::North].Corners[0], (Point3f{16, 0, 1}));
    EXPECT_EQ(f[Box::East].Corners[0], (Point3f{15, 0, 16}));
    EXPECT_EQ(f[Box::South].Corners[0], (Point3f{0, 0, 15}));
    EXPECT_EQ(f[Box::West].Corners[0], (Point3f{1, 0, 0}));
    EXPECT_EQ(f[Box::North].Corners[2], (Point3f{0, 16, 1}));  // sides keep the full 16 x 16
    EXPECT_EQ(f[Box::Top].Corners[0], (Point3f{1, 0, 1}));
    EXPECT_EQ(f[Box::Top].Corners[2], (Point3f{15, 0, 15}));
    EXPECT_EQ(f[Box::Bottom].Corners[0], (Point3f{15, 16, 1}));
    EXPECT_EQ(f[Box::Bottom].Corners[2], (Point3f{1, 16, 15}));
    // Side images stay 16 x 16 texels; top and bottom are 14 x 14 starting one texel in.
    EXPECT_FLOAT_EQ(f[Box::North].TexCoords[2][0], 16.0f / 256);
    EXPECT_FLOAT_EQ(f[Box::Top].TexCoords[0][0], 1.0f / 256);
    EXPECT_FLOAT_EQ(f[Box::Top].TexCoords[0][1], 1.0f / 256);
    EXPECT_FLOAT_EQ(f[Box::Top].TexCoords[2][0], 15.0f / 256);
    EXPECT_FLOAT_EQ(f[Box::Bottom].TexCoords[2][1], 15.0f / 256);
}

TEST(FaceTest, TextureCoordinatesAtScaleOneAndTwo) {
    // `coords`, `w` and `h` count texels of the default-size image, whatever the real image's
    // scale.
    const struct {
        int width, height, scale;
        Point2i coords;
        float w, h;
        std::array<UV, 4> expected;
    } cases[] = {
        {16, 16, 1, {0, 0}, 16, 16, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}},
        {32, 32, 2, {0, 0}, 16, 16, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}},  // a finer pack image
        {256,
         256,
         1,
         {16, 32},
         16,
         16,
         {{{0.0625f, 0.125f}, {0.125f, 0.125f}, {0.125f, 0.1875f}, {0.0625f, 0.1875f}}}},
        {512,
         512,
         2,
         {16, 32},
         16,
         16,
         {{{0.0625f, 0.125f}, {0.125f, 0.125f}, {0.125f, 0.1875f}, {0.0625f, 0.1875f}}}},
        {256,
         128,
         1,
         {-16, 0},
         8,
         4,
         {{{-0.0625f, 0}, {-0.03125f, 0}, {-0.03125f, 0.03125f}, {-0.0625f, 0.03125f}}}},
        // Quotients in double, each result rounded to float: 1/3 then 1/3 + 1/3.
        {48,
         48,
         1,
         {16, 16},
         16,
         16,
         {{{float(16.0 / 48), float(16.0 / 48)},
           {float(16.0 / 48) + float(16.0 / 48), float(16.0 / 48)},
           {float(16.0 / 48) + float(16.0 / 48), float(16.0 / 48) + float(16.0 / 48)},
           {float(16.0 / 48), float(16.0 / 48) + float(16.0 / 48)}}}},
    };
    for (const auto& c : cases) {
        FakeTexture texture(c.width, c.height, c.scale);
        // Positions are divided by size over scale. For the 512-wide image at scale 2 that is 512
        // / 2 = 256, so u runs from 16 / 256 = 0.0625 to 0.125, the same as for the 256-wide image
        // at scale 1. Negative positions are not clamped: -16 / 256 gives -0.0625.
        const Face face({}, {}, {}, {}, {1, 2, 3, 4}, &texture, c.coords, c.w, c.h);
        EXPECT_EQ(Coords(face), c.expected) << c.width << "x" << c.height << " scale " << c.scale;
        EXPECT_EQ(face.Color, (Colorb{1, 2, 3, 4}));
        EXPECT_EQ(face.BlockPosition, (std::array<int32_t, 3>{}));
    }
    // With no texture there is no size to divide by, so the coordinates stay zero whatever
    // position was asked for.
    const Face untextured({}, {}, {}, {}, {}, nullptr, {5, 5}, 16, 16);
    EXPECT_EQ(Coords(untextured), (std::array<UV, 4>{}));
    // A width of -1 must also give zeros, not negative coordinates from dividing by it.
    FakeTexture empty(-1, -1, -1);  // not loaded yet
    EXPECT_EQ(Coords(Face({}, {}, {}, {}, {}, &empty, {5, 5}, 16, 16)), (std::array<UV, 4>{}));
}

TEST(FaceTest, FlipXSwapsUAndTwiceRestores) {
    FakeTexture texture(64, 64);
    Face face({}, {}, {}, {}, {}, &texture, {16, 0}, 16, 32);
    // A copy, because FlipX changes the face in place. Here u runs from 16 / 64 = 0.25 to 0.5 and
    // v from 0 to 0.5.
    const auto before = Coords(face);
    face.FlipX();
    // Only u changes sides: the first corner goes from (0.25, 0) to (0.5, 0), while each corner
    // keeps its v.
    EXPECT_EQ(Coords(face), (std::array<UV, 4>{{{before[1][0], before[0][1]},
                                                {before[0][0], before[0][1]},
                                                {before[0][0], before[2][1]},
                                                {before[1][0], before[2][1]}}}));
    face.FlipX();
    EXPECT_EQ(Coords(face), before);
}

}  // namespace

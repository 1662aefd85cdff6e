#include <gtest/gtest.h>

#include <cmath>

#include "PackFixture.h"
#include "WorldTestSupport.h"
#include "looks/ModelBaker.h"
#include "looks/PackStack.h"

namespace {

// A stack of one folder pack holding the models given, by location under models/.
class Models : public testing::Test {
protected:
    void Write(const std::map<std::string, std::string>& models) {
        PackFiles files;
        for (const auto& [location, json] : models) {
            files[PackStack::FileOf(location, "models", ".json")] = json;
        }
        WritePackFolder(dir.File("pack"), files);
        std::string error;
        stack.AddBelow(AssetSource::Open(dir.File("pack"), error));
        library = std::make_unique<ModelLibrary>(stack);
    }
    std::shared_ptr<const ResolvedModel> Resolve(const std::string& location) {
        std::string error;
        auto model = library->Resolve(location, error);
        EXPECT_NE(model, nullptr) << error;
        return model;
    }
    std::string ErrorOf(const std::string& location) {
        std::string error;
        EXPECT_EQ(library->Resolve(location, error), nullptr) << location;
        return error;
    }

    TempDir dir;
    PackStack stack;
    std::unique_ptr<ModelLibrary> library;
};

const char* const kCubeAll = R"({"parent": "block/cube", "textures": {"particle": "#all", "down": "#all",
    "up": "#all", "north": "#all", "south": "#all", "west": "#all", "east": "#all"}})";
const char* const kCube = R"({"elements": [{"from": [0, 0, 0], "to": [16, 16, 16], "faces": {
    "down": {"texture": "#down", "cullface": "down"}, "up": {"texture": "#up", "cullface": "up"},
    "north": {"texture": "#north", "cullface": "north"}, "south": {"texture": "#south", "cullface": "south"},
    "west": {"texture": "#west", "cullface": "west"}, "east": {"texture": "#east", "cullface": "east", "tintindex": 0}}}]})";

TEST_F(Models, ParentChainsMergeTexturesAndTakeTheNearestElements) {
    Write({{"block/cube", kCube},
           {"block/cube_all", kCubeAll},
           {"block/stone", R"({"parent": "minecraft:block/cube_all", "textures": {"all": "block/stone"}})"},
           {"block/mossy", R"({"parent": "block/stone", "textures": {"all": "mymod:block/moss"},
                              "ambientocclusion": false})"},
           {"item/flat", R"({"parent": "builtin/generated", "textures": {"layer0": "item/x"}})"}});
    const auto stone = Resolve("block/stone");
    ASSERT_EQ(stone->elements.size(), 1u);
    for (const auto& face : stone->elements[0].faces) {
        ASSERT_TRUE(face);
        EXPECT_EQ(face->texture, "minecraft:block/stone");
    }
    EXPECT_TRUE(stone->ambientOcclusion);
    const auto mossy = Resolve("minecraft:block/mossy");
    EXPECT_EQ(mossy->elements[0].faces[0]->texture, "mymod:block/moss") << "the child's textures win";
    EXPECT_FALSE(mossy->ambientOcclusion);
    EXPECT_TRUE(Resolve("item/flat")->builtin);
    EXPECT_TRUE(Resolve("item/flat")->elements.empty());
}

// The newest format names textures as objects too; a rotation origin may lie far outside the
// block, as some mods' do.
TEST_F(Models, TexturesAsObjectsAndFarRotationOriginsAreRead) {
    Write({{"block/cube", kCube},
           {"block/cube_all", kCubeAll},
           {"block/glass", R"({"parent": "block/cube_all",
               "textures": {"all": {"sprite": "minecraft:block/glass", "force_translucent": true}}})"},
           {"block/far", R"({"textures": {"t": "block/t"}, "elements": [
        {"from": [0, 0, 0], "to": [16, 16, 16],
         "rotation": {"origin": [-120, 8, 300], "axis": "y", "angle": 22.5},
         "faces": {"north": {"texture": {"sprite": "#t"}}}}]})"},
           {"block/nowhere", R"({"elements": [{"from": [0, 0, 0], "to": [16, 16, 16],
         "rotation": {"origin": [1e9, 0, 0], "axis": "y", "angle": 22.5}}]})"}});
    const auto glass = Resolve("block/glass");
    ASSERT_EQ(glass->elements.size(), 1u);
    for (const auto& face : glass->elements[0].faces) {
        ASSERT_TRUE(face);
        EXPECT_EQ(face->texture, "minecraft:block/glass");
    }
    const auto far = Resolve("block/far");
    ASSERT_EQ(far->elements.size(), 1u);
    EXPECT_EQ(far->elements[0].faces[static_cast<size_t>(Side::North)]->texture, "minecraft:block/t");
    EXPECT_EQ(far->elements[0].origin[2], 300.0f);
    EXPECT_NE(ErrorOf("block/nowhere").find("rotation \"origin\" is not three numbers"), std::string::npos);
}

// A model of `count` small cubes.
std::string ElementBomb(int count) {
    std::string json = R"({"elements": [)";
    for (int i = 0; i < count; ++i) {
        json += std::string(i > 0 ? "," : "") + R"({"from": [0, 0, 0], "to": [1, 1, 1]})";
    }
    return json + "]}";
}

TEST_F(Models, BrokenChainsDoNotResolveAndSayWhy) {
    Write({{"block/orphan", R"({"parent": "block/missing", "textures": {"all": "a"}})"},
           {"block/loop_a", R"({"parent": "block/loop_b"})"},
           {"block/loop_b", R"({"parent": "block/loop_a"})"},
           {"block/self", R"({"parent": "block/self"})"},
           {"block/broken", R"({"parent": )"},
           {"block/bad_element", R"({"elements": [{"from": [0, 0], "to": [16, 16, 16]}]})"},
           {"block/too_far", R"({"elements": [{"from": [0, 0, 0], "to": [16, 99, 16]}]})"},
           {"block/no_texture", R"({"elements": [{"from": [0, 0, 0], "to": [16, 16, 16],
                                   "faces": {"up": {"texture": "#nothing"}}}]})"},
           {"block/bomb", ElementBomb(20000)},
           {"block/large", ElementBomb(1024)}});
    EXPECT_NE(ErrorOf("block/orphan").find("parent minecraft:block/missing"), std::string::npos);
    EXPECT_NE(ErrorOf("block/loop_a").find("loop"), std::string::npos);
    EXPECT_NE(ErrorOf("block/self").find("loop"), std::string::npos);
    EXPECT_NE(ErrorOf("block/broken").find("not a JSON object"), std::string::npos);
    EXPECT_NE(ErrorOf("block/bad_element").find("three numbers"), std::string::npos);
    EXPECT_NE(ErrorOf("block/too_far").find("-16 to 32"), std::string::npos);
    EXPECT_NE(ErrorOf("block/nowhere").find("in no pack"), std::string::npos);
    EXPECT_NE(ErrorOf("block/bomb").find("20000 elements, more than the 1024 a block model may have"),
              std::string::npos);
    EXPECT_EQ(Resolve("block/large")->elements.size(), 1024u);
    // A variable that names nothing leaves its face out when baked; the rest of the model stands.
    const auto model = Resolve("block/no_texture");
    EXPECT_TRUE(BakeModel(*model, {}).empty());
}

// The six faces of a whole cube, each where its side is, wound clockwise seen from outside, with
// the whole texture, its cull side and tint.
TEST_F(Models, ACubeBakesIntoSixFacesOnItsSides) {
    Write({{"block/cube", kCube},
           {"block/cube_all", kCubeAll},
           {"block/stone", R"({"parent": "block/cube_all", "textures": {"all": "block/stone"}})"}});
    const std::vector<BakedQuad> quads = BakeModel(*Resolve("block/stone"), {});
    ASSERT_EQ(quads.size(), 6u);
    const float normals[6][3] = {{0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}};
    for (int side = 0; side < 6; ++side) {
        const BakedQuad& q = quads[static_cast<size_t>(side)];
        SCOPED_TRACE(side);
        EXPECT_EQ(q.facing, side);
        EXPECT_EQ(q.cullface, side);
        EXPECT_EQ(q.tintindex, side == 5 ? 0 : -1);
        EXPECT_EQ(q.texture, "minecraft:block/stone");
        // On its side of the block, and the cross product of its edges points outwards.
        for (const auto& c : q.corners) {
            for (int a = 0; a < 3; ++a) {
                if (normals[side][a] != 0) {
                    EXPECT_EQ(c[a], normals[side][a] > 0 ? 1.0f : 0.0f);
                }
            }
        }
        const auto& p = q.corners;
        const float u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const float v[3] = {p[3][0] - p[0][0], p[3][1] - p[0][1], p[3][2] - p[0][2]};
        const float n[3] = {v[1] * u[2] - v[2] * u[1], v[2] * u[0] - v[0] * u[2], v[0] * u[1] - v[1] * u[0]};
        EXPECT_GT(n[0] * normals[side][0] + n[1] * normals[side][1] + n[2] * normals[side][2], 0);
        EXPECT_EQ(q.uv[0], (std::array<float, 2>{0, 0}));
        EXPECT_EQ(q.uv[2], (std::array<float, 2>{1, 1}));
    }
}

// A slab's side shows the lower half of its texture by default; an explicit uv and a face
// rotation move the texture on the face.
TEST_F(Models, UvFollowsTheBoxUnlessGivenAndTurnsWithTheFace) {
    Write({{"block/parts", R"({"textures": {"t": "block/t"}, "elements": [
        {"from": [0, 0, 0], "to": [16, 8, 16], "faces": {"north": {"texture": "#t"}, "up": {"texture": "#t"}}},
        {"from": [2, 0, 2], "to": [6, 4, 6], "faces": {
            "south": {"texture": "#t", "uv": [0, 0, 4, 4]},
            "up": {"texture": "#t", "uv": [0, 0, 8, 4], "rotation": 90}}}]})"}});
    const std::vector<BakedQuad> quads = BakeModel(*Resolve("block/parts"), {});
    ASSERT_EQ(quads.size(), 4u);
    // The slab's north side: top-left corner at the top of the half block, v from 1/2 down to 1.
    const BakedQuad& north = quads[1];
    EXPECT_EQ(north.facing, 2);
    EXPECT_EQ(north.corners[0], (std::array<float, 3>{1, 0.5f, 0}));
    EXPECT_EQ(north.uv[0], (std::array<float, 2>{0, 0.5f}));
    EXPECT_EQ(north.uv[2], (std::array<float, 2>{1, 1}));
    EXPECT_EQ(quads[0].uv[2], (std::array<float, 2>{1, 1})) << "the top shows the whole texture";
    // The small box: its south side shows [0, 0, 4, 4] as given.
    EXPECT_EQ(quads[3].uv[0], (std::array<float, 2>{0, 0}));
    EXPECT_EQ(quads[3].uv[2], (std::array<float, 2>{0.25f, 0.25f}));
    // Its top, turned 90 degrees clockwise: the texture's top-left comes to the face's top-right.
    const BakedQuad& up = quads[2];
    EXPECT_EQ(up.uv[1], (std::array<float, 2>{0, 0}));
    EXPECT_EQ(up.uv[2], (std::array<float, 2>{0.5f, 0}));
    EXPECT_EQ(up.uv[0], (std::array<float, 2>{0, 0.25f}));
}

// A turned block state: y 90 brings the north side east, x 90 the top north; the cull side
// turns with it; uvlock keeps a turned slab top's texture as the world lies.
TEST_F(Models, TurnsOfTheWholeModelMoveItsSidesAndCullFaces) {
    Write({{"block/step", R"({"textures": {"t": "block/t"}, "elements": [
        {"from": [0, 0, 0], "to": [16, 8, 8], "faces": {
            "north": {"texture": "#t", "cullface": "north"}, "up": {"texture": "#t"}}}]})"}});
    const auto model = Resolve("block/step");
    struct Case {
        int x, y;
        int northGoesTo, upGoesTo;
    };
    for (const Case& c : {Case{0, 90, 5, 1}, Case{0, 180, 3, 1}, Case{0, 270, 4, 1}, Case{90, 0, 0, 2},
                          Case{270, 0, 1, 3}, Case{90, 90, 0, 5}}) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y));
        const auto quads = BakeModel(*model, {"block/step", c.x, c.y, false, 1});
        ASSERT_EQ(quads.size(), 2u);
        EXPECT_EQ(quads[1].facing, c.northGoesTo);
        EXPECT_EQ(quads[1].cullface, c.northGoesTo);
        EXPECT_EQ(quads[0].facing, c.upGoesTo);
    }
    // y 90 turns the step's top (x 0-16, z 0-8) to x 8-16, z 0-16. Without uvlock its texture turns
    // along (the top-left corner, at the north-west of the step, goes north-east); with it, the
    // texture shows the part of the picture where the step now lies, unturned.
    const auto turned = BakeModel(*model, {"block/step", 0, 90, false, 1});
    EXPECT_EQ(turned[0].corners[0], (std::array<float, 3>{1, 0.5f, 0}));
    EXPECT_EQ(turned[0].uv[0], (std::array<float, 2>{0, 0}));
    const auto locked = BakeModel(*model, {"block/step", 0, 90, true, 1});
    EXPECT_EQ(locked[0].corners[0], (std::array<float, 3>{0.5f, 0.5f, 0}));
    EXPECT_EQ(locked[0].uv[0], (std::array<float, 2>{0.5f, 0}));
    EXPECT_EQ(locked[0].uv[2], (std::array<float, 2>{1, 1}));
}

// A cross of two planes turned 45 degrees about y with rescale reaches the block's corners, as
// plants are drawn; without rescale it falls short.
TEST_F(Models, ElementRotationWithRescaleSpansTheBlock) {
    Write({{"block/cross", R"({"textures": {"t": "block/t"}, "elements": [
        {"from": [0.8, 0, 8], "to": [15.2, 16, 8], "shade": false,
         "rotation": {"origin": [8, 8, 8], "axis": "y", "angle": 45, "rescale": true},
         "faces": {"north": {"texture": "#t"}}}]})"},
           {"block/short", R"({"textures": {"t": "block/t"}, "elements": [
        {"from": [0.8, 0, 8], "to": [15.2, 16, 8],
         "rotation": {"origin": [8, 8, 8], "axis": "y", "angle": 45},
         "faces": {"north": {"texture": "#t"}}}]})"}});
    const auto cross = BakeModel(*Resolve("block/cross"), {});
    ASSERT_EQ(cross.size(), 1u);
    EXPECT_FALSE(cross[0].shade);
    EXPECT_EQ(cross[0].facing, -1) << "between the sides";
    for (const auto& c : cross[0].corners) {
        // On the diagonal, at a corner of the block (as near as 0.8 / 16 allows).
        EXPECT_NEAR(std::abs(c[0] - 0.5f), 0.5f, 0.06f);
        EXPECT_NEAR(std::abs(c[2] - 0.5f), 0.5f, 0.06f);
    }
    const auto shorter = BakeModel(*Resolve("block/short"), {});
    EXPECT_LT(std::abs(shorter[0].corners[0][0] - 0.5f), 0.46f);
}

}  // namespace

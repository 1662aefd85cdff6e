#include <gtest/gtest.h>

#include "ResourceFixture.h"
#include "geometry/Box.h"
#include "mesh/QuadLook.h"
#include "resources/GameLooks.h"
#include "resources/LookTable.h"
#include "world/BlockStates.h"

namespace {

// A pack of a few kinds of look: a whole cube, a see-through cube, a bottom slab, a fence that
// its neighbours shape, water, and a block whose model is broken.
std::string WriteKindsPack(const std::string& root) {
    const std::string pack = root + "/assets/minecraft/";
    auto text = [&](const std::string& file, const std::string& body) { WriteText(pack + file, body); };
    const std::string allSides = R"("faces": {
        "down": {"texture": "#t", "cullface": "down"}, "up": {"texture": "#t", "cullface": "up"},
        "north": {"texture": "#t", "cullface": "north"}, "south": {"texture": "#t", "cullface": "south"},
        "west": {"texture": "#t", "cullface": "west"}, "east": {"texture": "#t", "cullface": "east"}})";
    text("models/block/cube.json", R"({"textures": {"t": "block/s"}, "elements": [{"from": [0, 0, 0],
        "to": [16, 16, 16], )" + allSides +
                                       "}]}");
    text("models/block/glass.json", R"({"textures": {"t": "block/g"}, "elements": [{"from": [0, 0, 0],
        "to": [16, 16, 16], )" + allSides +
                                        "}]}");
    text("models/block/slab.json", R"({"textures": {"t": "block/s"}, "elements": [{"from": [0, 0, 0],
        "to": [16, 8, 16], "faces": {"down": {"texture": "#t", "cullface": "down"},
        "up": {"texture": "#t"}, "north": {"texture": "#t", "cullface": "north"}}}]})");
    text("models/block/post.json", R"({"textures": {"t": "block/s"}, "elements": [{"from": [6, 0, 6],
        "to": [10, 16, 10], "faces": {"up": {"texture": "#t"}}}]})");
    text("models/block/bar.json", R"({"textures": {"t": "block/s"}, "elements": [{"from": [7, 12, 0],
        "to": [9, 15, 9], "faces": {"up": {"texture": "#t"}}}]})");
    text("blockstates/stone.json", R"({"variants": {"": {"model": "block/cube"}}})");
    text("blockstates/glass.json", R"({"variants": {"": {"model": "block/glass"}}})");
    text("blockstates/stone_slab.json", R"({"variants": {"type=bottom": {"model": "block/slab"}}})");
    text("blockstates/oak_fence.json", R"({"multipart": [{"apply": {"model": "block/post"}},
        {"when": {"east": "true"}, "apply": {"model": "block/bar", "y": 90}}]})");
    text("blockstates/oak_planks.json", R"({"variants": {"": {"model": "block/broken"}}})");
    text("models/block/broken.json", R"({"elements": [ not json)");
    const auto solid = SolidPng(16, 16, {90, 90, 90, 255});
    const auto clear = SolidPng(16, 16, {200, 220, 255, 120});
    text("textures/block/s.png", std::string(solid.begin(), solid.end()));
    text("textures/block/g.png", std::string(clear.begin(), clear.end()));
    text("textures/block/water_still.png", std::string(clear.begin(), clear.end()));
    return root;
}

size_t QuadCount(const QuadLook& look) {
    size_t count = 0;
    for (const QuadPart& part : look.parts) {
        for (const auto& alternative : part.alternatives) {
            count += alternative.size();
        }
    }
    return count;
}

// Each kind of state resolves to its quads and the sides it covers whole; what depends on more
// than the state (neighbours, a fluid's level) is left to the drawing, and a state the packs do
// not draw, or draw with a broken model, is not the table's (said once).
TEST_F(ResourceTest, TheLookTableResolvesEachKindOfStateToItsQuadsAndCoveredSides) {
    ResourceHub& hub = MakeHub();
    std::vector<std::string> errors;
    auto packs = StackLooks({WriteKindsPack(dir.File("pack"))}, {}, "", errors);
    ASSERT_TRUE(errors.empty());
    std::vector<std::string> said;
    LookTable table(std::move(packs), *renderer, *hub.Cubes(),
                    [&](const std::string& message) { said.push_back(message); });
    // In a row along x: fence, stone, glass, slab, water, dirt, planks.
    SchematicLayout layout;
    layout.width = 7, layout.height = 1, layout.length = 1;
    layout.blocks = {85, 1, 20, 44, 9, 3, 5};
    layout.data = {0, 0, 0, 0, 0, 0, 0};
    auto schematic = LoadSchematicNBT(BuildSchematicNBT(layout));
    const uint8_t all = 0x3f;
    struct Case {
        const char* what;
        int x;
        bool found;    // the packs draw it
        bool asQuads;  // as quads of its own state alone
        size_t quads;  // how many
        uint8_t covers;
        bool seeThrough;  // its faces blend
    };
    const Case cases[] = {
        {"stone: a whole cube", 1, true, true, 6, all, false},
        {"glass: see-through, covering nothing", 2, true, true, 6, 0, true},
        {"a bottom slab covers its bottom", 3, true, true, 3, 1 << Box::Bottom, false},
        {"a fence is shaped by its neighbours", 0, true, false, 0, 0, false},
        {"water follows its level", 4, true, false, 0, 0, false},
        {"dirt: not in the packs", 5, false, false, 0, 0, false},
        {"planks: a broken model", 6, false, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Point3i at{c.x, 0, 0};
        const BakedBlock* baked = table.Find(*schematic, schematic->GetBlock(c.x, 0, 0), at);
        ASSERT_EQ(baked != nullptr, c.found);
        if (baked == nullptr) {
            continue;
        }
        EXPECT_EQ(LookTable::CoversOf(*baked), c.covers);
        const QuadLook* quads = table.QuadsOf(*schematic, *baked, at);
        ASSERT_EQ(quads != nullptr, c.asQuads);
        if (quads == nullptr) {
            continue;
        }
        EXPECT_EQ(QuadCount(*quads), c.quads);
        EXPECT_EQ(table.QuadsOf(*schematic, *baked, at), quads);  // resolved once
        for (const QuadPart& part : quads->parts) {
            for (const LookQuad& quad : part.alternatives.at(0)) {
                EXPECT_NE(quad.texture, nullptr);
                EXPECT_EQ(quad.face.color.A < 255, c.seeThrough);
                if (c.covers == all) {
                    EXPECT_GE(quad.cullSide, 0);  // every face is left out against a covering side
                }
            }
        }
    }
    // The fence beside the stone takes its arm towards it: the post and the bar.
    const BakedBlock* fence = table.Find(*schematic, schematic->GetBlock(0, 0, 0), {0, 0, 0});
    ASSERT_NE(fence, nullptr);
    const QuadLook* shaped = table.ShapedQuadsAt(*schematic, *fence, {0, 0, 0});
    ASSERT_NE(shaped, nullptr);
    EXPECT_EQ(QuadCount(*shaped), 2u);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("broken"), std::string::npos) << said[0];
}

}  // namespace

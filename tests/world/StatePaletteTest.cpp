#include <gtest/gtest.h>

#include <string>

#include "world/BlockStates.h"
#include "world/StatePalette.h"

namespace {

TEST(StatePalette, KeepsEachStoredStateOnceAsStored) {
    StatePalette states;
    ASSERT_EQ(states.Size(), 1u);
    EXPECT_EQ(states[0].text, "minecraft:air");
    EXPECT_EQ(states.Intern("minecraft:air", {}), 0u);
    EXPECT_EQ(states.Intern("air"), 0u);

    const uint32_t stairs = states.Intern("oak_stairs", {{"half", "top"}, {"facing", "east"}});
    EXPECT_EQ(states.Intern("minecraft:oak_stairs[facing=east,half=top]"), stairs);  // another order
    EXPECT_EQ(states[stairs].name, "minecraft:oak_stairs");
    EXPECT_EQ(states[stairs].text, "minecraft:oak_stairs[half=top,facing=east]");  // as first stored
    const auto view = BlockStates::Game().Find("minecraft:oak_stairs[facing=east,half=top]");
    EXPECT_EQ(states[stairs].Value(), uint32_t(view.id) << 8 | view.data);
    EXPECT_TRUE(states[stairs].known);
    EXPECT_FALSE(states[stairs].waterlogged);

    const uint32_t wet =
        states.Intern("oak_stairs", {{"half", "top"}, {"facing", "east"}, {"waterlogged", "true"}});
    EXPECT_NE(wet, stairs);
    EXPECT_TRUE(states[wet].waterlogged);
    EXPECT_EQ(states[wet].Value(), states[stairs].Value());  // one view for both

    const uint32_t shaft = states.Intern("create:shaft[axis=x]");
    EXPECT_NE(states.Intern("create:shaft[axis=z]"), shaft);
    EXPECT_EQ(states[shaft].properties, (BlockProperties{{"axis", "x"}}));
    EXPECT_FALSE(states[shaft].known);
    EXPECT_NE(states[shaft].id, 0);
}

TEST(StatePalette, AClassicCellKeepsItsIdAndDataAsItsView) {
    StatePalette states;
    EXPECT_EQ(states.InternClassic(0, 9), 0u);  // air, whatever its data
    const uint32_t stone = states.InternClassic(1, 0);
    EXPECT_EQ(states[stone].text, "minecraft:stone");
    EXPECT_EQ(states[stone].Value(), 1u << 8);
    EXPECT_EQ(states.InternClassic(1, 0), stone);
    // A pair the table has nothing for keeps its numbers, in a name of its own.
    const uint32_t odd = states.InternClassic(253, 3);
    EXPECT_EQ(states[odd].Value(), 253u << 8 | 3);
    EXPECT_FALSE(states[odd].known);
    EXPECT_EQ(states[odd].text, "cubiscope:classic_253[data=3]");
    // The same state read from a file that names it is an entry of its own: its view is the
    // table's, the classic one keeps its own numbers.
    EXPECT_NE(states.Intern("minecraft:stone"), stone);
}

// A name an older release used is drawn as the block it became, and keeps its own name.
TEST(StatePalette, AnOlderReleasesNameIsDrawnAsTheBlockItBecame) {
    const auto shortGrass = BlockStates::Game().Find("minecraft:short_grass");
    const auto path = BlockStates::Game().Find("minecraft:dirt_path");
    const struct {
        int32_t dataVersion;
        const char* name;
        bool renamed;
        BlockStates::Lookup became;
    } cases[] = {
        {3120, "minecraft:grass", true, shortGrass},  // 1.19.2
        {0, "minecraft:grass", true, shortGrass},     // a file that does not say
        {2586, "grass_path", true, path},             // 1.16.5
        {3700, "minecraft:grass", false, {}},         // 1.20.4 has no such block
    };
    for (const auto& c : cases) {
        StatePalette states;
        states.SetDataVersion(c.dataVersion);
        const PaletteState& state = states[states.Intern(c.name, {})];
        EXPECT_EQ(state.known, c.renamed) << c.name << " " << c.dataVersion;
        if (c.renamed) {
            EXPECT_EQ(state.Value(), uint32_t(c.became.id) << 8 | c.became.data) << c.name;
        }
        EXPECT_EQ(state.name.substr(state.name.find(':') + 1),
                  std::string(c.name).substr(std::string(c.name).find(':') + 1));
    }
}

}  // namespace

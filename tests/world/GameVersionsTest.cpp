/*
 * Checks the table of game releases, and the conversion of block states from one release to
 * another that is built on it. Releases are handled as indexes into Releases(): a test turns a
 * release name into an index with Find, then passes that index to Block, Renamed or ChangeRelease.
 * Most tests read the table returned by Table(), while the parser test builds its own from short
 * texts. Expected values are written out by hand, so a change to the table's first or newest
 * release has to be made here as well.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "world/GameVersions.h"
#include "world/ReleaseChange.h"

namespace {

const GameVersions& V() {
    return GameVersions::Table();
}

TEST(GameVersions, ReleasesRunFromTheFirstWithStatesToTheNewest) {
    // This is an ASSERT because front() and back() on an empty vector are undefined behaviour. The
    // number is only a lower bound, so adding a release does not disturb it, while the back()
    // expectations below do have to follow the newest release.
    ASSERT_GE(V().Releases().size(), 40u);
    EXPECT_EQ(V().Releases().front().name, "1.13");
    EXPECT_EQ(V().Releases().front().dataVersion, 1519);
    EXPECT_EQ(V().Releases().back().name, "26.1");
    EXPECT_EQ(V().Releases().back().dataVersion, 4786);
}

TEST(GameVersions, AFileIsOfTheNewestReleaseAtOrBeforeItsDataVersion) {
    // The pair 3699 and 3700 sits on both sides of a release boundary. The values 100 and 99999
    // fall outside the table: the first is clamped to the oldest release without a flag, the
    // second to the newest with future set.
    const struct {
        int dataVersion;
        const char* release;
        bool future;
    } cases[] = {
        {1519, "1.13", false},   {100, "1.13", false},  {3699, "1.20.3", false},
        {3700, "1.20.4", false}, {4786, "26.1", false}, {99999, "26.1", true},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected answer, so the test fails if ReleaseOf leaves the
        // flag unwritten in either case.
        bool future = !c.future;
        const int release = V().ReleaseOf(c.dataVersion, &future);
        EXPECT_EQ(V().Releases()[static_cast<size_t>(release)].name, c.release) << c.dataVersion;
        EXPECT_EQ(future, c.future) << c.dataVersion;
    }
}

TEST(GameVersions, BlocksAreAsEachReleaseHasThem) {
    const int r1194 = V().Find("1.19.4"), r1193 = V().Find("1.19.3"), newest = V().Newest();
    // Block also returns null for an index outside the table, so without this check a failed Find
    // would make the next expectation pass for the wrong reason.
    ASSERT_GE(r1193, 0);
    EXPECT_EQ(V().Block(r1193, "pink_petals"), nullptr);
    const BlockDefinition* petals = V().Block(r1194, "pink_petals");
    ASSERT_NE(petals, nullptr);
    const BlockProperty* amount = petals->Property("flower_amount");
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->values, (std::vector<std::string>{"1", "2", "3", "4"}));
    // defaultValue is an index into values, not the value itself: 0 here means the string "1".
    EXPECT_EQ(amount->defaultValue, 0);

    const BlockDefinition* stairs = V().Block(newest, "oak_stairs");
    ASSERT_NE(stairs, nullptr);
    ASSERT_EQ(stairs->properties.size(), 4u);
    EXPECT_EQ(stairs->Property("half")->values[static_cast<size_t>(stairs->Property("half")->defaultValue)],
              "bottom");
    EXPECT_EQ(stairs->Property("waterlogged")
                  ->values[static_cast<size_t>(stairs->Property("waterlogged")->defaultValue)],
              "false");
    EXPECT_EQ(V().Block(newest, "glowstone")->light, 15);
    EXPECT_EQ(V().Block(newest, "stone")->light, 0);
    // The rename falls between 1.21.8 and the newest release, and each release knows the block
    // only under its own name.
    EXPECT_EQ(V().Block(newest, "chain"), nullptr);
    EXPECT_NE(V().Block(newest, "iron_chain"), nullptr);
    EXPECT_NE(V().Block(V().Find("1.21.8"), "chain"), nullptr);
    // One index below the table and one past its end: both must give null instead of reading out
    // of range.
    EXPECT_EQ(V().Block(-1, "stone"), nullptr);
    EXPECT_EQ(V().Block(newest + 1, "stone"), nullptr);
}

TEST(GameVersions, RenamesAreFollowedBothWays) {
    const int r113 = V().Find("1.13"), r1202 = V().Find("1.20.2"), r1218 = V().Find("1.21.8"),
              newest = V().Newest();
    // A name is read as it stood in the release at from. So short_grass going back to 1.13 becomes
    // grass, but grass asked for from the newest release stays as it is, since that release does
    // not use the name.
    const struct {
        const char* name;
        int from, to;
        const char* renamed;
    } cases[] = {
        {"grass", r1202, newest, "short_grass"}, {"short_grass", newest, r113, "grass"},
        {"sign", r113, newest, "oak_sign"},      {"grass_path", r113, r1202, "dirt_path"},
        {"chain", r1218, newest, "iron_chain"},  {"iron_chain", newest, r1202, "chain"},
        {"stone", r113, newest, "stone"},        {"grass", newest, r113, "grass"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(V().Renamed(c.name, c.from, c.to), c.renamed) << c.name;
    }
}

TEST(GameVersions, ABrokenTableIsRefusedNamingTheLine) {
    // Each text breaks one rule: a block before any release, a data version that is not a number,
    // versions that do not rise (1500 after 1519), removal of a block that was not there, light
    // above 15, a default index of 2 where only 0 and 1 exist, and a property without values.
    // Lines count from 1 and comment lines are included. The empty text has no line to name.
    const struct {
        const char* text;
        const char* fault;
    } cases[] = {
        {"B stone 0\n", "line 1"},
        {"# a comment\nR 1.13 x\n", "line 2"},
        {"R 1.13 1519\nR 1.14 1500\n", "line 2"},
        {"R 1.13 1519\n- stone\n", "line 2"},
        {"R 1.13 1519\nB stone 16\n", "line 2"},
        {"R 1.13 1519\nB snow 0 layers=1|2@2\n", "line 2"},
        {"R 1.13 1519\nB snow 0 layers\n", "line 2"},
        {"", "empty"},
    };
    for (const auto& c : cases) {
        try {
            GameVersions table(c.text);
            // Reached only when the constructor accepted the text. ADD_FAILURE does not leave the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << c.text << " was taken";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
        }
    }
    // A well-formed table for contrast: "@1" selects the second of the values 1 and 2, and ">"
    // links the old name to the new one, so snow is gone from release 1 but can still be followed
    // to powder.
    const GameVersions small("R 1.13 1519\nB snow 0 layers=1|2@1\nR 1.14 1952\n> snow powder\nB powder 0\n");
    EXPECT_EQ(small.Block(0, "snow")->Property("layers")->defaultValue, 1);
    EXPECT_EQ(small.Block(1, "snow"), nullptr);
    EXPECT_EQ(small.Renamed("snow", 0, 1), "powder");
}

}  // namespace

namespace {

// A state written for another release: renamed, stood in for, its properties kept or left out.
TEST(ReleaseChange, AStateIsWrittenAsTheReleaseWrittenForHasIt) {
    // replaced is true only when a different block stands in; a pure rename leaves it false.
    // dropped lists source properties missing from the result, while a property whose value is
    // merely translated, such as low to true, counts as kept.
    const struct {
        const char* name;
        BlockProperties properties;
        const char *from, *to;
        const char* becomes;
        BlockProperties kept;
        bool replaced;
        std::vector<std::string> dropped;
    } cases[] = {
        // Renames, both ways.
        {"minecraft:short_grass", {}, "1.20.4", "1.16", "minecraft:grass", {}, false, {}},
        {"minecraft:grass", {}, "1.16", "1.21.4", "minecraft:short_grass", {}, false, {}},
        {"minecraft:chain",
         {{"axis", "y"}},
         "1.20.4",
         "26.1",
         "minecraft:iron_chain",
         {{"axis", "y"}},
         false,
         {}},
        {"minecraft:iron_chain",
         {{"axis", "x"}},
         "26.1",
         "1.20.4",
         "minecraft:chain",
         {{"axis", "x"}},
         false,
         {}},
        // A rename, then a block the release lacks: the nearest it has.
        {"minecraft:iron_chain", {{"axis", "x"}}, "26.1", "1.15", "minecraft:iron_bars", {}, true, {"axis"}},
        // A newer wood as oak, with its properties; deepslate as stone.
        {"minecraft:cherry_stairs",
         {{"facing", "east"}, {"half", "top"}, {"shape", "straight"}},
         "1.20.4",
         "1.19",
         "minecraft:oak_stairs",
         {{"facing", "east"}, {"half", "top"}, {"shape", "straight"}},
         true,
         {}},
        {"minecraft:deepslate_iron_ore", {}, "1.18", "1.16", "minecraft:iron_ore", {}, true, {}},
        {"minecraft:deepslate_brick_wall",
         {{"up", "true"}},
         "1.18",
         "1.16",
         "minecraft:stone_brick_wall",
         {{"up", "true"}},
         true,
         {}},
        // Nothing near: air.
        {"minecraft:pink_petals",
         {{"flower_amount", "4"}},
         "1.20.4",
         "1.19",
         "minecraft:air",
         {},
         true,
         {"flower_amount"}},
        // A property the block lacks in that release; a wall's sides, whose values changed.
        {"minecraft:oak_leaves",
         {{"distance", "7"}, {"waterlogged", "true"}},
         "1.20.4",
         "1.18",
         "minecraft:oak_leaves",
         {{"distance", "7"}},
         false,
         {"waterlogged"}},
        {"minecraft:cobblestone_wall",
         {{"east", "low"}, {"west", "none"}},
         "1.20.4",
         "1.15",
         "minecraft:cobblestone_wall",
         {{"east", "true"}, {"west", "false"}},
         false,
         {}},
        {"minecraft:cobblestone_wall",
         {{"east", "true"}, {"west", "false"}},
         "1.15",
         "1.20.4",
         "minecraft:cobblestone_wall",
         {{"east", "low"}, {"west", "none"}},
         false,
         {}},
        // A mod's block, and a name no release has, as they are.
        {"create:shaft", {{"axis", "x"}}, "1.20.1", "1.13", "create:shaft", {{"axis", "x"}}, false, {}},
        {"minecraft:no_such_block",
         {{"a", "b"}},
         "1.20.1",
         "1.13",
         "minecraft:no_such_block",
         {{"a", "b"}},
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.from + " to " + c.to);
        const ChangedState changed =
            ChangeRelease(V(), c.name, c.properties, V().Find(c.from), V().Find(c.to));
        EXPECT_EQ(changed.name, c.becomes);
        EXPECT_EQ(changed.properties, c.kept);
        EXPECT_EQ(changed.replaced, c.replaced);
        EXPECT_EQ(changed.dropped, c.dropped);
    }
}

}  // namespace

/*
 * Checks how a block state file's JSON becomes a list of models for a given state. Each test
 * parses a small definition, asks it for the models of some states at some position, and compares
 * them as short strings that carry the turns and uvlock. The tests cover the two kinds of file,
 * variants and multipart, then the weighted pick by position and the messages for files that are
 * refused.
 */
#include <gtest/gtest.h>

#include <set>

#include "looks/BlockStateDefinition.h"

namespace {

// Uses EXPECT because a fatal ASSERT can't be used in a function that returns a value; after a
// failed parse the test goes on with whatever the definition holds.
BlockStateDefinition Parsed(const std::string& json) {
    BlockStateDefinition definition;
    std::string error;
    EXPECT_TRUE(definition.Parse(json, error)) << error;
    return definition;
}

// Writes each choice as its model, then both turns if either is not zero, then lock for uvlock: y
// 180 with uvlock gives "block/stairs x0 y180 lock". The weight is not shown. The position matters
// only where a list offers several models.
std::vector<std::string> Models(const BlockStateDefinition& d, const StateProperties& state, int x = 0,
                                int y = 0, int z = 0) {
    std::vector<std::string> models;
    for (const ModelChoice& c : d.Select(state, x, y, z)) {
        models.push_back(c.model +
                         (c.x || c.y ? " x" + std::to_string(c.x) + " y" + std::to_string(c.y) : "") +
                         (c.uvlock ? " lock" : ""));
    }
    return models;
}

using Strings = std::vector<std::string>;

TEST(BlockStates, VariantsMatchTheirListedPropertiesInFileOrder) {
    const auto stairs = Parsed(R"({"variants": {
        "facing=east,half=bottom": {"model": "block/stairs"},
        "half=bottom,facing=west": {"model": "block/stairs", "y": 180, "uvlock": true},
        "facing=east": {"model": "block/stairs_top", "x": 180},
        "": {"model": "block/other"}}})");
    struct Case {
        StateProperties state;
        Strings models;
    };
    // The first state fits the first, third and last keys, and the first in the file wins. Its
    // shape is named by no key and is ignored.
    const Case cases[] = {
        {{{"facing", "east"}, {"half", "bottom"}, {"shape", "straight"}}, {"block/stairs"}},
        {{{"facing", "west"}, {"half", "bottom"}}, {"block/stairs x0 y180 lock"}},  // keys in any order
        {{{"facing", "east"}, {"half", "top"}}, {"block/stairs_top x180 y0"}},      // a partial key
        {{{"facing", "north"}, {"half", "top"}}, {"block/other"}},                  // "" matches any state
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Models(stairs, c.state), c.models);
        EXPECT_TRUE(stairs.Covers(c.state));
    }
    // A property the state lacks (the block table knows fewer) decides nothing when nothing
    // else matches.
    const auto lamp = Parsed(R"({"variants": {"lit=true": {"model": "on"}, "lit=false": {"model": "off"}}})");
    EXPECT_EQ(Models(lamp, {{"lit", "false"}}), Strings{"off"});
    // With lit unknown, neither key is contradicted, so the first variant in the file is taken.
    EXPECT_EQ(Models(lamp, {}), Strings{"on"});
    const auto only = Parsed(R"({"variants": {"axis=y": {"model": "log"}}})");
    // Here the state does have the property, with another value. That is a real mismatch, so there
    // is no fallback and the selection is empty.
    EXPECT_FALSE(only.Covers({{"axis", "x"}}));
    EXPECT_TRUE(only.Select({{"axis", "x"}}, 0, 0, 0).empty());
}

TEST(BlockStates, AWeightedListPicksByPositionTheSameEveryTime) {
    const auto stone = Parsed(R"({"variants": {"": [
        {"model": "a"}, {"model": "b", "weight": 3}, {"model": "c", "y": 90}]}})");
    // Counted by the text Models gives, which is why the turned model's key below is "c x0 y90".
    std::map<std::string, int> counts;
    for (int x = 0; x < 40; ++x) {
        for (int z = 0; z < 40; ++z) {
            const Strings first = Models(stone, {}, x, 5, z);
            // Fatal, because first[0] is read below.
            ASSERT_EQ(first.size(), 1u);
            EXPECT_EQ(Models(stone, {}, x, 5, z), first) << "the same block, the same pick";
            ++counts[first[0]];
        }
    }
    // 1 : 3 : 1 over 1600 blocks, roughly.
    EXPECT_NEAR(counts["a"], 320, 80);
    // The weights add up to 1 + 3 + 1 = 5, a missing weight counting as 1, so b expects 1600 * 3 /
    // 5 = 960 picks and the others 320 each. The margins leave room for an uneven spread, but an
    // unweighted pick, about 533 each, would fail.
    EXPECT_NEAR(counts["b"], 960, 120);
    EXPECT_NEAR(counts["c x0 y90"], 320, 80);
}

TEST(BlockStates, MultipartDrawsEveryPartWhoseConditionHolds) {
    const auto fence = Parsed(R"({"multipart": [
        {"apply": {"model": "post"}},
        {"when": {"north": "true"}, "apply": {"model": "side", "uvlock": true}},
        {"when": {"east": "true|low"}, "apply": {"model": "side", "y": 90}},
        {"when": {"OR": [{"south": "true"}, {"west": "true", "up": "false"}]}, "apply": {"model": "or"}},
        {"when": {"AND": [{"south": "true"}, {"OR": [{"west": "true"}, {"up": true}]}]},
         "apply": [{"model": "and"}]}]})");
    struct Case {
        StateProperties state;
        Strings models;
    };
    // Models come in file order. In a condition a property the state lacks does not hold, unlike
    // in variants: the second state has no south or west, so neither "or" nor "and" is drawn. In
    // the last state south alone satisfies the OR, and up satisfies the list nested in the AND,
    // where the JSON value true matches the text "true".
    const Case cases[] = {
        {{{"north", "false"}, {"east", "false"}, {"south", "false"}, {"west", "false"}, {"up", "true"}},
         {"post"}},
        {{{"north", "true"}, {"east", "low"}}, {"post", "side lock", "side x0 y90"}},
        {{{"west", "true"}, {"up", "false"}}, {"post", "or"}},
        {{{"west", "true"}, {"up", "true"}}, {"post"}},  // both keys of one condition must hold
        {{{"south", "true"}, {"up", "true"}}, {"post", "or", "and"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Models(fence, c.state), c.models);
    }
}

TEST(BlockStates, MalformedFilesAreRefusedWithAReason) {
    // The error is a fragment looked for within the message, so the wording around it may change.
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {"{", "not a JSON object"},
        {"[1, 2]", "not a JSON object"},
        {R"({"textures": {}})", "neither"},
        {R"({"variants": {"": {"x": 90}}})", "without \"model\""},
        {R"({"variants": {"": {"model": "a", "y": 45}}})", "multiple of 90"},
        {R"({"variants": {"": {"model": "a", "weight": 0}}})", "weight"},
        {R"({"variants": {"": []}})", "empty list"},
        {R"({"variants": {"facing": {"model": "a"}}})", "property=value"},
        {R"({"multipart": [{"when": {"a": "b"}}]})", "without models"},
        {R"({"multipart": [{"when": {"OR": {"a": "b"}}, "apply": {"model": "a"}}]})", "not a list"},
        {R"({"multipart": [{"when": {"a": [1]}, "apply": {"model": "a"}}]})", "no value"},
    };
    for (const auto& c : cases) {
        BlockStateDefinition definition;
        std::string error;
        EXPECT_FALSE(definition.Parse(c.json, error)) << c.json;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.json << ": " << error;
    }
    // Conditions nested past any real file are refused, not walked.
    std::string deep = R"({"multipart": [{"apply": {"model": "a"}, "when": )";
    for (int i = 0; i < 100; ++i) {
        deep += R"({"OR": [)";
    }
    // The loops open and close the same 100 levels, so the text is well-formed JSON and only its
    // depth can be the reason for refusal.
    deep += R"({"a": "b"})";
    for (int i = 0; i < 100; ++i) {
        deep += "]}";
    }
    deep += "}]}";
    BlockStateDefinition definition;
    std::string error;
    EXPECT_FALSE(definition.Parse(deep, error));
    EXPECT_NE(error.find("too deep"), std::string::npos) << error;
}

}  // namespace

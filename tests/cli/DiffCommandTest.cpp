#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/DiffCommand.h"

namespace {

struct DiffRun {
    int code;
    std::string out, err;
};

DiffRun Diff(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = RunDiffCommand(args, out, err);
    return {code, out.str(), err.str()};
}

std::string Example(const char* name) {
    return std::string(CUBISCOPE_EXAMPLES) + "/" + name;
}

TEST(DiffCommand, ComparesAcrossFormatsInEachOutput) {
    // The litematic twin holds the same build: every block unchanged.
    const DiffRun same = Diff({Example("castle.schematic"), Example("castle.litematic"), "--json"});
    // Stops here on failure, since parsing text that is not JSON would throw and hide the
    // command's own message.
    ASSERT_EQ(same.code, 0) << same.err;
    const auto json = nlohmann::json::parse(same.out);
    EXPECT_EQ(json["added"], 0);
    EXPECT_EQ(json["removed"], 0);
    EXPECT_EQ(json["changed"], 0);
    EXPECT_GT(json["unchanged"].get<int64_t>(), 1000);
    EXPECT_TRUE(json["materials"].empty());

    // Two different builds: what the new one needs more of, and the counts add up both ways.
    const DiffRun other = Diff({Example("cottage.schematic"), Example("lighthouse.schem"), "--json"});
    ASSERT_EQ(other.code, 0) << other.err;
    const auto d = nlohmann::json::parse(other.out);
    int64_t before = 0, after = 0;
    for (const auto& m : d["materials"]) {
        // Materials with equal counts are left out of the list. That does not disturb the sums
        // below, as they would add the same amount to both.
        EXPECT_NE(m["old"], m["new"]) << m["name"];
        before += m["old"].get<int64_t>();
        after += m["new"].get<int64_t>();
    }
    const int64_t removed = d["removed"], added = d["added"];
    // Blocks of unchanged cells cancel out, changed ones count on both sides.
    EXPECT_EQ(after - before, added - removed);

    const DiffRun csv = Diff({Example("cottage.schematic"), Example("lighthouse.schem"), "--csv"});
    ASSERT_EQ(csv.code, 0);
    // Searching backwards from position 0 can match at the very start alone, so this is a "starts
    // with" check.
    EXPECT_EQ(csv.out.rfind("what,count\nadded," + std::to_string(added) + "\n", 0), 0u) << csv.out;
    EXPECT_NE(csv.out.find("\n\nname,old,new\n"), std::string::npos);

    // The -1 also checks that a value with a leading minus is not taken for an option.
    const DiffRun text =
        Diff({Example("cottage.schematic"), Example("lighthouse.schem"), "--offset", "2,-1,3"});
    ASSERT_EQ(text.code, 0);
    EXPECT_EQ(text.out.rfind("added", 0), 0u);
}

// Options are read as the parser reads them: "--name=value" as "--name value", a value that starts
// with a minus sign, the last of an option given twice, options before and after the files.
TEST(DiffCommand, OptionsTakeEitherFormAnywhere) {
    const std::string a = Example("cottage.schematic"), b = Example("lighthouse.schem");
    const DiffRun spaced = Diff({a, b, "--offset", "-2,1,-3", "--json"});
    ASSERT_EQ(spaced.code, 0) << spaced.err;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {a, b, "--offset=-2,1,-3", "--json"},
             {"--json", "--offset", "5,5,5", a, "--offset", "-2,1,-3", b},
         }) {
        const DiffRun run = Diff(args);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, spaced.out) << args[2];
    }
    EXPECT_NE(Diff({a, b, "--json"}).out, spaced.out) << "the offset counts";
}

TEST(DiffCommand, BadArgumentsAndFilesSayWhatIsWrong) {
    const struct {
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {{Example("tiny.schematic")}, 2, "two schematics wanted"},
        {{Example("tiny.schematic"), Example("tiny.schematic"), "--offset", "1,2"},
         2,
         "--offset wants X,Y,Z"},
        {{Example("tiny.schematic"), Example("tiny.schematic"), "--offset"}, 2, "--offset needs a value"},
        {{Example("tiny.schematic"), Example("tiny.schematic"), "--json", "--csv"}, 2, "not both"},
        {{Example("tiny.schematic"), Example("tiny.schematic"), "--colour"}, 2, "unknown option --colour"},
        {{Example("tiny.schematic"), "/nonexistent/b.schem"}, 1, "b.schem"},
    };
    for (const auto& c : cases) {
        const DiffRun run = Diff(c.args);
        EXPECT_EQ(run.code, c.code) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

}  // namespace

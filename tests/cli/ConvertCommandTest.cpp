#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "WorldTestSupport.h"
#include "cli/ConvertCommand.h"
#include "world/Schematic.h"

namespace {

struct ConvertRun {
    int code;
    std::string err;
};

ConvertRun Convert(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = RunConvertCommand(args, out, err);
    return {code, err.str()};
}

std::string Example(const char* name) {
    return std::string(CUBISCOPE_EXAMPLES) + "/" + name;
}

TEST(ConvertCommand, WritesTheFormatOfTheExtensionAndReportsWhatItKept) {
    TempDir folder;
    const std::string out = folder.File("castle.schem"), report = folder.File("report.json");
    const ConvertRun run = Convert({Example("castle.litematic"), "-o", out, "--report", report});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("(litematic-6) -> " + out + " (sponge-3): everything kept"), std::string::npos)
        << run.err;
    const Schematic written(out), read(Example("castle.litematic"));
    EXPECT_EQ(written.Format(), "sponge-3");
    EXPECT_EQ(written.CountBlocks(), read.CountBlocks());
    std::ifstream in(report);
    const auto json = nlohmann::json::parse(in);
    EXPECT_EQ(json["from"]["format"], "litematic-6");
    EXPECT_EQ(json["to"]["format"], "sponge-3");
    EXPECT_TRUE(json["replaced"].empty());
    EXPECT_EQ(json["blockEntitiesDropped"], 0);

    // --to over the extension.
    const std::string named = folder.File("castle.bin");
    ASSERT_EQ(Convert({Example("castle.schematic"), "-o", named, "--to", "structure"}).code, 0);
    EXPECT_EQ(Schematic(named).Format(), "structure");
}

TEST(ConvertCommand, NeverWritesOverTheFileReadUnasked) {
    TempDir folder;
    const std::string file = folder.File("cottage.schematic");
    std::filesystem::copy_file(Example("cottage.schematic"), file);
    const auto before = std::filesystem::file_size(file);
    const ConvertRun refused = Convert({file, "-o", file});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("is the file read: it is not written over without --force"),
              std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(file), before);
    EXPECT_EQ(Convert({file, "-o", file, "--force"}).code, 0);
    EXPECT_EQ(Schematic(file).CountBlocks(), Schematic(Example("cottage.schematic")).CountBlocks());
}

TEST(ConvertCommand, BadArgumentsAndFilesSayWhatIsWrong) {
    TempDir folder;
    const struct {
        std::vector<std::string> args;
        int code;
        std::string said;
    } cases[] = {
        {{Example("castle.schematic"), "-o", folder.File("x.png")}, 2, "no format for its extension"},
        {{Example("castle.schematic"), "-o", folder.File("x.schem"), "--to", "mcedit"},
         2,
         "--to wants classic"},
        {{Example("castle.schematic")}, 2, "-o OUT wanted"},
        {{"-o", folder.File("x.schem")}, 2, "one schematic to convert wanted"},
        {{folder.File("missing.schem"), "-o", folder.File("x.schem")}, 1, "missing.schem"},
        {{Example("castle.schematic"), "-o", folder.File("no/such/folder/x.schem")},
         1,
         "No such file or directory"},
    };
    for (const auto& c : cases) {
        const ConvertRun run = Convert(c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("x.schem")));
}

}  // namespace

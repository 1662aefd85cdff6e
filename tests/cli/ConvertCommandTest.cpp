/*
 * Drives the convert command in process, through its argument list, and judges it by exit code,
 * error text and the files it leaves. Each test makes its own TempDir, runs Convert on example
 * files or on NBT built in place, then reads the result back through Schematic and the JSON
 * report. Across the tests, exit code 0 means converted, 2 means the arguments were refused, and 1
 * means a file could not be read or written. No state passes from one test to another, so they can
 * run in any order.
 */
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

// What a test can check of one run: the exit code and the error stream, where the command puts its
// summaries as well as its complaints.
struct ConvertRun {
    int code;
    std::string err;
};

ConvertRun Convert(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    // Standard output is captured too, which keeps it out of the test log, but it is not returned.
    const int code = RunConvertCommand(args, out, err);
    return {code, err.str()};
}

// These files are shared by the tests, so a test that writes over its input must copy the example
// into its own folder first.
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
    // Both files are read back by the same reader, so the counts compare what was stored rather
    // than what the command claimed.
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

// A 1.20.4 structure written for 1.18: what that release lacks stood in for and reported.
TEST(ConvertCommand, WritesForAnOlderReleaseAndReportsWhatItChanged) {
    NBTBuilder nbt;
    // Tag type 3 is Int and 10 is Compound. List entries carry no name and a list takes no End,
    // while each compound inside one does. The size is 4 by 1 by 1, one cell for each palette
    // entry.
    nbt.Compound("").Int("DataVersion", 3700).List("size", 3, 3).I32(4).I32(1).I32(1);
    nbt.List("palette", 10, 4);
    // The first End closes Properties, the second the palette entry.
    nbt.String("Name", "minecraft:cherry_stairs").Compound("Properties").String("facing", "east").End().End();
    nbt.String("Name", "minecraft:pink_petals")
        .Compound("Properties")
        .String("flower_amount", "4")
        .End()
        .End();
    nbt.String("Name", "minecraft:oak_leaves")
        .Compound("Properties")
        .String("waterlogged", "true")
        .End()
        .End();
    nbt.String("Name", "minecraft:short_grass").End();
    nbt.List("blocks", 10, 4);
    for (int i = 0; i < 4; ++i) {
        // Block i sits at x = i with state i, so palette entry i can be looked up at (i, 0, 0)
        // after the conversion.
        nbt.List("pos", 3, 3).I32(i).I32(0).I32(0).Int("state", i).End();
    }
    TempDir folder;
    const std::string in = folder.File("garden.nbt"), out = folder.File("garden.schem"),
                      report = folder.File("r.json");
    // The last End closes the root compound, so the bytes must not be taken before it.
    WriteFile(in, Compress(nbt.End().Bytes(), Compression::Gzip));
    const ConvertRun run = Convert({in, "-o", out, "--game-version", "1.18", "--report", report});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("minecraft:cherry_stairs: 1 cells, now minecraft:oak_stairs"), std::string::npos)
        << run.err;
    const Schematic written(out);
    EXPECT_EQ(written.DataVersion(), 2860);
    EXPECT_EQ(written.StateAt(0, 0, 0).text, "minecraft:oak_stairs[facing=east]");
    EXPECT_EQ(written.StateAt(1, 0, 0).text, "minecraft:air");
    EXPECT_EQ(written.StateAt(2, 0, 0).text, "minecraft:oak_leaves");
    EXPECT_EQ(written.StateAt(3, 0, 0).text, "minecraft:grass");
    std::ifstream file(report);
    const auto json = nlohmann::json::parse(file);
    EXPECT_EQ(json["from"]["dataVersion"], 3700);
    EXPECT_EQ(json["to"]["dataVersion"], 2860);
    // The whole array is compared, so order counts and nothing extra may appear. The short_grass
    // cell, written as grass, is therefore not reported as replaced.
    EXPECT_EQ(json["replaced"], nlohmann::json::parse(R"([
        {"name": "minecraft:cherry_stairs", "cells": 1, "became": "minecraft:oak_stairs"},
        {"name": "minecraft:pink_petals", "cells": 1, "became": "minecraft:air"}])"));
    // The petals' property is listed although the block itself became air, while the stairs are
    // absent because their facing survived. Leaves come before petals here, unlike in the palette.
    EXPECT_EQ(json["propertiesDropped"], nlohmann::json::parse(R"([
        {"name": "minecraft:oak_leaves", "property": "waterlogged", "cells": 1},
        {"name": "minecraft:pink_petals", "property": "flower_amount", "cells": 1}])"));

    // A release the table does not have, and a format that names none.
    EXPECT_EQ(Convert({in, "-o", out, "--game-version", "1.12"}).code, 2);
    // The .schematic extension alone selects the classic format, and that choice then clashes with
    // --game-version.
    const ConvertRun classic = Convert({in, "-o", folder.File("g.schematic"), "--game-version", "1.18"});
    EXPECT_EQ(classic.code, 2);
    EXPECT_NE(classic.err.find("a classic schematic names no release"), std::string::npos) << classic.err;
}

TEST(ConvertCommand, NeverWritesOverTheFileReadUnasked) {
    TempDir folder;
    const std::string file = folder.File("cottage.schematic");
    std::filesystem::copy_file(Example("cottage.schematic"), file);
    const auto before = std::filesystem::file_size(file);
    // The arguments are well formed, so this refusal gives 1 and not 2.
    const ConvertRun refused = Convert({file, "-o", file});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("is the file read: it is not written over without --force"),
              std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(file), before);
    // Input and output are one path here, so the source has to be read in full before the output
    // replaces it. The count is checked against the untouched example.
    EXPECT_EQ(Convert({file, "-o", file, "--force"}).code, 0);
    EXPECT_EQ(Schematic(file).CountBlocks(), Schematic(Example("cottage.schematic")).CountBlocks());
}

TEST(ConvertCommand, BadArgumentsAndFilesSayWhatIsWrong) {
    TempDir folder;
    // Each row holds the arguments, the exit code and a piece of the error text. Several inputs
    // make -o a folder, which leaves no extension to choose a format by, hence --to. Shards count
    // from zero, so 2/2 is out of range where 0/2 and 1/2 are valid.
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
        {{"-o", folder.File("x.schem")}, 2, "a schematic to convert wanted"},
        {{Example("castle.schematic"), Example("cottage.schematic"), "-o", folder.File("out")},
         2,
         "--to wanted"},
        {{Example("castle.schematic"), "-o", folder.File("x.schem"), "--jobs", "2"}, 2, "several files"},
        {{Example("castle.schematic"), Example("cottage.schematic"), "-o", folder.File("out"), "--to",
          "structure", "--shard", "2/2"},
         2,
         "--shard wants I/N"},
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
    // Most rows name this same output, so one check after the loop shows that none of them left a
    // file there, the missing input included.
    EXPECT_FALSE(std::filesystem::exists(folder.File("x.schem")));
}

// A library: folders walked, each file converted to its place under the output folder, the
// reports put together, a file that cannot be read failing alone.
TEST(ConvertCommand, ConvertsALibraryInPartsAndJobs) {
    TempDir folder;
    const std::string library = folder.File("library");
    std::filesystem::create_directories(library + "/old");
    std::filesystem::copy_file(Example("castle.schematic"), library + "/castle.schematic");
    std::filesystem::copy_file(Example("castle.litematic"), library + "/castle.litematic");
    std::filesystem::copy_file(Example("cottage.schematic"), library + "/old/cottage.schematic");
    // The gzip layer is sound, so the failure comes from the content inside it.
    WriteFile(library + "/old/broken.nbt", Compress({10, 0, 0, 1, 0}, Compression::Gzip));
    const std::string out = folder.File("out"), report = folder.File("r.json");
    const ConvertRun run =
        Convert({library, "-o", out, "--to", "litematic", "--jobs", "2", "--report", report});
    // One failed file makes the whole run return 1, even though the other three were written.
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("3 converted, 1 failed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("broken.nbt"), std::string::npos) << run.err;
    // Two that would meet keep their own extension.
    for (const char* written :
         {"castle.schematic.litematic", "castle.litematic.litematic", "old/cottage.litematic"}) {
        SCOPED_TRACE(written);
        ASSERT_TRUE(std::filesystem::exists(out + "/" + written));
        // rfind from position 0 is a prefix test: the format read back has a version after the
        // dash, which is left open here.
        EXPECT_EQ(Schematic(out + "/" + written).Format().rfind("litematic-", 0), 0u);
    }
    EXPECT_EQ(Schematic(out + "/old/cottage.litematic").CountBlocks(),
              Schematic(Example("cottage.schematic")).CountBlocks());
    std::ifstream in(report);
    const auto json = nlohmann::json::parse(in);
    // A library run reports an array with one entry for each converted file, and the broken one
    // has none. Entries are in path order, relative to the library, whichever of the two jobs
    // finishes first.
    ASSERT_EQ(json.size(), 3u);
    EXPECT_EQ(json[0]["file"], "castle.litematic");
    EXPECT_EQ(json[2]["file"], "old/cottage.schematic");
    EXPECT_EQ(json[2]["from"]["format"], "classic");
    EXPECT_EQ(json[2]["to"]["format"], "litematic");

    // Two shards convert every file once between them.
    const std::string parts = folder.File("parts");
    int converted = 0;
    for (const char* shard : {"0/2", "1/2"}) {
        // The exit code is not checked, as broken.nbt falls to one of the shards and which one is
        // not fixed here.
        const ConvertRun part = Convert({library, "-o", parts, "--to", "structure", "--shard", shard});
        const size_t at = part.err.find(" converted, ");
        ASSERT_NE(at, std::string::npos) << part.err;
        // Takes the number before " converted, ". For "2 converted, 1 failed", at is 1, no earlier
        // space is found, npos + 1 wraps to 0, and stoi reads 2 and stops at the space.
        converted += std::stoi(part.err.substr(part.err.rfind(' ', at - 1) + 1));
    }
    // A file taken by both shards would raise the sum above 3, and one taken by neither would
    // lower it.
    EXPECT_EQ(converted, 3);
}

}  // namespace

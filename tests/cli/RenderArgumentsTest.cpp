#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "ResourceTestSupport.h"
#include "WorldTestSupport.h"
#include "cli/RenderCommand.h"

namespace {

struct BadArguments {
    const char* name;
    std::vector<std::string> args;
    const char* message;
    friend void PrintTo(const BadArguments& c, std::ostream* out) { *out << c.name; }
};

class RenderArguments : public testing::TestWithParam<BadArguments> {};

// Refused before anything is loaded or drawn: exit code 2 and one line saying why.
TEST_P(RenderArguments, AreRefusedWithAReason) {
    std::ostringstream out, err;
    EXPECT_EQ(RunRenderCommand(GetParam().args, out, err), 2);
    EXPECT_NE(err.str().find(GetParam().message), std::string::npos) << err.str();
    EXPECT_TRUE(out.str().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderArguments,
    testing::Values(
        BadArguments{"NoSchematic", {"-o", "x.png"}, "no schematic given"},
        BadArguments{"NoOutput", {"a.schematic"}, "no output file given"},
        BadArguments{"OptionWithoutValue", {"a.schematic", "-o"}, "-o needs a value"},
        BadArguments{"SizeNotWxH", {"a.schematic", "-o", "x.png", "--size", "800"}, "--size wants"},
        BadArguments{"SizeTooLarge", {"a.schematic", "-o", "x.png", "--size", "9000x10"}, "--size wants"},
        BadArguments{"YawNotANumber", {"a.schematic", "-o", "x.png", "--yaw", "north"}, "wants a number"},
        BadArguments{
            "PitchOutOfRange", {"a.schematic", "-o", "x.png", "--pitch", "95"}, "between -90 and 90"},
        BadArguments{"NegativeDistance", {"a.schematic", "-o", "x.png", "--distance", "-3"}, "negative"},
        BadArguments{"UnknownOption", {"a.schematic", "-o", "x.png", "--fast"}, "unknown option --fast"},
        BadArguments{"TwoSchematics", {"a.schematic", "b.schematic", "-o", "x.png"}, "one schematic"},
        BadArguments{"OutputNotPng", {"a.schematic", "-o", "x.jpg"}, "name the output file *.png"},
        BadArguments{
            "OutputWithoutExtension", {"a.schematic", "-o", "picture"}, "name the output file *.png"},
        BadArguments{"ClipTopZero", {"a.schematic", "-o", "x.png", "--clip-top", "0"}, "--clip-top wants"},
        BadArguments{
            "ClipTopFraction", {"a.schematic", "-o", "x.png", "--clip-top", "2.5"}, "--clip-top wants"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RenderCommand, AClipTopAboveTheSchematicIsRefused) {
    std::ostringstream out, err;
    const std::string tiny = std::string(CUBISCOPE_EXAMPLES) + "/tiny.schematic";
    EXPECT_EQ(RunRenderCommand({tiny, "-o", "/tmp/never.png", "--clip-top", "500"}, out, err), 2);
    EXPECT_NE(err.str().find("--clip-top 500 is above the top of"), std::string::npos) << err.str();
}

TEST(RenderCommand, APackThatIsMissingOrHoldsNoImagesIsAnError) {
    TempDir folder;
    WriteText(folder.File("notes.zip"), "not a zip at all");
    WriteZip(folder.File("empty.zip"), {{"pack.txt", {'h', 'i'}}});
    const std::string tiny = std::string(CUBISCOPE_EXAMPLES) + "/tiny.schematic";
    const struct {
        std::string pack;
        const char* message;
    } cases[] = {{folder.File("missing.zip"), "no such texture pack"},
                 {folder.File("notes.zip"), "not a texture pack"},
                 {folder.File("empty.zip"), "not a texture pack"}};
    for (const auto& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(RunRenderCommand({tiny, "-o", folder.File("x.png"), "--pack", c.pack}, out, err), 1)
            << c.pack;
        EXPECT_NE(err.str().find(c.pack + ": " + c.message), std::string::npos) << err.str();
        EXPECT_FALSE(std::filesystem::exists(folder.File("x.png")));
    }
}

TEST(RenderCommand, AFileThatDoesNotLoadIsAnErrorNamingIt) {
    std::ostringstream out, err;
    EXPECT_EQ(RunRenderCommand({"/nonexistent/castle.schematic", "-o", "/tmp/never.png"}, out, err), 1);
    EXPECT_NE(err.str().find("castle.schematic"), std::string::npos) << err.str();
}

}  // namespace

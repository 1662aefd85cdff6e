#include <gtest/gtest.h>

#include <fstream>

#include "PackFixture.h"
#include "WorldTestSupport.h"
#include "looks/PackStack.h"

namespace {

std::unique_ptr<AssetSource> Opened(const std::string& path) {
    std::string error;
    auto source = AssetSource::Open(path, error);
    EXPECT_NE(source, nullptr) << error;
    return source;
}

// A pack on top replaces one model and keeps the game's others; a zip and a folder read alike.
TEST(PackStack, TheTopMostSourceWinsForEachFile) {
    TempDir dir;
    WritePackZip(dir.File("game.jar"), {{"assets/minecraft/models/block/a.json", "game a"},
                                        {"assets/minecraft/models/block/b.json", "game b"},
                                        {"assets/mymod/models/block/pipe.json", "mod pipe"}});
    WritePackFolder(dir.File("pack"),
                    {{"pack.mcmeta", "{}"}, {"assets/minecraft/models/block/a.json", "pack a"}});
    PackStack stack;
    stack.AddBelow(Opened(dir.File("pack")));
    stack.AddBelow(Opened(dir.File("game.jar")));
    ASSERT_EQ(stack.Sources().size(), 2u);
    std::string bytes, error;
    struct Case {
        std::string location, expected;
    };
    for (const Case& c : {Case{"block/a", "pack a"}, Case{"minecraft:block/b", "game b"},
                          Case{"mymod:block/pipe", "mod pipe"}}) {
        ASSERT_TRUE(stack.ReadTop(PackStack::FileOf(c.location, "models", ".json"), bytes, 100, error))
            << error;
        EXPECT_EQ(bytes, c.expected);
    }
    EXPECT_EQ(stack.AllWith("assets/minecraft/models/block/a.json").size(), 2u);
    EXPECT_EQ(stack.Sources()[1]->Names("assets/minecraft/models/").size(), 2u);
    EXPECT_FALSE(stack.ReadTop("assets/minecraft/models/block/c.json", bytes, 100, error));
    EXPECT_NE(error.find("in no pack"), std::string::npos);
    EXPECT_EQ(PackStack::Qualified("block/stone"), "minecraft:block/stone");
}

TEST(PackStack, DamagedOrOversizedFilesAreErrorsNotMemory) {
    TempDir dir;
    // A small archive of a large, very compressible file: a zip bomb in miniature.
    WritePackZip(dir.File("bomb.zip"), {{"assets/minecraft/models/block/big.json", std::string(1 << 20, ' ')},
                                        {"assets/minecraft/models/block/small.json", "{}"}});
    auto bomb = Opened(dir.File("bomb.zip"));
    std::string bytes, error;
    EXPECT_FALSE(bomb->Read("assets/minecraft/models/block/big.json", bytes, 4096, error));
    EXPECT_NE(error.find("larger than 4096 bytes"), std::string::npos) << error;
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(bomb->Read("assets/minecraft/models/block/small.json", bytes, 4096, error)) << error;
    EXPECT_EQ(bytes, "{}");

    WritePackFolder(dir.File("folder"),
                    {{"assets/minecraft/textures/block/huge.png", std::string(5000, 'x')}});
    EXPECT_FALSE(
        Opened(dir.File("folder"))->Read("assets/minecraft/textures/block/huge.png", bytes, 4096, error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;

    // Not a zip, truncated zips, and nothing at all.
    std::ofstream(dir.File("notes.zip")) << "not a zip at all";
    EXPECT_EQ(AssetSource::Open(dir.File("notes.zip"), error), nullptr);
    EXPECT_NE(error.find("not a zip archive"), std::string::npos) << error;
    EXPECT_EQ(AssetSource::Open(dir.File("missing.zip"), error), nullptr);
    EXPECT_NE(error.find("no such file"), std::string::npos) << error;
    std::ifstream in(dir.File("bomb.zip"), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const size_t keep : {whole.size() / 3, whole.size() - 30}) {
        std::ofstream(dir.File("cut.zip"), std::ios::binary) << whole.substr(0, keep);
        auto cut = AssetSource::Open(dir.File("cut.zip"), error);
        if (cut != nullptr) {
            for (const std::string& name : cut->Names("")) {
                cut->Read(name, bytes, 4096, error);  // an error or the bytes, never a crash
            }
        }
    }
}

// Entries read whole by the archive's directory and checked by their CRC: a damaged one is an
// error naming it, the others read.
TEST(PackStack, ADamagedEntryIsAnErrorAndTheOthersRead) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        text += "line " + std::to_string(i) + " of a model\n";
    }
    const std::string first = "assets/minecraft/models/block/a.json";
    WritePackZip(dir.File("pack.zip"), {{first, text}, {"assets/minecraft/models/block/b.json", text}});
    std::string bytes, error;
    ASSERT_TRUE(Opened(dir.File("pack.zip"))->Read(first, bytes, 1 << 20, error)) << error;
    EXPECT_EQ(bytes, text);

    // One byte of the first entry's data changed: its local header is at 0, its data 30 bytes and
    // its name (and an extra field of wx's, if any) after.
    std::ifstream in(dir.File("pack.zip"), std::ios::binary);
    std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t data = 30 + first.size() + (uint8_t(zip[28]) | uint8_t(zip[29]) << 8);
    zip[data + 100] = static_cast<char>(zip[data + 100] ^ 0x55);
    std::ofstream(dir.File("damaged.zip"), std::ios::binary) << zip;
    auto damaged = Opened(dir.File("damaged.zip"));
    EXPECT_FALSE(damaged->Read(first, bytes, 1 << 20, error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    EXPECT_NE(error.find(first), std::string::npos) << error;
    ASSERT_TRUE(damaged->Read("assets/minecraft/models/block/b.json", bytes, 1 << 20, error)) << error;
    EXPECT_EQ(bytes, text);
}

}  // namespace

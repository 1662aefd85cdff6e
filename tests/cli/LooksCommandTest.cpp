/*
 * Checks how game, pack and mod looks are found on disk and how the looks command reports them.
 * Each test builds a temporary folder and sets appdata to it, because the command is given no
 * folder and must find .minecraft there itself, while FindLooks is handed the path directly. The
 * exit codes tell the outcomes apart: 0 even when nothing is found, 1 when something named cannot
 * be read, 2 for an unknown option.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "ResourceTestSupport.h"
#include "WorldTestSupport.h"
#include "cli/LooksCommand.h"
#include "resources/GameLooks.h"

namespace {

// A game folder with two releases (the newer by release time, though its number is lower), a
// newer snapshot, a release without its json, two resource packs, a mod with looks and one
// without.
TEST(Looks, TheNewestReleaseThePacksAndTheModsWithLooksAreFound) {
    TempDir appdata;
    ScopedEnv env("appdata", appdata.Path().c_str());
    const std::string game = appdata.File(".minecraft");
    // Each jar holds one block state, one model and one texture, which gives the counts of 1 in
    // the report below. An empty json writes the jar alone.
    auto version = [&](const std::string& id, const std::string& json) {
        WriteZip(game + "/versions/" + id + "/" + id + ".jar",
                 {{"assets/minecraft/blockstates/stone.json", {'{', '}'}},
                  {"assets/minecraft/models/block/stone.json", {'{', '}'}},
                  {"assets/minecraft/textures/block/stone.png", {'x'}}});
        if (!json.empty()) {
            WriteText(game + "/versions/" + id + "/" + id + ".json", json);
        }
    };
    // This and 1.21 are one second apart, so a comparison by date alone could not choose between
    // them.
    version("1.20.6", R"({"type": "release", "releaseTime": "2024-06-13T08:24:03+00:00"})");
    version("1.21", R"({"type": "release", "releaseTime": "2024-06-13T08:24:04+00:00"})");
    version("1.20.10", R"({"type": "release", "releaseTime": "2023-01-01T00:00:00+00:00"})");
    // The latest time of all, yet 1.21 is expected: the type counts before the time.
    version("24w99a", R"({"type": "snapshot", "releaseTime": "2025-01-01T00:00:00+00:00"})");
    version("0.9", "");
    WriteZip(game + "/resourcepacks/Faithful.zip", {{"pack.mcmeta", {'{', '}'}}});
    // A pack may be a zip or a folder holding pack.mcmeta; notes.txt is neither and must not be
    // listed.
    WriteText(game + "/resourcepacks/Mine/pack.mcmeta", "{}");
    WriteText(game + "/resourcepacks/notes.txt", "not a pack");
    WriteZip(game + "/mods/pipes.jar", {{"assets/pipes/blockstates/pipe.json", {'{', '}'}}});
    WriteZip(game + "/mods/library.jar", {{"com/example/Code.class", {'x'}}});

    const FoundLooks found = FindLooks(game);
    EXPECT_EQ(found.gameVersion, "1.21");
    EXPECT_EQ(found.gameJar, game + "/versions/1.21/1.21.jar");
    ASSERT_EQ(found.resourcePacks.size(), 2u);
    EXPECT_EQ(found.resourcePacks[0], game + "/resourcepacks/Faithful.zip");
    EXPECT_EQ(found.resourcePacks[1], game + "/resourcepacks/Mine");
    ASSERT_EQ(found.mods.size(), 1u);
    EXPECT_EQ(found.mods[0], game + "/mods/pipes.jar");

    std::ostringstream out, err;
    EXPECT_EQ(RunLooksCommand({}, out, err), 0) << err.str();
    // The closing newline pins the end of the line, so nothing may follow the texture count.
    EXPECT_NE(out.str().find("game 1.21 " + found.gameJar + ": 1 block states, 1 models, 1 textures\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("resource pack " + game + "/resourcepacks/Mine: 0 block states"),
              std::string::npos);
    EXPECT_NE(out.str().find("mod " + game + "/mods/pipes.jar: 1 block states, 0 models, 0 textures"),
              std::string::npos);
    // A pack named by hand must not appear with the prefix that packs found in the game folder
    // get.
    std::ostringstream named;
    EXPECT_EQ(RunLooksCommand({"--pack", game + "/mods/pipes.jar"}, named, err), 0);
    EXPECT_EQ(named.str().find("resource pack " + game + "/mods/pipes.jar"), std::string::npos) << named.str();
    std::ostringstream none;
    EXPECT_EQ(RunLooksCommand({"--no-game"}, none, err), 0);
    // Leaving out the game leaves out its mods too.
    EXPECT_EQ(none.str().find("mod "), std::string::npos);
    EXPECT_NE(none.str().find("game: not used"), std::string::npos);
}

TEST(Looks, WithoutAGameFolderNothingIsFound) {
    TempDir appdata;
    ScopedEnv env("appdata", appdata.Path().c_str());
    const FoundLooks found = FindLooks(appdata.File(".minecraft"));
    EXPECT_TRUE(found.gameJar.empty());
    EXPECT_TRUE(found.resourcePacks.empty());
    EXPECT_TRUE(found.mods.empty());
    std::ostringstream out, err;
    EXPECT_EQ(RunLooksCommand({}, out, err), 0);
    EXPECT_NE(out.str().find("game: no game folder at " + appdata.File(".minecraft") + "\n"),
              std::string::npos)
        << out.str();
    // This also creates .minecraft itself, so the reason changes from a missing folder to a
    // missing release.
    std::filesystem::create_directories(appdata.File(".minecraft/versions"));
    std::ostringstream empty;
    EXPECT_EQ(RunLooksCommand({}, empty, err), 0);
    EXPECT_NE(empty.str().find("game: no release in " + appdata.File(".minecraft/versions") + "\n"),
              std::string::npos)
        << empty.str();
    EXPECT_EQ(RunLooksCommand({"--fast"}, out, err), 2);
}

// A pack or game named that cannot be read fails the command, after saying why.
TEST(Looks, ANamedPackThatCannotBeReadFails) {
    TempDir folder;
    ScopedEnv env("appdata", folder.Path().c_str());
    // One case exists but is no zip, the other does not exist; both must end in 1.
    WriteFile(folder.File("notzip.zip"), {'h', 'i'});
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--pack", folder.File("notzip.zip")},
          std::vector<std::string>{"--game", folder.File("missing.jar")}}) {
        std::ostringstream out, err;
        EXPECT_EQ(RunLooksCommand(args, out, err), 1) << args[1];
        // The reason is part of the report on standard output, not on the error stream.
        EXPECT_NE(out.str().find(args[1] + ": "), std::string::npos) << out.str();
    }
}

}  // namespace

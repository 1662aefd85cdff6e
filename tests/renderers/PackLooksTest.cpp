// Today's resource packs, written by the tests, drawn end to end by the command-line tool.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "GLTestSupport.h"
#include "NBTBuilder.h"
#include "WorldTestSupport.h"
#include "render/PngImage.h"

namespace {

namespace fs = std::filesystem;

// A pack folder: pack.mcmeta and the files given under assets/minecraft/.
void WritePack(const fs::path& folder, const std::map<std::string, std::string>& files) {
    std::map<std::string, std::string> all = files;
    all["pack.mcmeta"] = R"({"pack": {"pack_format": 34, "description": "a test's own"}})";
    for (const auto& [name, bytes] : all) {
        const fs::path path = folder / (name == "pack.mcmeta" ? name : "assets/minecraft/" + name);
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
}

std::string Png(int size, Rgba color) {
    const std::vector<uint8_t> png = EncodePng(size, size, PNG_FORMAT_RGBA, SolidPixels(size, size, color));
    return std::string(png.begin(), png.end());
}

// A schematic of w x h x l cells, every cell `id` where `fill` says so.
std::string WriteSchematic(const fs::path& path, int w, int h, int l,
                           const std::function<uint8_t(int, int, int)>& fill) {
    SchematicLayout layout;
    layout.width = int16_t(w), layout.height = int16_t(h), layout.length = int16_t(l);
    for (int y = 0; y < h; ++y) {
        for (int z = 0; z < l; ++z) {
            for (int x = 0; x < w; ++x) {
                layout.blocks.push_back(fill(x, y, z));
            }
        }
    }
    layout.data.assign(layout.blocks.size(), 0);
    WriteFile(path.string(), Compress(BuildSchematicNBT(layout), Compression::Gzip));
    return path.string();
}

// A Sponge schematic of w x 1 x 1 cells holding the given block states, x from 0.
std::string WriteSponge(const fs::path& path, const std::vector<std::string>& states) {
    std::map<std::string, int> palette;
    std::vector<uint8_t> data;
    for (const std::string& state : states) {
        data.push_back(uint8_t(palette.emplace(state, int(palette.size())).first->second));
    }
    NBTBuilder nbt;
    nbt.Compound("Schematic").Int("Version", 2).Short("Width", int16_t(states.size())).Short("Height", 1);
    nbt.Short("Length", 1).Compound("Palette");
    for (const auto& [state, index] : palette) {
        nbt.Int(state, index);
    }
    nbt.End().ByteArray("BlockData", data);
    WriteFile(path.string(), Compress(nbt.End().Bytes(), Compression::Gzip));
    return path.string();
}

int RunCli(const std::string& arguments, const std::string& environment = "") {
    const std::string command =
        environment + " '" + std::string(CUBISCOPE_CLI) + "' " + arguments + " 2> err.txt > out.txt";
    return std::system(command.c_str());
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

RgbaImage ReadPng(const fs::path& path) {
    const std::string bytes = ReadText(path);
    RgbaImage image;
    std::string error;
    EXPECT_TRUE(DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, error))
        << error;
    return image;
}

double Figure(const std::string& json, const std::string& key) {
    const size_t at = json.find("\"" + key + "\": ");
    EXPECT_NE(at, std::string::npos) << key << " in " << json;
    return at == std::string::npos ? -1 : std::stod(json.substr(at + key.size() + 4));
}

const char* const kCube = R"({"elements": [{"from": [0, 0, 0], "to": [16, 16, 16], "faces": {
    "down": {"texture": "#all", "cullface": "down"}, "up": {"texture": "#all", "cullface": "up"},
    "north": {"texture": "#all", "cullface": "north"}, "south": {"texture": "#all", "cullface": "south"},
    "west": {"texture": "#all", "cullface": "west"}, "east": {"texture": "#all", "cullface": "east"}}}]})";

// Cells of a w x h x 1 classic schematic, and the faces `bench` counts of them with the test's
// pack (no merging), none drawn with the fallback image.
struct FaceCount {
    const char* name;
    int width, height;
    std::function<uint8_t(int, int, int)> fill;
    double faces;
};

void ExpectFaces(const std::string& file, double faces, const std::string& packs = "--pack pack") {
    ASSERT_EQ(RunCli("bench " + file + " " + packs, "CUBISCOPE_MERGE_FACES=0"), 0) << ReadText("err.txt");
    const std::string json = ReadText("out.txt");
    EXPECT_EQ(Figure(json, "faces"), faces) << json;
    EXPECT_EQ(Figure(json, "fallbackFaces"), 0) << json;
}

void ExpectFaceCounts(const std::vector<FaceCount>& cases) {
    for (const FaceCount& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFaces(WriteSchematic("blocks.schematic", c.width, c.height, 1, c.fill), c.faces);
    }
}

// A post in the middle of the block, every face without a cull side.
const char* const kPost =
    R"({"textures": {"t": "block/a"}, "elements": [{"from": [6, 0, 6], "to": [10, 16, 10],
    "faces": {"down": {"texture": "#t"}, "up": {"texture": "#t"}, "north": {"texture": "#t"},
              "south": {"texture": "#t"}, "west": {"texture": "#t"}, "east": {"texture": "#t"}}}]})";

class PackLooks : public testing::Test {
protected:
    void SetUp() override {
        // No game of the player's: the tests' packs alone.
        fs::create_directories(dir.File("appdata"));
        setenv("appdata", dir.File("appdata").c_str(), 1);
        previous = fs::current_path();
        fs::current_path(dir.Path());
    }
    void TearDown() override { fs::current_path(previous); }

    TempDir dir;
    fs::path previous;
};

// Stone from the pack's model and texture; without the pack, the bundled look, as before.
TEST_F(PackLooks, ABlockThePackCoversIsDrawnFromItsModel) {
    WritePack("pack", {{"blockstates/stone.json", R"({"variants": {"": {"model": "block/stone"}}})"},
                       {"models/block/cube_all.json", kCube},
                       {"models/block/stone.json",
                        R"({"parent": "block/cube_all", "textures": {"all": "block/stone"}})"},
                       {"textures/block/stone.png", Png(16, {255, 0, 255, 255})}});
    const std::string file = WriteSchematic("floor.schematic", 6, 1, 6, [](int, int, int) { return 1; });
    ASSERT_EQ(RunCli("render " + file + " -o with.png --size 64x48 --pack pack"), 0) << ReadText("err.txt");
    ASSERT_EQ(RunCli("render " + file + " -o without.png --size 64x48 --no-game"), 0) << ReadText("err.txt");
    const RgbaImage with = ReadPng("with.png"), without = ReadPng("without.png");
    const uint8_t* p = &with.pixels[(24 * 64 + 32) * 4];
    EXPECT_GT(p[0], 150);
    EXPECT_LT(p[1], 40);
    EXPECT_GT(p[2], 150) << "the pack's magenta on top of the floor";
    const uint8_t* q = &without.pixels[(24 * 64 + 32) * 4];
    EXPECT_FALSE(q[0] > 150 && q[1] < 40 && q[2] > 150) << "the bundled stone without the pack";
}

// A block alone draws exactly its models' faces, none of them with the fallback image; two side
// by side hide the faces a neighbour covers whole, and only those.
TEST_F(PackLooks, ABlockDrawsItsModelsFacesAndHidesWhatANeighbourCovers) {
    WritePack("pack",
              {{"blockstates/stone.json", R"({"variants": {"": {"model": "block/cube_all"}}})"},
               {"blockstates/cobblestone.json", R"({"variants": {"": {"model": "block/post"}}})"},
               {"models/block/cube_all.json", R"({"parent": "block/cube", "textures": {"all": "block/a"}})"},
               {"models/block/cube.json", kCube},
               {"models/block/post.json", R"({"textures": {"t": "block/a"}, "elements": [
                           {"from": [0, 0, 0], "to": [16, 8, 16], "faces": {
                               "down": {"texture": "#t", "cullface": "down"}, "up": {"texture": "#t"},
                               "north": {"texture": "#t", "cullface": "north"}, "south": {"texture": "#t", "cullface": "south"},
                               "west": {"texture": "#t", "cullface": "west"}, "east": {"texture": "#t", "cullface": "east"}}},
                           {"from": [6, 8, 6], "to": [10, 16, 10], "faces": {
                               "up": {"texture": "#t", "cullface": "up"}, "north": {"texture": "#t"},
                               "south": {"texture": "#t"}, "west": {"texture": "#t"}, "east": {"texture": "#t"}}}]})"},
               {"textures/block/a.png", Png(16, {200, 200, 200, 255})}});
    ExpectFaceCounts({
        {"a cube alone", 1, 1, [](int, int, int) { return 1; }, 6},
        {"the post alone", 1, 1, [](int, int, int) { return 4; }, 11},
        {"two cubes", 2, 1, [](int, int, int) { return 1; }, 10},
        // The post's half-high side does not cover the cube's east side; the cube covers the post's
        // west side whole.
        {"a cube and a post", 2, 1, [](int x, int, int) { return x == 0 ? 1 : 4; }, 6 + 10},
    });
}

// Broken files of a pack: each said once on standard error, their blocks drawn by the bundled
// looks, the rest by the pack.
TEST_F(PackLooks, BrokenPackFilesFallBackToTheNextSourceAndAreSaidOnce) {
    WritePack(
        "pack",
        {{"blockstates/stone.json", R"({"variants": {"": {"model": "block/orphan"}}})"},
         {"models/block/orphan.json", R"({"parent": "block/missing"})"},
         {"blockstates/dirt.json", R"({"variants": {"": {"model": "block/dirt"}}})"},
         {"models/block/dirt.json", R"({"parent": "block/cube_all", "textures": {"all": "block/nowhere"}})"},
         {"models/block/cube_all.json", kCube},
         {"blockstates/cobblestone.json", R"({"variants": {"": )"},
         {"blockstates/bricks.json", R"({"variants": {"": {"model": "block/bricks"}}})"},
         {"models/block/bricks.json", R"({"parent": "block/cube_all", "textures": {"all": "block/a"}})"},
         {"textures/block/a.png", Png(16, {90, 90, 90, 255})}});
    // Stone, dirt, cobblestone and bricks (ids 1, 3, 4, 45), two of each, apart.
    const uint8_t ids[] = {1, 3, 4, 45};
    const std::string file = WriteSchematic(
        "mixed.schematic", 8, 1, 1, [&](int x, int, int) { return x % 2 == 0 ? ids[x / 2] : uint8_t(0); });
    ASSERT_EQ(RunCli("bench " + file + " --pack pack", "CUBISCOPE_MERGE_FACES=0"), 0);
    const std::string json = ReadText("out.txt"), err = ReadText("err.txt");
    EXPECT_EQ(Figure(json, "fallbackFaces"), 0) << json;
    EXPECT_EQ(Figure(json, "faces"), 4 * 6) << json;
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("minecraft:block/missing"), 1u) << err;
    EXPECT_EQ(count("block/nowhere is in no pack"), 1u) << err;
    EXPECT_EQ(count("blockstates/cobblestone.json"), 1u) << err;
    EXPECT_EQ(count("bricks"), 0u) << err;
}

// The packs' textures take at most a quarter of the memory limit: one past it is left out (as a
// texture the packs lack, its faces with it) and said once, the others drawn.
TEST_F(PackLooks, TexturesPastTheMemoryLimitAreLeftOutAndSaid) {
    WritePack(
        "pack",
        {{"blockstates/stone.json", R"({"variants": {"": {"model": "block/stone"}}})"},
         {"blockstates/dirt.json", R"({"variants": {"": {"model": "block/dirt"}}})"},
         {"models/block/cube_all.json", kCube},
         {"models/block/stone.json", R"({"parent": "block/cube_all", "textures": {"all": "block/a"}})"},
         {"models/block/dirt.json", R"({"parent": "block/cube_all", "textures": {"all": "block/big"}})"},
         {"textures/block/a.png", Png(16, {90, 90, 90, 255})},
         {"textures/block/big.png", Png(1200, {90, 90, 90, 255})}});
    const std::string file = WriteSchematic("two.schematic", 3, 1, 1, [](int x, int, int) {
        return x == 0 ? uint8_t(1) : x == 2 ? uint8_t(3) : uint8_t(0);
    });
    ASSERT_EQ(RunCli("bench " + file + " --pack pack --memory-limit 16M", "CUBISCOPE_MERGE_FACES=0"), 0);
    const std::string err = ReadText("err.txt");
    EXPECT_NE(
        err.find("minecraft:block/big: the packs' textures take more than a quarter of the memory limit of "
                 "16 MB (--memory-limit)"),
        std::string::npos)
        << err;
    EXPECT_EQ(Figure(ReadText("out.txt"), "faces"), 6);  // the stone's
    ASSERT_EQ(RunCli("bench " + file + " --pack pack", "CUBISCOPE_MERGE_FACES=0"), 0);
    EXPECT_EQ(Figure(ReadText("out.txt"), "faces"), 12);
    EXPECT_EQ(ReadText("err.txt").find("memory limit"), std::string::npos) << ReadText("err.txt");
}

// Water has no model: its still texture draws a box 8/9 high (full under more water), no face
// against the same fluid; without the texture in the packs, the bundled water stays.
TEST_F(PackLooks, FluidsAreDrawnFromTheirTexturesWithTheirLevel) {
    WritePack("pack",
              {{"blockstates/stone.json", R"({"variants": {"": {"model": "block/stone"}}})"},
               {"models/block/cube_all.json", kCube},
               {"models/block/stone.json", R"({"parent": "block/cube_all", "textures": {"all": "block/a"}})"},
               {"textures/block/a.png", Png(16, {90, 90, 90, 255})},
               {"textures/block/water_still.png", Png(16, {200, 200, 255, 150})},
               {"textures/block/lava_still.png", Png(16, {255, 120, 0, 255})}});
    // Ids: 1 stone, 9 still water, 11 still lava.
    ExpectFaceCounts({
        {"a source alone", 1, 1, [](int, int, int) { return 9; }, 6},
        {"two sources side by side", 2, 1, [](int, int, int) { return 9; }, 10},
        {"water over water", 1, 2, [](int, int, int) { return 9; }, 10},
        {"stone over water: the water's low top still shows", 1, 2,
         [](int, int y, int) { return y == 0 ? 9 : 1; }, 12},
        {"lava beside water", 2, 1, [](int x, int, int) { return x == 0 ? 9 : 11; }, 12},
    });
}

// A state takes the defaults of what its file leaves out (the classic slab's row has no
// "waterlogged"), and what its neighbours decide (a classic fence keeps no joins).
TEST_F(PackLooks, StatesTakeTheirDefaultsAndWhatTheirNeighboursMakeOfThem) {
    const char* const kArm =
        R"({"textures": {"t": "block/a"}, "elements": [{"from": [10, 6, 7], "to": [16, 9, 9],
        "faces": {"down": {"texture": "#t"}, "up": {"texture": "#t"}, "north": {"texture": "#t"},
                  "south": {"texture": "#t"}}}]})";
    WritePack("pack",
              {{"blockstates/stone_slab.json", R"({"variants": {
                    "type=bottom,waterlogged=true": {"model": "block/arm"},
                    "type=bottom,waterlogged=false": {"model": "block/small"}}})"},
               {"blockstates/oak_fence.json", R"({"multipart": [{"apply": {"model": "block/small"}},
                    {"when": {"east": "true"}, "apply": {"model": "block/arm"}}]})"},
               {"models/block/cube_all.json", R"({"parent": "block/cube", "textures": {"all": "block/a"}})"},
               {"models/block/cube.json", kCube},
               {"models/block/small.json", kPost},
               {"models/block/arm.json", kArm},
               {"textures/block/a.png", Png(16, {200, 200, 200, 255})}});
    ExpectFaceCounts({
        {"a slab not waterlogged", 1, 1, [](int, int, int) { return 44; }, 6},
        {"a fence alone", 1, 1, [](int, int, int) { return 85; }, 6},
        {"two fences: the west one joins the east one", 2, 1, [](int, int, int) { return 85; }, 6 + 4 + 6},
        {"a fence beside stone joins it", 2, 1, [](int x, int, int) { return x == 0 ? 85 : 1; }, 6 + 4 + 6},
    });
}

// A file that stores a block's joins or corner is drawn as it stores them, whatever the
// neighbours; what it leaves out is worked out from them.
TEST_F(PackLooks, StoredJoinsAndCornersAreDrawnAsStored) {
    const char* const kArm =
        R"({"textures": {"t": "block/a"}, "elements": [{"from": [10, 6, 7], "to": [16, 9, 9],
        "faces": {"down": {"texture": "#t"}, "up": {"texture": "#t"}, "north": {"texture": "#t"},
                  "south": {"texture": "#t"}}}]})";
    WritePack("pack",
              {{"blockstates/oak_fence.json", R"({"multipart": [{"apply": {"model": "block/small"}},
                          {"when": {"east": "true"}, "apply": {"model": "block/arm"}}]})"},
               {"blockstates/glass_pane.json", R"({"multipart": [{"apply": {"model": "block/small"}},
                          {"when": {"east": "true"}, "apply": {"model": "block/arm"}}]})"},
               {"blockstates/cobblestone_wall.json", R"({"multipart": [{"apply": {"model": "block/small"}},
                          {"when": {"east": "low"}, "apply": {"model": "block/arm"}}]})"},
               {"blockstates/redstone_wire.json", R"({"multipart": [{"apply": {"model": "block/small"}},
                          {"when": {"east": "side"}, "apply": {"model": "block/arm"}}]})"},
               {"blockstates/oak_stairs.json", R"({"variants": {
                          "shape=straight": {"model": "block/small"},
                          "shape=outer_left": {"model": "block/arm"},
                          "shape=inner_left": {"model": "block/arm"},
                          "shape=outer_right": {"model": "block/arm"},
                          "shape=inner_right": {"model": "block/arm"}}})"},
               {"models/block/small.json", kPost},
               {"models/block/arm.json", kArm},
               {"textures/block/a.png", Png(16, {200, 200, 200, 255})}});
    const struct {
        const char* name;
        std::vector<std::string> states;
        double faces;
    } cases[] = {
        {"a fence alone that joins the build beyond the file", {"minecraft:oak_fence[east=true]"}, 6 + 4},
        {"two fences stored apart",
         {"minecraft:oak_fence[east=false,west=false]", "minecraft:oak_fence[east=false,west=false]"},
         6 + 6},
        {"two fences that leave their joins out", {"minecraft:oak_fence", "minecraft:oak_fence"}, 6 + 4 + 6},
        {"stairs stored with their corner",
         {"minecraft:oak_stairs[facing=east,half=bottom,shape=outer_left]"},
         4},
        {"a pane alone stored joined", {"minecraft:glass_pane[east=true]"}, 6 + 4},
        {"a wall alone stored joined", {"minecraft:cobblestone_wall[east=low]"}, 6 + 4},
        {"wire alone stored running east", {"minecraft:redstone_wire[east=side]"}, 6 + 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFaces(WriteSponge("stored.schem", c.states), c.faces);
    }
}

// A block the table does not know: drawn by a pack that has it, with no word of it; drawn as the
// placeholder where nothing has it, its faces counted as such and its name said.
TEST_F(PackLooks, AnUnknownBlockIsSaidAndCountedOnlyWhereNothingDrawsIt) {
    WritePack("pack", {{"textures/block/a.png", Png(16, {200, 200, 200, 255})}});
    fs::create_directories("pack/assets/mymod/blockstates");
    fs::create_directories("pack/assets/mymod/models/block");
    std::ofstream("pack/assets/mymod/blockstates/thing.json")
        << R"({"variants": {"": {"model": "mymod:block/thing"}}})";
    std::ofstream("pack/assets/mymod/models/block/thing.json") << kPost;
    const std::string file = WriteSponge("mod.schem", {"mymod:thing", "mymod:thing"});
    const struct {
        const char* name;
        std::string packs;
        double fallbackFaces;
        bool said;
    } cases[] = {
        {"a pack draws it", "--pack pack", 0, false},
        {"nothing draws it", "--no-game", 12, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RunCli("bench " + file + " " + c.packs, "CUBISCOPE_MERGE_FACES=0"), 0)
            << ReadText("err.txt");
        const std::string json = ReadText("out.txt");
        EXPECT_EQ(Figure(json, "fallbackFaces"), c.fallbackFaces) << json;
        EXPECT_EQ(Figure(json, "faces"), 12) << json;
        EXPECT_EQ(ReadText("err.txt").find(
                      "mod.schem: unknown block \"mymod:thing\" in 2 cells, drawn as a plain cube") !=
                      std::string::npos,
                  c.said)
            << ReadText("err.txt");
    }
}

// A block the packs name as another release does: a file's chain drawn by a pack of the release
// that calls it iron_chain, and a newer file's short grass by a pack that still calls it grass.
TEST_F(PackLooks, ABlockRenamedBetweenReleasesIsDrawnUnderTheNameThePackGivesIt) {
    const char* const kTwoFaces =
        R"({"textures": {"t": "block/a"}, "elements": [{"from": [0, 0, 8], "to": [16, 16, 8],
        "faces": {"north": {"texture": "#t"}, "south": {"texture": "#t"}}}]})";
    WritePack("pack", {{"blockstates/iron_chain.json", R"({"variants": {"": {"model": "block/post"}}})"},
                       {"blockstates/grass.json", R"({"variants": {"": {"model": "block/two"}}})"},
                       {"models/block/post.json", kPost},
                       {"models/block/two.json", kTwoFaces},
                       {"textures/block/a.png", Png(16, {200, 200, 200, 255})}});
    ExpectFaces(WriteSponge("chain.schem", {"minecraft:chain[axis=y]"}), 6, "--pack pack --no-game");
    ExpectFaces(WriteSponge("grass.schem", {"minecraft:short_grass"}), 2, "--pack pack --no-game");
}

// A mod's block takes the variant of its stored properties (a shaft on its axis).
TEST_F(PackLooks, AModsBlockIsDrawnInTheVariantOfItsStoredState) {
    const char* const kTwoFaces =
        R"({"textures": {"t": "block/a"}, "elements": [{"from": [0, 0, 8], "to": [16, 16, 8],
        "faces": {"north": {"texture": "#t"}, "south": {"texture": "#t"}}}]})";
    WritePack("pack", {{"textures/block/a.png", Png(16, {200, 200, 200, 255})}});
    fs::create_directories("pack/assets/mymod/blockstates");
    fs::create_directories("pack/assets/mymod/models/block");
    std::ofstream("pack/assets/mymod/blockstates/shaft.json")
        << R"({"variants": {"axis=x": {"model": "mymod:block/post"}, "axis=y": {"model": "mymod:block/two"}}})";
    std::ofstream("pack/assets/mymod/models/block/post.json") << kPost;
    std::ofstream("pack/assets/mymod/models/block/two.json") << kTwoFaces;
    ExpectFaces(WriteSponge("x.schem", {"mymod:shaft[axis=x]"}), 6, "--pack pack --no-game");
    ExpectFaces(WriteSponge("y.schem", {"mymod:shaft[axis=y]"}), 2, "--pack pack --no-game");
    // Side by side, each in its own (their classic view is one and the same).
    ExpectFaces(WriteSponge("xy.schem", {"mymod:shaft[axis=x]", "mymod:shaft[axis=y]"}), 6 + 2,
                "--pack pack --no-game");
    ExpectFaces(WriteSponge("yx.schem", {"mymod:shaft[axis=y]", "mymod:shaft[axis=x]"}), 2 + 6,
                "--pack pack --no-game");
}

// A waterlogged block holds a source's water, but for the sides the block covers and those
// against more water; the same block dry has its model alone.
TEST_F(PackLooks, AWaterloggedBlockHoldsWater) {
    WritePack("pack",
              {{"blockstates/stone_slab.json", R"({"variants": {"type=bottom": {"model": "block/slab"}}})"},
               {"models/block/slab.json", R"({"textures": {"t": "block/a"}, "elements": [{"from": [0, 0, 0],
                   "to": [16, 8, 16], "faces": {"down": {"texture": "#t", "cullface": "down"}, "up": {"texture": "#t"},
                   "north": {"texture": "#t", "cullface": "north"}, "south": {"texture": "#t", "cullface": "south"},
                   "west": {"texture": "#t", "cullface": "west"}, "east": {"texture": "#t", "cullface": "east"}}}]})"},
               {"textures/block/a.png", Png(16, {200, 200, 200, 255})},
               {"textures/block/water_still.png", Png(16, {200, 200, 255, 150})}});
    const std::string wet = "minecraft:stone_slab[type=bottom,waterlogged=true]";
    const std::string dry = "minecraft:stone_slab[type=bottom,waterlogged=false]";
    const std::string water = "minecraft:water[level=0]";
    struct Case {
        const char* name;
        std::vector<std::string> states;
        double faces;
    };
    const Case cases[] = {
        {"a dry slab", {dry}, 6},
        {"a waterlogged slab: its water has no bottom, the slab covers it", {wet}, 6 + 5},
        {"beside water: no water face between them", {wet, water}, 6 + 4 + 5},
        {"two waterlogged slabs", {wet, wet}, 2 * 6 + 2 * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFaces(WriteSponge("wet.schem", c.states), c.faces);
    }
}

// Block state files stack state by state: the top pack draws the states it covers, the pack below
// the rest; models come from the top-most pack that has the file.
TEST_F(PackLooks, BlockStatesStackStateByStateAndModelsFileByFile) {
    const char* const kPlate =
        R"({"textures": {"t": "block/a"}, "elements": [{"from": [0, 0, 0], "to": [16, 1, 16],
        "faces": {"down": {"texture": "#t"}, "up": {"texture": "#t"}}}]})";
    WritePack("top",
              {{"blockstates/stone_slab.json", R"({"variants": {"type=top": {"model": "block/plate"}}})"},
               {"models/block/post.json", kPlate}});
    WritePack("bottom", {{"blockstates/stone_slab.json", R"({"variants": {"": {"model": "block/post"}}})"},
                         {"models/block/post.json", kPost},
                         {"models/block/plate.json", kPlate},
                         {"textures/block/a.png", Png(16, {200, 200, 200, 255})}});
    const struct {
        const char* state;
        double faces;
    } cases[] = {
        {"minecraft:stone_slab[type=top]", 2},     // the top pack's state
        {"minecraft:stone_slab[type=bottom]", 2},  // the bottom pack's state, the top pack's model file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        ExpectFaces(WriteSponge("slab.schem", {c.state}), c.faces, "--pack top --pack bottom");
    }
    ExpectFaces(WriteSponge("slab.schem", {"minecraft:stone_slab[type=bottom]"}), 6, "--pack bottom");
}

}  // namespace

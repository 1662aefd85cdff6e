// Textures and tints read from today's packs, written by the test.
#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <fstream>

#include <zlib.h>

#include "GLTestSupport.h"
#include "WorldTestSupport.h"
#include "looks/PackStack.h"
#include "resources/PackTextures.h"
#include "resources/Tints.h"

namespace {

namespace fs = std::filesystem;

// A test writes its files first with Put and PutPng, then calls Stack() to open the folder as a
// pack. The files go in a temporary folder belonging to the test object, so no test sees another's
// textures.
class PackTextures : public testing::Test {
protected:
    // Writes `bytes` at `name` under the pack folder's assets/minecraft/.
    void Put(const std::string& name, const std::string& bytes) {
        const fs::path path = fs::path(dir.File("pack")) / "assets/minecraft" / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // `pixels` holds four bytes per texel, red first and alpha fourth, row by row from the top;
    // the tests index into it on that basis.
    void PutPng(const std::string& name, int width, int height, const std::vector<uint8_t>& pixels) {
        const std::vector<uint8_t> png = EncodePng(width, height, PNG_FORMAT_RGBA, pixels);
        Put(name, std::string(png.begin(), png.end()));
    }
    // The reference points into the `stack` member. A second call replaces that object, so a
    // reference kept from an earlier call must not be used afterwards.
    PackStack& Stack() {
        std::string error;
        auto source = AssetSource::Open(dir.File("pack"), error);
        EXPECT_NE(source, nullptr) << error;
        stack = std::make_unique<PackStack>();
        stack->AddBelow(std::move(source));
        return *stack;
    }

    TempDir dir;
    std::unique_ptr<PackStack> stack;
};

// Rows of `height` texels, each a colour of its own: frame k of a strip is colour k.
std::vector<uint8_t> Strip(int width, int frames, int frameHeight) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < frames * frameHeight; ++y) {
        for (int x = 0; x < width; ++x) {
            // The integer division gives the frame a row belongs to. With 16-row frames, rows 0 to
            // 15 get red 0, rows 16 to 31 get 40 and rows 32 to 47 get 80. From the eighth frame
            // on the product passes 255 and wraps.
            pixels.insert(pixels.end(), {static_cast<uint8_t>(40 * (y / frameHeight)), 0, 0, 255});
        }
    }
    return pixels;
}

TEST_F(PackTextures, AnAnimationStripIsDrawnByItsFirstFrameAndAnyTileSizeReads) {
    PutPng("textures/block/lamp.png", 16, 48, Strip(16, 3, 16));
    // No frame height is given here, so the frame is expected to be a square as wide as the image:
    // 16 x 16 out of 16 x 48.
    Put("textures/block/lamp.png.mcmeta", R"({"animation": {"frametime": 4}})");
    PutPng("textures/block/wide.png", 32, 24, Strip(32, 3, 8));
    // The stated height wins over the square rule: the frame is 32 x 8, a third of the 24 rows.
    Put("textures/block/wide.png.mcmeta", R"({"animation": {"height": 8}})");
    PutPng("textures/block/still.png", 16, 48, Strip(16, 3, 16));  // no .mcmeta: the whole image
    PutPng("textures/block/big.png", 64, 64, SolidPixels(64, 64, {0, 90, 0, 255}));
    const struct {
        const char* location;
        int width, height;
        // Tells a cut image from a whole one: the first frame is red 0 down to its last row, while
        // an uncut three-frame strip ends in red 80.
        uint8_t lastRowRed;
    } cases[] = {
        {"block/lamp", 16, 16, 0},
        {"minecraft:block/wide", 32, 8, 0},
        {"block/still", 16, 48, 80},
        {"block/big", 64, 64, 0},
    };
    PackStack& packs = Stack();
    for (const auto& c : cases) {
        RgbaImage image;
        std::string error;
        // An assertion that stops the test, because the pixel lookup below would index an empty or
        // stale image after a failed read.
        ASSERT_TRUE(ReadPackTexture(packs, c.location, image, error)) << c.location << ": " << error;
        EXPECT_EQ(image.width, c.width) << c.location;
        EXPECT_EQ(image.height, c.height) << c.location;
        // Index of the red byte of the leftmost texel in the last row. For block/still that is 47
        // * 16 * 4 = 3008, which lies in the third frame.
        EXPECT_EQ(image.pixels[(static_cast<size_t>(c.height - 1) * c.width) * 4], c.lastRowRed)
            << c.location;
    }
}

// A PNG whose header claims `width` x `height` pixels, with next to no pixel data after it.
std::string PngHeaderOnly(uint32_t width, uint32_t height) {
    // Builds one PNG chunk: big-endian length, type, data, big-endian checksum. The length counts
    // the data alone.
    auto chunk = [](const std::string& type, const std::string& data) {
        std::string out;
        for (uint32_t v : {static_cast<uint32_t>(data.size())}) {
            out += {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        }
        const std::string body = type + data;
        out += body;
        // The checksum covers type and data but not the length. It has to be right, or a decoder
        // could reject the header for its checksum before looking at the size it claims.
        const uint32_t crc =
            crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        out += {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
        return out;
    };
    std::string header;
    for (uint32_t v : {width, height}) {
        header += {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    }
    header += {8, 6, 0, 0, 0};  // 8-bit RGBA
    // The byte strings are given explicit lengths because the image data contains zero bytes, at
    // which a plain C string would end.
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", "");
}

TEST_F(PackTextures, MissingOrDamagedImagesAreErrorsAndAlphaDecidesHowFacesShow) {
    // Starts like a PNG and then turns to text, so the file is found but cannot be decoded; the
    // error must name it.
    Put("textures/block/broken.png", "\x89PNG not really");
    // At four bytes a pixel this claims 40,000,000,000 bytes. The reader must refuse it by the
    // claimed size instead of trying to allocate it.
    Put("textures/block/vast.png", PngHeaderOnly(100000, 100000));
    std::vector<uint8_t> holes = SolidPixels(4, 4, {10, 10, 10, 255});
    // Byte 3 is the alpha of the first texel. One fully transparent texel among opaque ones is
    // enough for CutOut.
    holes[3] = 0;
    std::vector<uint8_t> tinted = SolidPixels(4, 4, {10, 10, 10, 255});
    // Byte 7 is the alpha of the second texel. A single partly transparent value makes the whole
    // image SeeThrough.
    tinted[7] = 128;
    PutPng("textures/block/holes.png", 4, 4, holes);
    PutPng("textures/block/tinted.png", 4, 4, tinted);
    PutPng("textures/block/solid.png", 4, 4, SolidPixels(4, 4, {10, 10, 10, 255}));
    PackStack& packs = Stack();
    RgbaImage image;
    std::string error;
    EXPECT_FALSE(ReadPackTexture(packs, "block/nowhere", image, error));
    EXPECT_NE(error.find("in no pack"), std::string::npos) << error;
    EXPECT_FALSE(ReadPackTexture(packs, "block/broken", image, error));
    EXPECT_NE(error.find("textures/block/broken.png"), std::string::npos) << error;
    EXPECT_FALSE(ReadPackTexture(packs, "block/vast", image, error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    const struct {
        const char* location;
        TextureAlpha alpha;
    } cases[] = {{"block/solid", TextureAlpha::Opaque},
                 {"block/holes", TextureAlpha::CutOut},
                 {"block/tinted", TextureAlpha::SeeThrough}};
    for (const auto& c : cases) {
        ASSERT_TRUE(ReadPackTexture(packs, c.location, image, error)) << error;
        EXPECT_EQ(AlphaOf(image), c.alpha) << c.location;
    }
}

TEST_F(PackTextures, TintsFollowTheColormapsAndTheGamesFixedRules) {
    // Plains read the colormaps at (50, 173): (1 - 0.8) * 255 falls just short of 51 in floating
    // point, in the game as here.
    std::vector<uint8_t> grass = SolidPixels(256, 256, {1, 2, 3, 255});
    // Filled differently from the grass map, so reading the wrong map gives a wrong colour.
    std::vector<uint8_t> foliage = SolidPixels(256, 256, {4, 5, 6, 255});
    // Byte offset of column 50, row 173: (173 * 256 + 50) * 4 = 177352. Only this texel gets the
    // expected colour, so a lookup one column off returns the fill colour and fails.
    const size_t plains = (173u * 256 + 50) * 4;
    grass[plains] = 90, grass[plains + 1] = 180, grass[plains + 2] = 60;
    foliage[plains] = 70, foliage[plains + 1] = 160, foliage[plains + 2] = 40;
    PutPng("textures/colormap/grass.png", 256, 256, grass);
    PutPng("textures/colormap/foliage.png", 256, 256, foliage);
    const Tints tints(Stack());
    using RGB = std::array<uint8_t, 3>;
    // Grass and oak leaves must return the marked texels. The other tinted blocks expect colours
    // found in neither map, some of them depending on a state property, and stone expects white,
    // which leaves a texture unchanged.
    const struct {
        const char* name;
        StateProperties state;
        RGB tint;
    } cases[] = {
        {"minecraft:grass_block", {}, {90, 180, 60}},
        {"minecraft:tall_grass", {{"half", "upper"}}, {90, 180, 60}},
        {"minecraft:oak_leaves", {}, {70, 160, 40}},
        {"minecraft:spruce_leaves", {}, {0x61, 0x99, 0x61}},
        {"minecraft:birch_leaves", {}, {0x80, 0xA7, 0x55}},
        {"minecraft:lily_pad", {}, {0x20, 0x80, 0x30}},
        {"minecraft:water", {{"level", "0"}}, {0x3F, 0x76, 0xE4}},
        {"minecraft:redstone_wire", {{"power", "0"}}, {77, 0, 0}},
        {"minecraft:redstone_wire", {{"power", "15"}}, {255, 51, 0}},
        {"minecraft:pumpkin_stem", {{"age", "7"}}, {224, 199, 28}},
        {"minecraft:stone", {}, {255, 255, 255}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tints.Of(c.name, c.state), c.tint) << c.name;
    }
    // Without colormaps the game's plains colours stand in.
    const Tints plain(PackStack{});
    // The parentheses keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(plain.Of("minecraft:grass_block", {}), (RGB{0x91, 0xBD, 0x59}));
}

}  // namespace

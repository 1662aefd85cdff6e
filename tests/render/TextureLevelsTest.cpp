#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "GLTestSupport.h"
#include "render/GLTexture.h"
#include "render/TextureLevels.h"

namespace {

constexpr Rgba kPane{170, 195, 204, 255}, kLeaf{60, 140, 40, 255}, kStone{120, 120, 120, 255},
    kClearBlack{0, 0, 0, 0}, kRed{255, 0, 0, 255};

RgbaImage Image(int width, int height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * height * 4, 0);
    return image;
}

void Put(RgbaImage& image, int x, int y, Rgba c) {
    uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
}

Rgba At(const RgbaImage& image, int x, int y) {
    const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// A 16 x 16 glass picture at (x0, y0) of `image`: a frame one texel wide, clear inside (as our own
// glass and the game's are drawn), the clear texels black.
void PutGlass(RgbaImage& image, int x0, int y0) {
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool frame = x == 0 || y == 0 || x == 15 || y == 15;
            Put(image, x0 + x, y0 + y, frame ? kPane : kClearBlack);
        }
    }
}

// Leaves: about a fifth of the texels are holes, scattered.
RgbaImage Leaves() {
    RgbaImage image = Image(16, 16);
    uint32_t state = 12345;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            state = state * 1103515245u + 12345u;
            Put(image, x, y, (state >> 16) % 5 == 0 ? kClearBlack : kLeaf);
        }
    }
    return image;
}

// The share of texels (of the area x0..x1, y0..y1 of a level) that pass the alpha test.
double Coverage(const RgbaImage& image, int x0, int y0, int x1, int y1) {
    int passing = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            passing += PassesAlphaTest(At(image, x, y).a);
        }
    }
    return double(passing) / ((x1 - x0) * (y1 - y0));
}

double Coverage(const RgbaImage& image) {
    return Coverage(image, 0, 0, image.width, image.height);
}

TEST(TextureLevels, CutOutsKeepTheirCoverageAtEveryLevel) {
    const RgbaImage leaves = Leaves();
    const double full = Coverage(leaves);
    ASSERT_GT(full, 0.7);
    ASSERT_LT(full, 0.9);
    const std::vector<RgbaImage> levels = SmallerTextureLevels(leaves);
    ASSERT_EQ(levels.size(), 3u);
    for (size_t i = 0; i < levels.size(); ++i) {
        SCOPED_TRACE("level " + std::to_string(i + 1));
        // As near as the level's texels allow: within one texel's share.
        const double texel = 1.0 / (levels[i].width * levels[i].height);
        EXPECT_NEAR(Coverage(levels[i]), full, texel + 1e-9);
        // What passes shows the leaves' colour, not the clear texels' black.
        for (int y = 0; y < levels[i].height; ++y) {
            for (int x = 0; x < levels[i].width; ++x) {
                if (PassesAlphaTest(At(levels[i], x, y).a)) {
                    EXPECT_EQ(At(levels[i], x, y).g, kLeaf.g) << x << ", " << y;
                }
            }
        }
    }

    // A thin frame stays thin: averaged alone, every texel of the smaller levels would pass.
    RgbaImage glass = Image(16, 16);
    PutGlass(glass, 0, 0);
    const double frame = Coverage(glass);
    for (const RgbaImage& level : SmallerTextureLevels(glass)) {
        EXPECT_LE(Coverage(level), frame + 1.0 / (level.width * level.height)) << level.width;
    }
}

// An atlas: each 16 x 16 tile is made on its own, so a glass tile beside a stone one stays clear
// and the stone stays whole; a see-through tile is averaged, its colour weighted by alpha.
TEST(TextureLevels, EachTileOfAnAtlasIsMadeOnItsOwn) {
    RgbaImage atlas = Image(48, 16);
    PutGlass(atlas, 0, 0);
    for (int y = 0; y < 16; ++y) {
        for (int x = 16; x < 32; ++x) {
            Put(atlas, x, y, kStone);
        }
        for (int x = 32; x < 48; ++x) {
            // Water-like: half see-through red beside clear black.
            Put(atlas, x, y, x % 2 == 0 ? Rgba{255, 0, 0, 128} : kClearBlack);
        }
    }
    const std::vector<RgbaImage> levels = SmallerTextureLevels(atlas);
    ASSERT_EQ(levels.size(), 3u);
    for (const RgbaImage& level : levels) {
        SCOPED_TRACE(level.width);
        const int tile = level.width / 3;
        EXPECT_LE(Coverage(level, 0, 0, tile, level.height), 0.25);
        EXPECT_EQ(Coverage(level, tile, 0, 2 * tile, level.height), 1.0);
        EXPECT_EQ(At(level, tile, 0), kStone);
        const Rgba water = At(level, 2 * tile, 0);
        EXPECT_EQ(water, (Rgba{255, 0, 0, 64})) << "averaged alpha, the colour of what is not clear";
    }
}

TEST(TextureLevels, SizesHalveToOneTexelAndBadImagesGetNone) {
    struct Case {
        int width, height;
        std::vector<std::pair<int, int>> sizes;
    };
    const Case cases[] = {
        {16, 16, {{8, 8}, {4, 4}, {2, 2}}},
        {24, 8, {{12, 4}, {6, 2}, {3, 1}}},
        {16, 2, {{8, 1}, {4, 1}, {2, 1}}},
        {4, 4, {{2, 2}, {1, 1}}},
        {1, 1, {}},
    };
    for (const Case& c : cases) {
        RgbaImage image = Image(c.width, c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                Put(image, x, y, kStone);
            }
        }
        const std::vector<RgbaImage> levels = SmallerTextureLevels(image);
        ASSERT_EQ(levels.size(), c.sizes.size()) << c.width << " x " << c.height;
        for (size_t i = 0; i < levels.size(); ++i) {
            EXPECT_EQ(levels[i].width, c.sizes[i].first);
            EXPECT_EQ(levels[i].height, c.sizes[i].second);
            EXPECT_EQ(levels[i].pixels.size(), size_t(levels[i].width) * levels[i].height * 4);
            EXPECT_EQ(At(levels[i], levels[i].width - 1, levels[i].height - 1), kStone);
        }
    }
    RgbaImage shortOfPixels = Image(16, 16);
    shortOfPixels.pixels.resize(100);
    EXPECT_TRUE(SmallerTextureLevels(shortOfPixels).empty());
    EXPECT_TRUE(SmallerTextureLevels(RgbaImage{}).empty());
}

// On screen: one block's picture drawn large (close up) and as a wall of small blocks (from
// afar, where the smaller levels are sampled), through a real chunk mesh and the alpha test.
class FarCutOuts : public testing::TestWithParam<int> {
protected:
    void SetUp() override { SharedGL(); }

    // A wall of `blocks` x `blocks` faces filling the 64 x 64 frame, the red backdrop behind it;
    // the share of the frame in which the backdrop shows.
    static double BackdropShare(GLTexture& texture, int blocks) {
        BeginPixelFrame();
        const float size = 64.0f / static_cast<float>(blocks);
        for (int y = 0; y < blocks; ++y) {
            for (int x = 0; x < blocks; ++x) {
                DrawTexturedQuad(&texture, x * size, y * size, (x + 1) * size, (y + 1) * size);
            }
        }
        // At the wall's depth: it shows only where the wall drew nothing.
        GLTexture red;
        red.LoadFromPixels(SolidPixels(1, 1, kRed).data(), 1, 1);
        DrawTexturedQuad(&red, 0, 0, 64, 64);
        red.Delete();
        const std::vector<uint8_t> pixels = SharedGL().ReadPixels();
        int backdrop = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                backdrop += PixelAt(pixels, 64, x, y) == Lit(kRed);
            }
        }
        return backdrop / (64.0 * 64.0);
    }
};

TEST_P(FarCutOuts, GlassStaysClearAndLeavesKeepTheirCoverage) {
    const int blocks = GetParam();  // 16, 8 or 4 pixels a block: levels 0, 1 and 2
    SCOPED_TRACE(std::to_string(64 / blocks) + " pixels a block");
    RgbaImage glassImage = Image(16, 16);
    PutGlass(glassImage, 0, 0);
    GLTexture glass;
    glass.LoadFromPixels(glassImage.pixels.data(), 16, 16);
    const double closeUpGlass = BackdropShare(glass, 1);
    ASSERT_GT(closeUpGlass, 0.7);
    EXPECT_GE(BackdropShare(glass, blocks), 0.7) << "what is behind the glass shows";
    glass.Delete();

    const RgbaImage leavesImage = Leaves();
    GLTexture leaves;
    leaves.LoadFromPixels(leavesImage.pixels.data(), 16, 16);
    const double closeUp = 1 - BackdropShare(leaves, 1);
    EXPECT_NEAR(1 - BackdropShare(leaves, blocks), closeUp, 0.03) << "the leaves' covered share";
    leaves.Delete();
}

INSTANTIATE_TEST_SUITE_P(Distances, FarCutOuts, testing::Values(4, 8, 16));

}  // namespace

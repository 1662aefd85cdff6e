#include <gtest/gtest.h>

#include <set>

#include "ResourceFixture.h"
#include "geometry/Face.h"
#include "render/GLTexture.h"
#include "render/GLThread.h"
#include "render/TextureArrays.h"
#include "resources/TexturePackSource.h"

namespace {

const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kYellow{255, 255, 0, 255},
    kWhite{255, 255, 255, 255}, kMagenta{255, 0, 255, 255};

// Left half one colour, right half the other.
std::vector<uint8_t> HalvesPng(int w, int h, Rgba left, Rgba right) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgba c = x < w / 2 ? left : right;
            pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
        }
    }
    return EncodePng(w, h, PNG_FORMAT_RGBA, pixels);
}

unsigned Id(ITexture* texture) {
    return dynamic_cast<GLTexture*>(texture)->GetID();
}

Rgba FirstTexel(ITexture* texture) {
    const auto texels = Texels(texture, Id(texture));
    return {texels[0], texels[1], texels[2], texels[3]};
}

class TexturePackTest : public ResourceTest {
protected:
    void WritePacks() {
        WriteZip(DefaultPackFile(), {{"terrain.png", SolidPng(32, 16, kRed)},
                                     {"gui/items.png", SolidPng(16, 16, kGreen)},
                                     {"odd.png", SolidPng(16, 16, kGreen)},
                                     {"dup.png", SolidPng(4, 4, kBlue)},
                                     {"dup.png", SolidPng(4, 4, kYellow)},
                                     {"Case.png", SolidPng(4, 4, kWhite)},
                                     {"bad.png", {'n', 'o', 'p', 'e'}}});
        pack = dir.File("packs/fine.zip");
        WriteZip(pack, {{"terrain.png", SolidPng(64, 32, kMagenta)},
                        {"gui/items.png", HalvesPng(8, 8, kBlue, kYellow)},
                        {"odd.png", HalvesPng(24, 24, kBlue, kYellow)},
                        {"only-pack.png", SolidPng(16, 16, kBlue)}});
        std::filesystem::create_directories("textures");
        WriteFile("textures/local.png", SolidPng(2, 2, kGreen));
    }
    std::string pack;
};

TEST_F(TexturePackTest, DefaultPathFollowsAppdata) {
    EXPECT_EQ(GetDefaultPackPath(), FixtureAppdata() + "/.minecraft/bin/minecraft.jar");
    EXPECT_EQ(GetTexturePackFolder(), FixtureAppdata() + "/.minecraft/texturepacks");
}

TEST_F(TexturePackTest, PrecedenceAndScale) {
    WritePacks();
    DebugCapture capture;
    ResourceHub& hub = MakeHub(pack);
    ITexture* unknown = hub.GetTexture("__unknown__");
    EXPECT_EQ(unknown, hub.UnknownTexture());

    ITexture* terrain = hub.GetTexture("terrain.png");  // the pack's image, twice as wide
    EXPECT_EQ(terrain->GetWidth(), 64);
    EXPECT_EQ(terrain->GetScale(), 2);
    EXPECT_EQ(FirstTexel(terrain), kMagenta);
    // Pixel (16, 0), 16 wide, in default pixels covers pixels 32 to 63 of the pack image.
    const Face face({}, {}, {}, {}, {}, terrain, {16, 0}, 16, 16);
    EXPECT_EQ(face.TexCoords[0][0], 0.5f);
    EXPECT_EQ(face.TexCoords[1][0], 1.0f);

    // Narrower in the pack (8 over 16), or not a whole multiple (24 over 16): resized to the next
    // multiple of the default's width by nearest texel, so default texels still address the same
    // part of the picture.
    const struct {
        const char* name;
        int width, scale;
    } resized[] = {{"gui/items.png", 16, 1}, {"odd.png", 32, 2}};
    for (const auto& r : resized) {
        ITexture* texture = hub.GetTexture(r.name);
        ASSERT_EQ(texture->GetWidth(), r.width) << r.name;
        EXPECT_EQ(texture->GetHeight(), r.width) << r.name;
        EXPECT_EQ(texture->GetScale(), r.scale) << r.name;
        const auto texels = Texels(texture, Id(texture));
        EXPECT_EQ(PixelAt(texels, r.width, r.width / 2 - 1, 0), kBlue) << r.name;  // left half
        EXPECT_EQ(PixelAt(texels, r.width, r.width / 2, r.width - 1), kYellow) << r.name;
        const Face face({}, {}, {}, {}, {}, texture, {8, 0}, 8, 16);  // the right half, in default texels
        EXPECT_EQ(face.TexCoords[0][0], 0.5f) << r.name;
        EXPECT_EQ(face.TexCoords[2][0], 1.0f) << r.name;
    }

    EXPECT_EQ(FirstTexel(hub.GetTexture("dup.png")), kYellow);  // the last entry of a name wins
    EXPECT_EQ(FirstTexel(hub.GetTexture("Case.png")), kWhite);
    const struct {
        const char* name;
    } fallbacks[] = {{"only-pack.png"}, {"case.png"}, {"nothing/at/all.png"}, {"bad.png"}};
    for (const auto& f : fallbacks) {
        ITexture* texture = hub.GetTexture(f.name);
        EXPECT_NE(texture, unknown) << f.name;
        EXPECT_EQ(texture->GetWidth(), 16) << f.name;
        EXPECT_EQ(texture->GetScale(), 1) << f.name;
        EXPECT_EQ(Id(texture), Id(unknown)) << f.name;         // shows the shared checkerboard
        EXPECT_EQ(hub.GetTexture(f.name), texture) << f.name;  // one object per name
    }
    EXPECT_NE(capture.All().find("bad.png"), std::string::npos) << capture.All();

    ITexture* local = hub.GetTexture("textures/local.png");  // not in the default pack: from disk
    EXPECT_EQ(local->GetWidth(), 2);
    EXPECT_EQ(FirstTexel(local), kGreen);
}

// A picture of 16 x 16 tiles, each of one colour of its own (`seed` shifts them), `tile` texels a side.
std::vector<uint8_t> TilesPng(int tile, int seed) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 16 * tile; ++y) {
        for (int x = 0; x < 16 * tile; ++x) {
            const int t = (y / tile) * 16 + x / tile;
            pixels.insert(pixels.end(), {static_cast<uint8_t>(t), static_cast<uint8_t>(seed),
                                         static_cast<uint8_t>(255 - t), 255});
        }
    }
    return EncodePng(16 * tile, 16 * tile, PNG_FORMAT_RGBA, pixels);
}

TEST_F(TexturePackTest, TheAtlasIsCutIntoItsTilesAndCutAgainInPlaceByAPackSwitch) {
    WriteZip(DefaultPackFile(), {{"terrain.png", TilesPng(16, 1)}, {"other.png", TilesPng(16, 1)}});
    pack = dir.File("packs/fine.zip");
    WriteZip(pack, {{"terrain.png", TilesPng(32, 2)}});
    ResourceHub& hub = MakeHub();
    ITexture* terrain = hub.GetTexture("terrain.png");
    EXPECT_EQ(hub.GetTexture("other.png")->Tiles(), nullptr);  // only the atlas is cut
    const TextureTiles* tiles = terrain->Tiles();
    ASSERT_NE(tiles, nullptr);
    ASSERT_EQ(tiles->columns, 16);
    ASSERT_EQ(tiles->rows, 16);
    ASSERT_EQ(tiles->tiles.size(), 256u);
    const std::vector<ITexture*> made = tiles->tiles;
    // Each tile's own image, `side` texels a side, of its colour everywhere.
    const auto expectTiles = [&](int side, int seed, int scale) {
        for (const int t : {0, 1, 17, 200, 255}) {
            ITexture* tile = tiles->tiles[static_cast<size_t>(t)];
            ASSERT_NE(tile, nullptr);
            EXPECT_EQ(tile->GetScale(), scale) << t;
            const auto image = TextureArrays::Image(tile->Layer());
            ASSERT_NE(image, nullptr) << t;
            ASSERT_EQ(image->width, side) << t;
            ASSERT_EQ(image->height, side) << t;
            const Rgba colour{static_cast<uint8_t>(t), static_cast<uint8_t>(seed),
                              static_cast<uint8_t>(255 - t), 255};
            EXPECT_EQ(PixelAt(image->pixels, side, 0, 0), colour) << t;
            EXPECT_EQ(PixelAt(image->pixels, side, side - 1, side - 1), colour) << t;
        }
    };
    expectTiles(16, 1, 1);
    // Tiles of one size share the array of the other 16-texel pictures; the atlas has one of its own.
    EXPECT_EQ(tiles->tiles[0]->Layer().array, tiles->tiles[255]->Layer().array);
    EXPECT_NE(tiles->tiles[0]->Layer().array, terrain->Layer().array);

    const unsigned moves = TextureArrays::Moves();
    LoadTexturePack(pack, *renderer);  // twice the texels: the same tiles, cut again
    ASSERT_EQ(terrain->Tiles(), tiles);
    EXPECT_EQ(tiles->tiles, made);
    expectTiles(32, 2, 2);
    EXPECT_GT(TextureArrays::Moves(), moves);  // the tiles moved to the array of their new size

    LoadTexturePack("", *renderer);
    ASSERT_EQ(terrain->Tiles(), tiles);
    expectTiles(16, 1, 1);
}

TEST_F(TexturePackTest, SwitchingPacksReloadsInPlace) {
    WritePacks();
    ResourceHub& hub = MakeHub(pack);
    ITexture* terrain = hub.GetTexture("terrain.png");
    ITexture* missing = hub.GetTexture("only-pack.png");
    ITexture* unknown = hub.UnknownTexture();
    const unsigned unknownId = Id(unknown);
    WriteFile("plain", SolidPng(2, 2, kRed));
    ITexture* plain = hub.GetTexture("plain");  // no "." in the name: never reloaded
    WriteFile("plain", SolidPng(2, 2, kBlue));
    WriteFile("textures/local.png", SolidPng(2, 2, kBlue));
    ITexture* local = hub.GetTexture("textures/local.png");

    LoadTexturePack("", *renderer);                     // back to the default pack alone
    EXPECT_EQ(hub.GetTexture("terrain.png"), terrain);  // the same objects
    EXPECT_EQ(terrain->GetWidth(), 32);
    EXPECT_EQ(terrain->GetScale(), 1);
    EXPECT_EQ(FirstTexel(terrain), kRed);
    EXPECT_EQ(FirstTexel(local), kBlue);  // reloaded from the changed file
    EXPECT_EQ(FirstTexel(plain), kRed);   // kept
    EXPECT_EQ(Id(missing), unknownId);
    EXPECT_TRUE(glIsTexture(unknownId));  // refilling a texture that showed it did not free it

    LoadTexturePack(pack, *renderer);
    EXPECT_EQ(terrain->GetScale(), 2);
    EXPECT_TRUE(glIsTexture(unknownId));
    renderer.reset();  // the hub goes with its renderer, and the shared image once with it
    EXPECT_FALSE(glIsTexture(unknownId));
}

// The viewer makes its hub before its GL context is current: images wait for the GL thread, and
// every texture showing the fallback must still share its one GL texture, released once.
TEST_F(TexturePackTest, TexturesMadeBeforeGLStartedShareTheFallbackAndNothingLeaks) {
    WritePacks();
    GLThread::Release();
    ResourceHub& hub = MakeHub(pack);
    ITexture* missing = hub.GetTexture("only-pack.png");
    ITexture* bad = hub.GetTexture("bad.png");
    ITexture* terrain = hub.GetTexture("terrain.png");
    GLThread::Claim(&SharedGL());
    ITexture* unknown = hub.UnknownTexture();
    std::set<unsigned> ids = {Id(unknown), Id(missing), Id(bad), Id(terrain)};
    EXPECT_EQ(Id(missing), Id(unknown));
    EXPECT_EQ(Id(bad), Id(unknown));
    EXPECT_EQ(FirstTexel(missing), FirstTexel(unknown));
    for (const std::string& selected : {std::string(), pack, std::string()}) {
        LoadTexturePack(selected, *renderer);
        for (ITexture* texture : {unknown, missing, bad, terrain}) {
            ids.insert(Id(texture));
        }
    }
    EXPECT_EQ(Id(missing), Id(unknown));
    renderer.reset();
    GLThread::RunDeferredDeletions();
    for (unsigned id : ids) {
        EXPECT_FALSE(glIsTexture(id)) << "texture " << id << " outlived its hub";
    }
}

TEST_F(TexturePackTest, NoGameFilesMeansQuietFallbacks) {
    DebugCapture capture;
    ResourceHub& hub = MakeHub(dir.File("packs/none.zip"));
    EXPECT_EQ(Id(hub.GetTexture("terrain.png")), Id(hub.UnknownTexture()));
    EXPECT_LE(capture.lines.size(), 2u);  // at most a line for each missing archive
}

TEST_F(TexturePackTest, TheFallbackImageIsTheCheckerboard) {
    ResourceHub& hub = MakeHub();
    ITexture* unknown = hub.UnknownTexture();
    ASSERT_EQ(unknown->GetWidth(), 16);
    ASSERT_EQ(unknown->GetScale(), 1);
    const auto texels = Texels(unknown, Id(unknown));
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
            const uint8_t grey = (row < 8) == (column < 8) ? 0x33 : 0x11;
            EXPECT_EQ(PixelAt(texels, 16, column, row), (Rgba{grey, grey, grey, 0xAA}))
                << row << "," << column;
        }
    }
}

}  // namespace

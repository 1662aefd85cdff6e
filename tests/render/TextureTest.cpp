/*
 * Checks a texture's whole life against a real GL context: loading from pixels or PNG streams,
 * drawing, taking over another texture's image, reloading and deleting, also from a thread without
 * GL. Most image checks stretch a small picture over the 64 x 64 frame and read pixels back,
 * expecting colours as Lit gives them, since the face program shades what it draws. A loaded
 * texture is released by an explicit Delete, unless TakeFrom has handed its image to another.
 */
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <png.h>

#include <functional>
#include <thread>

#include <wx/mstream.h>

#include "GLTestSupport.h"
#include "render/GLTexture.h"
#include "render/GLThread.h"
#include "render/TextureArrays.h"

namespace {

// Each differs from the others in its channels, so swapped channels, rows or columns show up as a
// wrong colour.
const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

// 2 x 2: red, green / blue, white.
std::vector<uint8_t> FourColours() {
    std::vector<uint8_t> pixels;
    for (Rgba c : {kRed, kGreen, kBlue, kWhite}) {
        pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
    }
    return pixels;
}

// The stream reads straight from the vector without copying it, so the bytes must outlive the
// load. Returns false when they do not decode.
bool LoadPng(GLTexture& texture, const std::vector<uint8_t>& png) {
    wxMemoryInputStream stream(png.data(), png.size());
    return texture.LoadFromStream(stream);
}

class TextureTest : public testing::Test {
protected:
    // Runs before each test body, so the context exists before the first GL call.
    void SetUp() override { SharedGL(); }
};

TEST_F(TextureTest, PixelsAreUploadedAndSampledNearest) {
    GLTexture texture;
    // The unloaded state: sizes are -1, and the ID is 0, which GL never gives out as a texture
    // name.
    EXPECT_EQ(texture.GetWidth(), -1);
    EXPECT_EQ(texture.GetScale(), -1);
    EXPECT_EQ(texture.GetID(), 0u);
    texture.LoadFromPixels(FourColours().data(), 2, 2);
    EXPECT_EQ(texture.GetWidth(), 2);
    EXPECT_EQ(texture.GetHeight(), 2);
    EXPECT_EQ(texture.GetScale(), 1);
    EXPECT_NE(texture.GetID(), 0u);

    BeginPixelFrame();
    DrawTexturedQuad(&texture, 0, 0, 64, 64);
    const auto pixels = SharedGL().ReadPixels();
    // Nearest filtering: every quadrant is exactly its texel's colour, even next to the middle.
    EXPECT_EQ(PixelAt(pixels, 64, 1, 1), Lit(kRed));
    // Each texel covers 32 pixels. The centre of pixel 31 falls at 31.5 / 32 = 0.98, still texel
    // 0, and that of pixel 32 at 1.02, texel 1. Linear filtering would blend the colours here.
    EXPECT_EQ(PixelAt(pixels, 64, 31, 31), Lit(kRed));
    EXPECT_EQ(PixelAt(pixels, 64, 32, 31), Lit(kGreen));
    EXPECT_EQ(PixelAt(pixels, 64, 31, 32), Lit(kBlue));
    EXPECT_EQ(PixelAt(pixels, 64, 62, 62), Lit(kWhite));
    texture.Delete();
}

TEST_F(TextureTest, PngsOfEveryKindBecomeRgba) {
    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const std::vector<uint8_t> colormap = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const std::vector<uint8_t> indices = {0, 1, 2, 3};
    // Grey cannot hold the four colours, so only the bottom-right texel, white in every case, is
    // compared.
    const std::vector<uint8_t> grey = {0, 255, 0, 255};
    const struct {
        const char* name;
        std::vector<uint8_t> png;
        Rgba bottomRight;
    } cases[] = {
        {"RGB without alpha", EncodePng(2, 2, PNG_FORMAT_RGB, rgb), kWhite},
        {"palette", EncodePng(2, 2, PNG_FORMAT_RGB_COLORMAP, indices, colormap, 4), kWhite},
        {"grey", EncodePng(2, 2, PNG_FORMAT_GRAY, grey), kWhite},
        {"RGBA", EncodePng(2, 2, PNG_FORMAT_RGBA, FourColours()), kWhite},
    };
    for (const auto& c : cases) {
        GLTexture texture;
        ASSERT_TRUE(LoadPng(texture, c.png)) << c.name;
        EXPECT_EQ(texture.GetWidth(), 2) << c.name;
        EXPECT_EQ(texture.GetHeight(), 2) << c.name;
        BeginPixelFrame();
        DrawTexturedQuad(&texture, 0, 0, 64, 64);
        // Pixel (60, 60) lies well inside the bottom-right texel, which covers 32 to 63 on both
        // axes.
        EXPECT_EQ(PixelAt(SharedGL().ReadPixels(), 64, 60, 60), Lit(c.bottomRight)) << c.name;
        texture.Delete();
    }
}

TEST_F(TextureTest, DataThatDoesNotDecodeLeavesTheTextureAsItWas) {
    auto png = EncodePng(2, 2, PNG_FORMAT_RGBA, FourColours());
    // No bytes at all, bytes without a PNG signature, and a file that starts as a real PNG but
    // ends early.
    const std::vector<std::vector<uint8_t>> broken = {
        {},
        {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'},
        std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2),  // cut short
    };
    GLTexture empty;
    // The same texture takes all the failed loads in turn, so anything left behind by one would
    // show in the next.
    for (const auto& bytes : broken) {
        EXPECT_FALSE(LoadPng(empty, bytes));
        EXPECT_FALSE(empty.IsLoaded());
        EXPECT_EQ(empty.GetWidth(), -1);
    }
    GLTexture loaded;
    loaded.LoadFromPixels(SolidPixels(4, 4, kBlue).data(), 4, 4);
    const unsigned id = loaded.GetID();
    EXPECT_FALSE(LoadPng(loaded, broken[1]));
    // An unchanged ID shows that the data is decoded before the old GL texture is given up.
    EXPECT_EQ(loaded.GetID(), id);
    EXPECT_EQ(loaded.GetWidth(), 4);
    loaded.Delete();
}

TEST_F(TextureTest, DeleteTakeFromAndReload) {
    GLTexture a, b;
    b.LoadFromPixels(SolidPixels(4, 2, kGreen).data(), 4, 2);
    const unsigned bId = b.GetID();
    // Moves the GL name itself rather than copying the image: a now owns bId, and deleting a frees
    // it.
    a.TakeFrom(b);
    EXPECT_EQ(a.GetID(), bId);
    EXPECT_EQ(a.GetWidth(), 4);
    EXPECT_EQ(a.GetHeight(), 2);
    EXPECT_EQ(a.GetScale(), 1);
    a.Delete();
    // On the GL thread, Delete frees the name at once; the last test shows the deferred case.
    EXPECT_FALSE(glIsTexture(bId));
    EXPECT_EQ(a.GetWidth(), -1);
    try {
        a.Delete();
        FAIL() << "a second Delete did not throw";
    } catch (const std::exception& error) {
        // Deleting twice is an error, not a no-op, so a caller must know that the texture still
        // has an ID.
        EXPECT_STREQ(error.what(), "GLTexture::Delete called with no ID");
    }

    // Loading a loaded texture deletes its old GL texture first.
    GLTexture c;
    c.LoadFromPixels(SolidPixels(2, 2, kRed).data(), 2, 2);
    const unsigned old = c.GetID();
    ASSERT_TRUE(LoadPng(c, EncodePng(2, 2, PNG_FORMAT_RGBA, FourColours())));
    const unsigned fresh = c.GetID();
    EXPECT_TRUE(glIsTexture(fresh));
    EXPECT_TRUE(fresh == old || !glIsTexture(old));  // GL may hand the freed name out again
    c.Delete();
}

// Meshes draw a texture from its layer: a texture that changes the layer it is drawn from says
// so (TextureArrays::Moves), one that keeps it does not.
TEST_F(TextureTest, ATextureDrawnFromAnotherLayerIsCountedAsMoved) {
    GLTexture image, shows, taker;
    image.LoadFromPixels(SolidPixels(4, 4, kRed).data(), 4, 4);
    // The steps build on each other and must run in this order. Each `moves` is the increase
    // expected from that step alone. Going to another size counts as a move because all layers of
    // a GL array texture share one size, so an 8 x 8 image cannot stay among the 4 x 4 ones.
    const struct {
        const char* name;
        // The lambdas capture by reference and run in the loop below, not when the table is built.
        std::function<void()> step;
        unsigned moves;
    } steps[] = {
        {"a first load", [&] { shows.LoadFromPixels(SolidPixels(4, 4, kGreen).data(), 4, 4); }, 0},
        {"the same size again", [&] { shows.LoadFromPixels(SolidPixels(4, 4, kBlue).data(), 4, 4); }, 0},
        {"showing another's image", [&] { shows.ShowImageOf(image); }, 1},
        {"its own image again", [&] { shows.LoadFromPixels(SolidPixels(4, 4, kBlue).data(), 4, 4); }, 1},
        {"another size", [&] { shows.LoadFromPixels(SolidPixels(8, 8, kBlue).data(), 8, 8); }, 1},
        {"taken from a texture in place",
         [&] {
             taker.LoadFromPixels(SolidPixels(4, 4, kWhite).data(), 4, 4);
             GLTexture source;
             source.LoadFromPixels(SolidPixels(4, 4, kGreen).data(), 4, 4);
             // The layer is noted after the first load. Taking an image of the same size replaces
             // the contents but must keep the layer, so meshes already built stay valid.
             const TextureLayer before = taker.Layer();
             taker.TakeFrom(source);
             EXPECT_EQ(taker.Layer(), before);
         },
         0},
    };
    for (const auto& s : steps) {
        // Moves() is a running total that other tests also raise, so only the difference is
        // compared.
        const unsigned before = TextureArrays::Moves();
        s.step();
        EXPECT_EQ(TextureArrays::Moves() - before, s.moves) << s.name;
    }
    // Deleted only after the last step, since the steps share these textures. The local `source`
    // needs no Delete, as `taker` took its image.
    for (GLTexture* texture : {&image, &shows, &taker}) {
        texture->Delete();
    }
}

TEST_F(TextureTest, LoadedOnAnotherThreadAndDrawnOnTheGLThread) {
    GLTexture texture;
    const auto png = EncodePng(2, 2, PNG_FORMAT_RGBA, FourColours());
    // Starts as true, so the check below passes only if the worker really ran and found itself off
    // the GL thread.
    bool workerSawGL = true;
    std::thread worker([&] {
        workerSawGL = GLThread::IsCurrent();
        LoadPng(texture, png);
    });
    // Joining makes the worker's writes to the flag and the texture visible here; reading them
    // earlier would be a data race.
    worker.join();
    EXPECT_FALSE(workerSawGL);
    // Known at once, uploaded by the GL thread when it first binds.
    EXPECT_EQ(texture.GetWidth(), 2);
    EXPECT_TRUE(texture.IsLoaded());
    BeginPixelFrame();
    // Drawing binds the texture, and that is when the pixels decoded by the worker reach GL.
    DrawTexturedQuad(&texture, 0, 0, 64, 64);
    const auto pixels = SharedGL().ReadPixels();
    EXPECT_EQ(PixelAt(pixels, 64, 10, 10), Lit(kRed));
    EXPECT_EQ(PixelAt(pixels, 64, 50, 50), Lit(kWhite));

    // Deleted off the GL thread: the name is freed on the GL thread's next turn.
    const unsigned id = texture.GetID();
    std::thread([&] { texture.Delete(); }).join();
    // The name is still alive because the other thread has no GL context and could only queue the
    // deletion. RunDeferredDeletions then works through the queue on this thread.
    EXPECT_TRUE(glIsTexture(id));
    GLThread::RunDeferredDeletions();
    EXPECT_FALSE(glIsTexture(id));
}

}  // namespace

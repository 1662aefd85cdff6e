/*
 * Draws small scenes into one off-screen framebuffer shared by the whole process, and makes the
 * pixel and PNG data that go with them. SharedGL comes first, since the other GL calls need its
 * current context. BeginPixelFrame then clears the target and sets the matrices held in GLView,
 * DrawTexturedQuad draws through them, and PixelAt picks one pixel out of a buffer read back.
 */
#include "GLTestSupport.h"
#include <cmath>

#include <GL/glew.h>
#include <png.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "WorldTestSupport.h"
#include "geometry/Face.h"
#include "geometry/ITexture.h"
#include "mesh/ChunkCache.h"
#include "render/GLChunkRenderData.h"
#include "render/GLRenderer.h"
#include "render/GLView.h"

HeadlessGLContext& SharedGL() {
    // Kept until the process ends: tearing the context down at exit unloads the GL driver, and
    // LeakSanitizer then reports the driver's own leftovers without being able to name them.
    static HeadlessGLContext* context = [] {
        // Static, so the folder outlives this lambda and is removed at process exit, although the
        // context itself is never deleted.
        static TempDir cacheRoot;
        ChunkCache::SetRoot(cacheRoot.Path());
        auto* made = new HeadlessGLContext(64, 64);
        ApplyInitialGLState();
        return made;
    }();
    return *context;
}

void BeginPixelFrame(HeadlessGLContext& gl) {
    gl.BindFramebuffer();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The height is passed as the bottom and 0 as the top, which turns y downward.
    GLView::Projection() =
        OrthoMatrix(0, static_cast<float>(gl.Width()), static_cast<float>(gl.Height()), 0, -100, 100);
    GLView::ModelView().LoadIdentity();
}

std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    // Without the int casts the stream would print the uint8_t channels as characters.
    return out << "rgba(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}

Rgba Lit(Rgba c) {
    // Rounds to the nearest value: 255 gives 204, and 2 gives 1.6 and so 2, where truncation would
    // give 1.
    auto channel = [](uint8_t v) { return static_cast<uint8_t>(std::lround(v * 0.8f)); };
    return {channel(c.r), channel(c.g), channel(c.b), c.a};
}

Rgba PixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y) {
    // Rows are tightly packed, four bytes a pixel: at width 64, pixel (2, 1) starts at byte (64 +
    // 2) * 4 = 264. x and y must lie inside the picture, as nothing checks them here.
    const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

std::vector<uint8_t> EncodePng(int width, int height, uint32_t format, const std::vector<uint8_t>& pixels,
                               const std::vector<uint8_t>& colormap, int colormapEntries) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    image.colormap_entries = colormapEntries;
    png_alloc_size_t size = 0;
    const void* map = colormap.empty() ? nullptr : colormap.data();
    // With a null buffer libpng only works out the size needed; the second call does the writing.
    // The row stride of 0 means tightly packed rows.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, map)) {
        throw std::runtime_error(image.message);
    }
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, map)) {
        throw std::runtime_error(image.message);
    }
    // The second call stores the number of bytes it wrote in size, so the buffer is cut to that.
    out.resize(size);
    return out;
}

std::vector<uint8_t> SolidPixels(int width, int height, Rgba color) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), {color.r, color.g, color.b, color.a});
    }
    return pixels;
}

void DrawTexturedQuad(ITexture* texture, float x0, float y0, float x1, float y1, Rgba color) {
    GLChunkRenderData mesh(nullptr, 0, 0);
    const int w = texture != nullptr ? texture->GetWidth() : 0;
    const int h = texture != nullptr ? texture->GetHeight() : 0;
    // Corners run top-left, top-right, bottom-right, bottom-left on screen. The texture's own size
    // is passed as the extent, or 0 x 0 without a texture.
    mesh.Draw(Face({x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, {color.r, color.g, color.b, color.a},
                   texture, {0, 0}, float(w), float(h)),
              false);
    mesh.Compile({0, 0, 0}, {1, 1, 1});
    mesh.RenderMesh();
}

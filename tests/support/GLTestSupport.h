#pragma once

#include <cstdint>
#include <vector>

#include "render/HeadlessGLContext.h"

// One headless context for the whole test binary, made current on the main thread, with the
// viewer's initial GL state.
HeadlessGLContext& SharedGL();
class ITexture;

// Clears the framebuffer and sets an orthographic projection in which one unit is one pixel,
// (0, 0) is the top-left corner and y grows downward, like the block-local drawing space.
void BeginPixelFrame(HeadlessGLContext& gl = SharedGL());

struct Rgba {
    uint8_t r, g, b, a;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};
std::ostream& operator<<(std::ostream& out, const Rgba& c);
// `c` as a face of a pixel frame shows it: such faces lie across z, where faces get 0.8 of the light.
Rgba Lit(Rgba c);
// The pixel at (x, y) of the framebuffer, y from the top.
Rgba PixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y);

// PNG files made in memory. `format` is a libpng simplified-API format (PNG_FORMAT_RGB, ...).
std::vector<uint8_t> EncodePng(int width, int height, uint32_t format, const std::vector<uint8_t>& pixels,
                               const std::vector<uint8_t>& colormap = {}, int colormapEntries = 0);
// width x height RGBA of one colour.
std::vector<uint8_t> SolidPixels(int width, int height, Rgba color);

// Draws one quad from (x0, y0) to (x1, y1) showing the whole texture, through a real chunk mesh
// (record, compile, RenderMesh), with the given vertex colour.
void DrawTexturedQuad(ITexture* texture, float x0, float y0, float x1, float y1,
                      Rgba color = {255, 255, 255, 255});

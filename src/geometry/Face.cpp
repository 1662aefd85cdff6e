#include "geometry/Face.h"

#include "geometry/ITexture.h"

Face::Face(const Point3f& p0, const Point3f& p1, const Point3f& p2, const Point3f& p3, const Colorb& color,
           ITexture* texture, const Point2i& coords, float w, float h)
    : Corners{p0, p1, p2, p3}, Color(color), Texture(texture) {
    if (texture == nullptr) {
        return;
    }
    const int width = texture->GetWidth();
    const int height = texture->GetHeight();
    const int scale = texture->GetScale();
    if (width <= 0 || height <= 0) {
        return;  // an image that is not loaded has no texel grid to address
    }
    // Products in integers (wrapping, as 32-bit arithmetic would), quotients in double, each
    // result rounded to float.
    const auto times = [](int a, int b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
    };
    const float u0 = static_cast<float>(static_cast<double>(times(coords.X, scale)) / width);
    const float v0 = static_cast<float>(static_cast<double>(times(coords.Y, scale)) / height);
    const float du = static_cast<float>(static_cast<double>(scale * w) / width);
    const float dv = static_cast<float>(static_cast<double>(scale * h) / height);
    const float u1 = u0 + du;
    const float v1 = v0 + dv;
    TexCoords = {{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}};
}

Face& Face::FlipX() {
    const float u0 = TexCoords[0][0];
    const float u1 = TexCoords[1][0];
    TexCoords[0][0] = TexCoords[3][0] = u1;
    TexCoords[1][0] = TexCoords[2][0] = u0;
    return *this;
}

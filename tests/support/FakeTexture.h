#pragma once

#include <stdexcept>

#include "geometry/ITexture.h"

// A texture with a size and a scale and nothing else, for geometry and mesh tests without GL.
class FakeTexture : public ITexture {
public:
    FakeTexture(int w, int h, int s = 1) : width(w), height(h), scale(s) {}
    const int& GetWidth() const override { return width; }
    const int& GetHeight() const override { return height; }
    const int& GetScale() const override { return scale; }
    void SetScale(const int& s) override { scale = s; }
    bool LoadFromStream(wxInputStream&) override { return false; }
    void LoadFromPixels(const unsigned char*, const int& w, const int& h) override { width = w, height = h; }
    void TakeFrom(ITexture&) override {}
    void Delete() override {}

private:
    int width, height, scale;
};

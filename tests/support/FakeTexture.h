#pragma once

#include <memory>
#include <stdexcept>
#include <vector>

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
    TextureLayer Layer() const override { return layer; }
    const TextureTiles* Tiles() const override { return tiles; }
    void SetTiles(const TextureTiles* cut) override { tiles = cut; }

    TextureLayer layer;  // none unless a test gives it one

private:
    const TextureTiles* tiles = nullptr;
    int width, height, scale;
};

// An atlas of 16 x 16 tiles, `side` texels each at scale `scale`, cut into fake tiles that lie in
// layers 0 to 255 of array 0; the atlas itself is layer 0 of array 1.
struct FakeAtlas {
    explicit FakeAtlas(int side = 16, int scale = 1) : atlas(16 * side, 16 * side, scale) {
        tiles.columns = tiles.rows = 16;
        for (int t = 0; t < 256; ++t) {
            owned.push_back(std::make_unique<FakeTexture>(side, side, scale));
            owned.back()->layer = {0, t};
            tiles.tiles.push_back(owned.back().get());
        }
        atlas.layer = {1, 0};
        atlas.SetTiles(&tiles);
    }
    ITexture* Tile(int column, int row) const { return tiles.tiles[static_cast<size_t>(row * 16 + column)]; }

    FakeTexture atlas;
    TextureTiles tiles;
    std::vector<std::unique_ptr<FakeTexture>> owned;
};

#include <cmath>

#include "geometry/ITexture.h"

ITexture* TileOf(const TextureTiles& tiles, float (&texCoords)[4][2]) {
    if (tiles.columns <= 0 || tiles.rows <= 0 ||
        tiles.tiles.size() != static_cast<size_t>(tiles.columns) * static_cast<size_t>(tiles.rows)) {
        return nullptr;
    }
    // The tile the face's middle lies in; every corner must lie within it (to a hundredth of a
    // texel of a 16-texel tile: the coordinates of a tile's edge are exact in float).
    const float across[2] = {static_cast<float>(tiles.columns), static_cast<float>(tiles.rows)};
    float middle[2] = {0, 0};
    for (const auto& corner : texCoords) {
        middle[0] += corner[0];
        middle[1] += corner[1];
    }
    int tile[2];
    for (int k = 0; k < 2; ++k) {
        const float at = std::floor(middle[k] / 4 * across[k]);
        if (!(at >= 0 && at < across[k])) {
            return nullptr;  // outside the atlas, or not a number
        }
        tile[k] = static_cast<int>(at);
    }
    constexpr float kSlack = 1.0f / 1600;
    float own[4][2];
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < 2; ++k) {
            const float t = texCoords[c][k] * across[k] - static_cast<float>(tile[k]);
            if (!(t >= -kSlack && t <= 1 + kSlack)) {
                return nullptr;
            }
            own[c][k] = std::fmin(std::fmax(t, 0.0f), 1.0f);
        }
    }
    ITexture* texture = tiles.tiles[static_cast<size_t>(tile[1] * tiles.columns + tile[0])];
    if (texture == nullptr) {
        return nullptr;
    }
    for (int c = 0; c < 4; ++c) {
        texCoords[c][0] = own[c][0];
        texCoords[c][1] = own[c][1];
    }
    return texture;
}

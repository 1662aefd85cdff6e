#pragma once

#include <vector>

#include "render/PngImage.h"

// Fragments whose alpha is not above this share of full are not drawn (the alpha test of every GL
// context the viewer draws with).
constexpr float kAlphaTestReference = 0.1f;
// How many smaller levels a picture gets: far away, 16-pixel block pictures shimmer and stripe, and
// a few levels keep them calm; not down to one texel, which would mix neighbouring tiles of an atlas.
constexpr int kSmallerTextureLevels = 3;

// The smaller levels of a picture, level 1 up to `levels` (fewer when the picture runs out of
// texels), each half the size of the one before (at least one texel a side), every texel the
// average of the full image's texels it stands for (colour weighted by alpha, so that clear texels
// lend no colour to what is drawn).
//
// Each 16 x 16 area of the full image (a tile of a standard atlas) is made on its own. Where an
// area is a cut-out, every alpha 0 or 255, its alpha at each level is scaled so that the share of
// texels that pass the alpha test stays as close as the level allows to the full image's: averaging
// alone would let a thin frame (glass) pass everywhere from afar, and would close the holes of
// leaves. Areas with see-through alpha are averaged only.
std::vector<RgbaImage> SmallerTextureLevels(const RgbaImage& full, int levels = kSmallerTextureLevels);

// Whether a texel of this alpha passes the alpha test.
constexpr bool PassesAlphaTest(int alpha) {
    return static_cast<float>(alpha) > kAlphaTestReference * 255.0f;
}

#pragma once

#include <string>

#include "looks/BlockLooks.h"
#include "render/PngImage.h"

class PackStack;

// Reads texture `location` ("minecraft:block/stone") from the top-most pack that has it, decoded
// to RGBA; an animation strip (a ".png.mcmeta" with "animation") is cut to its first frame. False,
// with `error`, when it is missing, damaged or too large.
bool ReadPackTexture(const PackStack& packs, const std::string& location, RgbaImage& image,
                     std::string& error);

// How the image's alpha lets what is behind show.
TextureAlpha AlphaOf(const RgbaImage& image);

/*
 * Picks the colour that a block's tinted faces are multiplied by. The constructor samples one
 * pixel from each of two pack colormaps and keeps it. Of then only reads those members, going by
 * exact block name through the two sets, the fixed colours and the formulas over state properties,
 * and ends at white, which changes nothing.
 */
#include "resources/Tints.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "looks/PackStack.h"
#include "resources/PackTextures.h"

namespace {

// Plains: temperature 0.8, downfall 0.4, the colormap's pixel at x = (1 - T) * 255,
// y = (1 - D * T) * 255.
bool ColormapPixel(const PackStack& packs, const std::string& location, std::array<uint8_t, 3>& rgb) {
    RgbaImage image;
    std::string error;
    // A failure leaves rgb untouched, so the caller's preset colour stands.
    if (!ReadPackTexture(packs, location, image, error) || image.width < 1 || image.height < 1) {
        return false;
    }
    constexpr double t = 0.8, d = 0.4;
    // On a 256 x 256 map x is 50, because 0.2 * 255 comes out just under 51 and the cast
    // truncates, and y is 173, from 173.4. A smaller image gives its edge pixel.
    const int x = std::clamp(static_cast<int>((1 - t) * 255), 0, image.width - 1);
    const int y = std::clamp(static_cast<int>((1 - d * t) * 255), 0, image.height - 1);
    const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
    rgb = {p[0], p[1], p[2]};
    return true;
}

std::array<uint8_t, 3> Hex(uint32_t rgb) {
    return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)};
}

// A property the state lacks counts as 0, as does text that does not start with a number.
int Number(const StateProperties& state, const char* name) {
    const auto found = state.find(name);
    return found == state.end() ? 0 : std::atoi(found->second.c_str());
}

}  // namespace

Tints::Tints(const PackStack& packs) {
    ColormapPixel(packs, "minecraft:colormap/grass", grassColour);
    ColormapPixel(packs, "minecraft:colormap/foliage", foliageColour);
}

std::array<uint8_t, 3> Tints::Of(const std::string& name, const StateProperties& state) const {
    static const std::set<std::string> grass = {
        "minecraft:grass_block", "minecraft:short_grass", "minecraft:grass",       "minecraft:tall_grass",
        "minecraft:fern",        "minecraft:large_fern",  "minecraft:potted_fern", "minecraft:sugar_cane"};
    static const std::set<std::string> foliage = {"minecraft:oak_leaves",      "minecraft:jungle_leaves",
                                                  "minecraft:acacia_leaves",   "minecraft:dark_oak_leaves",
                                                  "minecraft:mangrove_leaves", "minecraft:vine"};
    if (grass.count(name) != 0) {
        return grassColour;
    }
    if (foliage.count(name) != 0) {
        return foliageColour;
    }
    if (name == "minecraft:spruce_leaves") {
        return Hex(0x619961);
    }
    if (name == "minecraft:birch_leaves") {
        return Hex(0x80A755);
    }
    if (name == "minecraft:lily_pad") {
        return Hex(0x208030);
    }
    if (name == "minecraft:water" || name == "minecraft:water_cauldron" ||
        name == "minecraft:bubble_column") {
        return Hex(0x3F76E4);
    }
    if (name == "minecraft:redstone_wire") {
        // Power 15 gives 255, 51, 0. Green stays 0 up to power 12, and a power of 0 still leaves a
        // dim red of 0.3.
        const int p = std::clamp(Number(state, "power"), 0, 15);
        const double f = p / 15.0;
        const double r = f * 0.6 + (p > 0 ? 0.4 : 0.3), g = std::max(0.0, f * f * 0.7 - 0.5),
                     b = std::max(0.0, f * f * 0.6 - 0.7);
        auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
        return {byte(r), byte(g), byte(b)};
    }
    if (name == "minecraft:melon_stem" || name == "minecraft:pumpkin_stem") {
        // Age 7 gives 224, 199, 28; an age of 8 would wrap the red byte to 0, hence the clamp.
        const int a = std::clamp(Number(state, "age"), 0, 7);
        return {static_cast<uint8_t>(a * 32), static_cast<uint8_t>(255 - a * 8), static_cast<uint8_t>(a * 4)};
    }
    if (name == "minecraft:attached_melon_stem" || name == "minecraft:attached_pumpkin_stem") {
        return Hex(0xE0C71C);
    }
    return {255, 255, 255};
}

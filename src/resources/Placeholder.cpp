/*
 * Makes a repeatable colour out of a block's name, and the grey picture that goes with it. The
 * namespace and the rest of the name are hashed apart, bits of the two hashes become hue,
 * saturation and value, and these are converted to RGB. No state is kept, so any thread may call
 * it.
 */
#include "resources/Placeholder.h"

#include <cmath>
#include <cstdint>

namespace {

uint32_t Hash(const std::string& text) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (const unsigned char c : text) {
        h = (h ^ c) * 16777619u;
    }
    return h;
}

// HSV (hue in degrees, the others 0 to 1) to RGB bytes.
Colorb FromHsv(double hue, double saturation, double value) {
    const double c = value * saturation;
    const double h = std::fmod(hue, 360.0) / 60.0;
    // The middle channel rises through even sixths of the circle and falls through odd ones. Hue
    // 90 gives h = 1.5 and x = c * 0.5, so case 1 sets red to half of green.
    const double x = c * (1 - std::abs(std::fmod(h, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(h)) {
        case 0:
            r = c, g = x;
            break;
        case 1:
            r = x, g = c;
            break;
        case 2:
            g = c, b = x;
            break;
        case 3:
            g = x, b = c;
            break;
        case 4:
            r = x, b = c;
            break;
        default:
            r = c, b = x;
            break;
    }
    const double m = value - c;
    auto byte = [&](double v) { return static_cast<uint8_t>(std::lround((v + m) * 255)); };
    return {byte(r), byte(g), byte(b), 255};
}

}  // namespace

Colorb PlaceholderColor(const std::string& name) {
    const size_t colon = name.find(':');
    const std::string space = colon == std::string::npos ? "minecraft" : name.substr(0, colon);
    const std::string rest = colon == std::string::npos ? name : name.substr(colon + 1);
    // The namespace picks a hue; the name moves it a little and sets how deep and bright it is.
    const uint32_t family = Hash(space), own = Hash(rest);
    // The sum runs from -20 to 379. The 360 added in the call below keeps it positive, because
    // fmod keeps the sign of its argument.
    const double hue = (family % 360) + (static_cast<int>(own % 41) - 20);
    // Other bits of the hash are used than for value, so the two vary apart: saturation runs from
    // 0.45 to 0.80, value from 0.60 to 0.95.
    const double saturation = 0.45 + 0.35 * ((own >> 8) % 64) / 63.0;
    const double value = 0.6 + 0.35 * ((own >> 16) % 64) / 63.0;
    return FromHsv(hue + 360, saturation, value);
}

std::vector<unsigned char> PlaceholderPixels() {
    std::vector<unsigned char> pixels;
    pixels.reserve(16 * 16 * 4);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool frame = x == 0 || y == 0 || x == 15 || y == 15;
            const unsigned char v = frame ? 170 : 235;
            pixels.insert(pixels.end(), {v, v, v, 255});
        }
    }
    return pixels;
}

/*
 * Turns a texture location into RGBA pixels and classifies pixels by their alpha. The location
 * becomes a file name, and the top-most source that has the image also supplies its .mcmeta. A
 * pack that replaces an image thus decides alone whether it is animated; the .mcmeta of a lower
 * pack is not consulted.
 */
#include "resources/PackTextures.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "looks/PackStack.h"

namespace {

// Whether an .mcmeta makes the image an animation, and the frame size it gives (0 where it gives
// none).
bool FrameSize(const std::string& mcmeta, int& width, int& height) {
    width = height = 0;
    // With exceptions turned off, malformed JSON yields a discarded value and counts as no
    // animation.
    const auto root = nlohmann::json::parse(mcmeta, nullptr, false);
    if (root.is_discarded() || !root.is_object() || !root.contains("animation") ||
        !root["animation"].is_object()) {
        return false;
    }
    const auto& animation = root["animation"];
    for (auto [key, value] : {std::pair<const char*, int*>{"width", &width}, {"height", &height}}) {
        // A size that is no integer or lies outside 1 to 65535 stays 0, which the caller takes as
        // not given. The bound also keeps the cast to int in range.
        if (animation.contains(key) && animation[key].is_number_integer() &&
            animation[key].get<int64_t>() > 0 && animation[key].get<int64_t>() < 65536) {
            *value = static_cast<int>(animation[key].get<int64_t>());
        }
    }
    return true;
}

}  // namespace

bool ReadPackTexture(const PackStack& packs, const std::string& location, RgbaImage& image,
                     std::string& error) {
    const std::string name = PackStack::FileOf(location, "textures", ".png");
    const AssetSource* source = packs.Top(name);
    std::string bytes;
    if (source == nullptr) {
        error = name + ": in no pack";
        return false;
    }
    if (!source->Read(name, bytes, PackStack::kMostImageBytes, error)) {
        return false;
    }
    if (!DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, error)) {
        error = source->Path() + ": " + name + ": " + error;
        return false;
    }
    std::string mcmeta;
    std::string ignored;
    // An .mcmeta that cannot be read is no failure: the image stays whole and the message is
    // dropped.
    if (source->Has(name + ".mcmeta") &&
        source->Read(name + ".mcmeta", mcmeta, PackStack::kMostJsonBytes, ignored)) {
        int frameWidth = 0, frameHeight = 0;
        if (FrameSize(mcmeta, frameWidth, frameHeight)) {
            // Square frames unless the file says otherwise; the first is drawn.
            const int w = frameWidth > 0 ? std::min(frameWidth, image.width) : image.width;
            // A 16 x 64 strip without sizes gives w = 16 and h = min(16, 64) = 16, so its top 16
            // rows remain. A 16 x 8 image keeps all 8.
            const int h = frameHeight > 0 ? std::min(frameHeight, image.height) : std::min(w, image.height);
            if (w > 0 && h > 0 && (w < image.width || h < image.height)) {
                RgbaImage frame;
                frame.width = w;
                frame.height = h;
                frame.pixels.resize(static_cast<size_t>(w) * h * 4);
                for (int y = 0; y < h; ++y) {
                    std::copy_n(&image.pixels[static_cast<size_t>(y) * image.width * 4],
                                static_cast<size_t>(w) * 4, &frame.pixels[static_cast<size_t>(y) * w * 4]);
                }
                image = std::move(frame);
            }
        }
    }
    return true;
}

TextureAlpha AlphaOf(const RgbaImage& image) {
    TextureAlpha alpha = TextureAlpha::Opaque;
    // Alpha is the fourth byte of each pixel. One partly transparent pixel settles the answer,
    // while a fully clear one only raises it to CutOut, since a later pixel may still be partial.
    for (size_t i = 3; i < image.pixels.size(); i += 4) {
        const uint8_t a = image.pixels[i];
        if (a != 0 && a != 255) {
            return TextureAlpha::SeeThrough;
        }
        if (a == 0) {
            alpha = TextureAlpha::CutOut;
        }
    }
    return alpha;
}

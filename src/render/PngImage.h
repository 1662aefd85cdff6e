#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A decoded image: RGBA, 8 bits per channel, rows top to bottom.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Decodes PNG data of any colour type (palette, grey, RGB, with or without alpha) to RGBA.
// Thread-safe. Returns false and sets `error` when the data is not a PNG or is damaged; never reads
// outside `data`. Images over kMaxPngPixels are refused rather than allocated.
constexpr int64_t kMaxPngPixels = 64ll * 1024 * 1024;
bool DecodePng(const uint8_t* data, size_t size, RgbaImage& image, std::string& error);

class wxInputStream;
// Reads the whole stream (at most kMaxEncodedPngBytes) and decodes it.
constexpr size_t kMaxEncodedPngBytes = 64 * 1024 * 1024;
bool DecodePngStream(wxInputStream& stream, RgbaImage& image, std::string& error);

// Encodes width x height RGBA pixels, rows top to bottom, as a PNG into `bytes`. False, with
// `error` set, when it cannot.
bool EncodePng(int width, int height, const uint8_t* rgba, std::vector<uint8_t>& bytes, std::string& error);

// The image resized to width x height by nearest texel (both at least 1).
RgbaImage ResizeNearest(const RgbaImage& image, int width, int height);

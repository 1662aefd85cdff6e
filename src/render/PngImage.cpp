/*
 * Converts between PNG bytes and tightly packed RGBA pixels with libpng's simplified API, and
 * scales such pixels. Decoding from a stream first gathers the bytes in memory and then takes the
 * same path as decoding from memory. Failures come back as false with a message, and the output
 * image is written only once decoding has succeeded.
 */
#include "render/PngImage.h"

#include <png.h>

#include <cstring>

#include <wx/stream.h>

bool EncodePng(int width, int height, const uint8_t* rgba, std::vector<uint8_t>& bytes, std::string& error) {
    if (width <= 0 || height <= 0 || rgba == nullptr) {
        error = "no image to write";
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer given, libpng only works out the size needed.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr) == 0) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    bytes.resize(size);
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba, 0, nullptr) == 0) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    bytes.resize(size);
    return true;
}

bool DecodePng(const uint8_t* data, size_t size, RgbaImage& image, std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size)) {
        error = png.message;
        return false;
    }
    // Only the header has been read here, so nothing is allocated yet for the pixels. The product
    // is taken in 64 bits; 8192 x 8192 is exactly the limit and still passes.
    if (int64_t(png.width) * png.height > kMaxPngPixels) {
        png_image_free(&png);
        error = "image too large";
        return false;
    }
    // Must be set before PNG_IMAGE_SIZE, which depends on it, and makes libpng convert whatever
    // the file holds.
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
        error = png.message;
        png_image_free(&png);
        return false;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels = std::move(pixels);
    return true;
}

bool DecodePngStream(wxInputStream& stream, RgbaImage& image, std::string& error) {
    std::vector<uint8_t> bytes;
    uint8_t chunk[64 * 1024];
    while (true) {
        stream.Read(chunk, sizeof chunk);
        const size_t got = stream.LastRead();
        if (got == 0) {
            // A read of nothing ends the loop; only a state other than end of file or no error is
            // a failure.
            if (stream.GetLastError() != wxSTREAM_EOF && stream.GetLastError() != wxSTREAM_NO_ERROR) {
                error = "read error";
                return false;
            }
            break;
        }
        if (bytes.size() + got > kMaxEncodedPngBytes) {
            error = "file too large";
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return DecodePng(bytes.data(), bytes.size(), image, error);
}

RgbaImage ResizeNearest(const RgbaImage& image, int width, int height) {
    RgbaImage out;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // Multiplied before dividing, in 64 bits: from 2 rows to 3, y = 0, 1, 2 takes rows 0, 0,
        // 1, and the result stays below image.height.
        const int fromY = static_cast<int>(int64_t(y) * image.height / height);
        for (int x = 0; x < width; ++x) {
            const int fromX = static_cast<int>(int64_t(x) * image.width / width);
            std::memcpy(&out.pixels[(size_t(y) * width + x) * 4],
                        &image.pixels[(size_t(fromY) * image.width + fromX) * 4], 4);
        }
    }
    return out;
}

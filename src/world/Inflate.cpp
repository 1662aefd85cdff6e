/*
 * Inflates and compresses whole buffers in memory, with libdeflate for most of the work and ISA-L
 * for the fast compressor. The inflating functions write into a buffer of the caller's and succeed
 * only if it is filled exactly, so the size must be known beforehand; for gzip, GzipInflatedSize
 * reads it from the data. They report failure by returning false, while the compressors throw.
 */
#include "world/Inflate.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

struct FreeDecompressor {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One decompressor per thread: making one costs more than inflating a small file.
libdeflate_decompressor* ThreadDecompressor() {
    // Freed when the thread ends, so callers must not free the pointer or hand it to another
    // thread. If the allocation fails, it stays null for that thread.
    thread_local std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(
        libdeflate_alloc_decompressor());
    return decompressor.get();
}

struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

bool GzipInflatedSize(const uint8_t* data, size_t size, uint64_t& inflated) {
    if (size < 18) {  // a header of 10 bytes and a trailer of 8 at least
        return false;
    }
    // The gzip trailer ends with the size in little-endian order, modulo 2^32: bytes 0, 1, 0, 0
    // mean 256. It is only what the file claims until InflateGzip has filled exactly that much.
    inflated = uint64_t{data[size - 4]} | uint64_t{data[size - 3]} << 8 | uint64_t{data[size - 2]} << 16 |
               uint64_t{data[size - 1]} << 24;
    return true;
}

bool InflateGzip(const uint8_t* data, size_t size, uint8_t* out, size_t room) {
    libdeflate_decompressor* d = ThreadDecompressor();
    size_t consumed = 0, produced = 0;
    // Bytes left over after the first gzip member make this fail, as does output shorter than
    // `room`.
    return d != nullptr &&
           libdeflate_gzip_decompress_ex(d, data, size, out, room, &consumed, &produced) ==
               LIBDEFLATE_SUCCESS &&
           consumed == size && produced == room;
}

bool InflateRaw(const uint8_t* data, size_t size, uint8_t* out, size_t room) {
    libdeflate_decompressor* d = ThreadDecompressor();
    size_t produced = 0;
    // Raw deflate carries no checksum or size of its own, so the exact fill is the only check on
    // length here.
    return d != nullptr &&
           libdeflate_deflate_decompress_ex(d, data, size, out, room, nullptr, &produced) ==
               LIBDEFLATE_SUCCESS &&
           produced == room;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    return libdeflate_crc32(0, data, size);
}

std::vector<uint8_t> GzipCompress(const uint8_t* data, size_t size, int level) {
    // Levels outside libdeflate's range are pulled in: 0 becomes 1 and 20 becomes 12.
    const std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(
        libdeflate_alloc_compressor(std::clamp(level, 1, 12)));
    if (compressor == nullptr) {
        throw std::bad_alloc();
    }
    // Into room of the bound, untouched until written (a large document's bound is large), then
    // copied at its own size.
    const size_t bound = libdeflate_gzip_compress_bound(compressor.get(), size);
    const std::unique_ptr<uint8_t[]> room(new uint8_t[bound]);
    const size_t written = libdeflate_gzip_compress(compressor.get(), data, size, room.get(), bound);
    if (written == 0) {
        throw std::bad_alloc();  // the bound always fits
    }
    return std::vector<uint8_t>(room.get(), room.get() + written);
}

std::vector<uint8_t> GzipCompressFast(const uint8_t* data, size_t size) {
    // The stream keeps a pointer into this buffer, so it must live until the loop ends.
    std::vector<uint8_t> levelBuffer(ISAL_DEF_LVL1_DEFAULT);
    isal_zstream stream;
    isal_deflate_init(&stream);
    stream.level = 1;
    stream.level_buf = levelBuffer.data();
    stream.level_buf_size = static_cast<uint32_t>(levelBuffer.size());
    stream.gzip_flag = IGZIP_GZIP;
    stream.flush = NO_FLUSH;
    // The input handed on in pieces a 32-bit count holds, the output grown as it fills.
    constexpr size_t kPiece = size_t{1} << 30;
    size_t offered = 0;
    // Hands over the next piece and flags the last one: 2.5 GiB goes as 1, 1 and 0.5 GiB. Empty
    // input is flagged on the first call, so the loop still writes a complete gzip stream.
    auto offer = [&] {
        const size_t piece = std::min(kPiece, size - offered);
        stream.next_in = const_cast<uint8_t*>(data + offered);
        stream.avail_in = static_cast<uint32_t>(piece);
        offered += piece;
        stream.end_of_stream = offered == size ? 1 : 0;
    };
    offer();
    std::vector<uint8_t> out(size / 8 + (size_t{64} << 10));
    size_t written = 0;
    while (stream.internal_state.state != ZSTATE_END) {
        // Only once the last piece is used up, since a new offer overwrites the input pointer and
        // count.
        if (stream.avail_in == 0 && offered < size) {
            offer();
        }
        if (out.size() - written < (size_t{64} << 10)) {
            out.resize(out.size() * 2);
        }
        // Set anew each round, because the resize above may have moved the buffer.
        stream.next_out = out.data() + written;
        stream.avail_out = static_cast<uint32_t>(std::min(out.size() - written, kPiece));
        if (isal_deflate(&stream) != COMP_OK) {
            throw std::runtime_error("the document could not be compressed");
        }
        written = static_cast<size_t>(stream.next_out - out.data());
    }
    out.resize(written);
    return out;
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Whole-buffer inflation through libdeflate, several times the speed of a streaming inflater. Each
// returns false when the data is not a whole stream of its kind (damaged, cut short, followed by
// more members) or does not inflate to exactly the room given; a caller that needs to say where a
// damaged stream went wrong reads it again through a streaming inflater. Any thread.

// What one gzip member's trailer says it inflates to (modulo 2^32); false for fewer bytes than a
// gzip member has.
bool GzipInflatedSize(const uint8_t* data, size_t size, uint64_t& inflated);
// One gzip member into exactly `room` bytes at `out`.
bool InflateGzip(const uint8_t* data, size_t size, uint8_t* out, size_t room);
// Raw deflate data known to inflate to exactly `room` bytes at `out` (a zip entry's).
bool InflateRaw(const uint8_t* data, size_t size, uint8_t* out, size_t room);
// The CRC-32 of zip and gzip.
uint32_t Crc32(const uint8_t* data, size_t size);
// `size` bytes at `data` as one gzip member, compressed at `level` (1 to 12). @throw std::bad_alloc
std::vector<uint8_t> GzipCompress(const uint8_t* data, size_t size, int level = 6);
// The same at the speed of a fast disk (ISA-L's fastest level, several times libdeflate's
// fastest), about a quarter larger than level 6: for documents of hundreds of megabytes.
// @throw std::bad_alloc, std::runtime_error
std::vector<uint8_t> GzipCompressFast(const uint8_t* data, size_t size);

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Feeds one fuzz input to the NBT reader and the schematic loader and exercises what they built.
// The first byte picks the form: bit 0 clear, the rest is an uncompressed NBT document that is
// compressed here (gzip when bit 1 is set, else zlib), so that mutations reach the decoder; bit 0
// set, the rest is the file exactly as stored, which reaches header detection and inflation.
// Malformed input must end in a LoadError; anything else (a crash, a sanitizer report, another
// exception) is a finding.
void FuzzWorldInput(const uint8_t* data, size_t size);

// What the fuzz targets share: the file an input stands for (see FuzzWorldInput)...
std::vector<uint8_t> FuzzFileBytes(const uint8_t* data, size_t size);
// ...and, while one lives, models of up to 16 M cells under a memory limit of 256 MB: larger boxes
// only cost time (the limits themselves are tested), and what passes the budget is refused as a
// user's file would be.
struct FuzzLimits {
    FuzzLimits();
    ~FuzzLimits();
    FuzzLimits(const FuzzLimits&) = delete;
    FuzzLimits& operator=(const FuzzLimits&) = delete;
};

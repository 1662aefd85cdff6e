#pragma once

#include <cstddef>
#include <cstdint>

// Feeds one fuzz input to the NBT reader and the schematic loader and exercises what they built.
// The first byte picks the form: bit 0 clear, the rest is an uncompressed NBT document that is
// compressed here (gzip when bit 1 is set, else zlib), so that mutations reach the decoder; bit 0
// set, the rest is the file exactly as stored, which reaches header detection and inflation.
// Malformed input must end in a LoadError; anything else (a crash, a sanitizer report, another
// exception) is a finding.
void FuzzWorldInput(const uint8_t* data, size_t size);

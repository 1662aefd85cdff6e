#pragma once

// Writes NBT documents for tests, benchmarks, fuzz seeds and sample files: compressed, to files,
// and the classic layout.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "world/NBTWriter.h"

// The product's own NBT writer, under the name the tools have used.
using NBTBuilder = NBTWriter;

enum class Compression { Gzip, Zlib };
std::vector<uint8_t> Compress(const std::vector<uint8_t>& raw, Compression kind, int level = 6);
// @throw std::runtime_error when the file cannot be written.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

struct TileEntityLayout {
    int32_t x, y, z;
    std::string id;
    // Named tags of the block entity's own (its "Items", say), written into its compound as each
    // format keeps them (Sponge files under "Data").
    std::vector<uint8_t> payload = {};
};

// A schematic document as the common editors write it: root compound "Schematic" with
// Width/Height/Length, Materials, Blocks, Data, Entities and TileEntities.
struct SchematicLayout {
    int16_t width = 0, height = 0, length = 0;
    std::vector<uint8_t> blocks;  // (y * length + z) * width + x
    std::vector<uint8_t> data;
    std::vector<TileEntityLayout> tileEntities;
};
std::vector<uint8_t> BuildSchematicNBT(const SchematicLayout& layout);

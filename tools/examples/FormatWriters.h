#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NBTBuilder.h"

// A classic layout written in the formats that name block states, each classic id and data value
// as the state the block table gives for it. Uncompressed documents.

// Sponge version 3: the fields inside "Schematic", blocks as varints of palette indices.
std::vector<uint8_t> SpongeNBT(const SchematicLayout& layout);
// The same for cells given as block states, (y * length + z) * width + x.
std::vector<uint8_t> SpongeStatesNBT(int16_t width, int16_t height, int16_t length,
                                     const std::vector<std::string>& states,
                                     const std::vector<TileEntityLayout>& tileEntities = {});
// A litematic of two regions: the lower half of the build, and the upper half given from its far
// corner with negative sizes, as Litematica writes a box selected the other way round.
std::vector<uint8_t> LitematicNBT(const SchematicLayout& layout);
// A structure file: only the cells that hold a block are listed.
std::vector<uint8_t> StructureNBT(const SchematicLayout& layout);

// The pieces, for documents put together by hand (tests):
// a palette compound of "Name" and "Properties" for a block state, as litematics and structure
// files write them, closed;
void WritePaletteEntry(NBTBuilder& nbt, const std::string& state);
// indices packed `bits` to an entry into longs, an entry spanning two longs where it falls so.
std::vector<int64_t> PackIndices(const std::vector<int>& values, int bits);

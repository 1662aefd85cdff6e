#pragma once

#include <cstdint>

// One cell of a schematic: the block id and its data value, as stored in the file.
struct Block {
    int32_t ID = 0;
    uint8_t Data = 0;

    bool IsEmpty() const { return ID == 0; }
};

static_assert(sizeof(Block) == 8, "a Block is an int and a byte, padded to 8 bytes");

// The block of every cell outside a schematic. Shared, read-only, for the whole process.
extern const Block EmptyBlock;

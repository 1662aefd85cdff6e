#pragma once

#include <atomic>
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

// The one process-wide Block of a value: models keep ids and data values compactly and hand out
// references to these. The reference stays valid for the process's life. Any thread. Ids outside
// 0 to 65535 (no model holds them) give EmptyBlock.
namespace interned {
extern std::atomic<Block*> rows[65536];  // 256 data values per id, made on first use
const Block& Make(int32_t id, uint8_t data);
}  // namespace interned

inline const Block& InternedBlock(int32_t id, uint8_t data) {
    if (static_cast<uint32_t>(id) > 65535) {
        return EmptyBlock;
    }
    const Block* row = interned::rows[id].load(std::memory_order_acquire);
    return row != nullptr ? row[data] : interned::Make(id, data);
}

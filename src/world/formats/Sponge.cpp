#include "world/formats/ReaderSupport.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#include "world/SideBySide.h"

using namespace readers;

namespace {

// Where decoding a Sponge file's cells stopped, and why.
struct VarintCells {
    // Longer: a run that takes one-byte indices only met a longer one.
    enum class Fault { None, Ended, TooLong, NotInPalette, Longer };
    Fault fault = Fault::None;
    size_t cell = 0;     // the cell it stopped at
    size_t at = 0;       // the byte it stopped at
    uint32_t value = 0;  // the index that is not in the palette
};

// Decodes eight one-byte indices, known to be in the palette, into cells [cell, cell + 8).
template <bool kHigh>
inline void DecodeEight(const uint8_t* in, const uint32_t* table, uint8_t* low, uint8_t* data,
                        uint8_t* high) {
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        const uint32_t e = table[in[k]];
        low[k] = static_cast<uint8_t>(e);
        data[k] = static_cast<uint8_t>(e >> 16);
        if constexpr (kHigh) {
            high[k] = static_cast<uint8_t>(e >> 8);
        }
    }
}

// Where a run of varint cells reads and writes; see DecodeVarintRun.
struct VarintRun {
    const uint8_t* in;
    size_t inSize;  // the run reads no byte at or past this
    const uint32_t* table;
    uint64_t below;  // see DecodeVarintCells
    size_t dense;
    const PackedBlock* blocks;
    const uint8_t* present;
    size_t paletteSize;
    int64_t* uses;
    uint8_t* low;
    uint8_t* data;
    uint8_t* high;
    size_t cell, endCell, at;  // cells [cell, endCell) from byte `at` on
    bool oneByte;              // stop with Fault::Longer at an index of more than one byte
};

// Decodes one run of cells. Kept apart from the reader, with locals only, so the loop stays in
// registers: eight one-byte indices at a time where the data has them (the common case), one
// varint at a time elsewhere.
VarintCells DecodeVarintRun(const VarintRun run) {
    const uint8_t* const in = run.in;
    const size_t inSize = run.inSize;
    const uint32_t* const table = run.table;
    const uint64_t below = run.below;
    const size_t dense = run.dense;
    const PackedBlock* const blocks = run.blocks;
    const uint8_t* const present = run.present;
    const size_t paletteSize = run.paletteSize;
    int64_t* const uses = run.uses;
    uint8_t* const low = run.low;
    uint8_t* const data = run.data;
    uint8_t* const high = run.high;
    const bool needsHigh = high != nullptr;
    const size_t volume = run.endCell;
    size_t at = run.at;
    size_t cell = run.cell;
    while (cell < volume) {
        if (uses == nullptr && dense > 0) {
            bool decoded = false;
            while (cell + 8 <= volume && at + 8 <= inSize) {
                uint64_t word;
                std::memcpy(&word, in + at, 8);
                // Every byte below 0x80 (one-byte varints) and, added to 0x80 - dense, still below it.
                if (((word | (word + below)) & 0x8080808080808080ull) != 0) {
                    break;  // a longer index, or one past the dense part: one at a time below
                }
                if (needsHigh) {
                    DecodeEight<true>(in + at, table, low + cell, data + cell, high + cell);
                } else {
                    DecodeEight<false>(in + at, table, low + cell, data + cell, high);
                }
                cell += 8;
                at += 8;
                decoded = true;
            }
            if (decoded) {
                continue;
            }
        }
        if (at >= inSize) {
            return {VarintCells::Fault::Ended, cell, at, 0};
        }
        uint32_t value = in[at++];
        if (value >= 0x80) {  // more bytes follow
            if (run.oneByte) {
                return {VarintCells::Fault::Longer, cell, at - 1, 0};
            }
            value &= 0x7f;
            for (int shift = 7;; shift += 7) {
                if (at >= inSize) {
                    return {VarintCells::Fault::Ended, cell, at, 0};
                }
                if (shift > 28) {
                    return {VarintCells::Fault::TooLong, cell, at, 0};
                }
                const uint8_t b = in[at++];
                value |= static_cast<uint32_t>(b & 0x7f) << shift;
                if ((b & 0x80) == 0) {
                    break;
                }
            }
            if (value >= paletteSize) {
                return {VarintCells::Fault::NotInPalette, cell, at, value};
            }
        }
        if (present[value] == 0) {  // a one-byte index is below the table's 128 entries
            return {VarintCells::Fault::NotInPalette, cell, at, value};
        }
        if (uses != nullptr) {
            ++uses[value];
        }
        const PackedBlock b = blocks[value];
        low[cell] = b.low;
        data[cell] = b.data;
        if (high != nullptr) {
            high[cell] = b.high;
        }
        ++cell;
    }
    return {};
}

// Fills every cell of the model from varints of palette indices. `present` says which of the
// `paletteSize` indices the palette has; `uses`, when given, counts the cells of each index.
VarintCells DecodeVarintCells(const uint8_t* in, size_t inSize, const PackedBlock* blocks,
                              const uint8_t* present, size_t paletteSize, int64_t* uses, ModelCells& cells) {
    const size_t volume = cells.low.size();
    bool needsHigh = false;
    uint32_t table[128];
    for (size_t i = 0; i < paletteSize; ++i) {
        needsHigh = needsHigh || (present[i] != 0 && blocks[i].high != 0);
        if (i < 128) {
            table[i] = CellWord(blocks[i]);
        }
    }
    if (needsHigh) {
        cells.high.assign(volume, 0);
    }
    // Indices below `dense` are all in the palette (most palettes number their entries from 0 on):
    // eight of them are told apart from the others with a few operations on one word.
    size_t dense = 0;
    while (dense < 128 && dense < paletteSize && present[dense] != 0) {
        ++dense;
    }
    VarintRun whole{in,
                    inSize,
                    table,
                    0x0101010101010101ull * (0x80 - dense),  // adds to a byte: bit 7 set when >= dense
                    dense,
                    blocks,
                    present,
                    paletteSize,
                    uses,
                    cells.low.data(),
                    cells.data.data(),
                    needsHigh ? cells.high.data() : nullptr,
                    0,
                    volume,
                    0,
                    false};
    // Where every index takes one byte, as in files of palettes up to 128 entries, cell i is byte
    // i: a big model is decoded in parts side by side, and decoded again in one run should a part
    // meet a longer index after all.
    const int64_t parts =
        uses == nullptr && inSize >= volume ? PartsFor(static_cast<int64_t>(volume), kMaxParts) : 1;
    if (parts > 1) {
        std::vector<VarintCells> faults(static_cast<size_t>(parts));
        SideBySide(parts, [&](int64_t part) {
            VarintRun run = whole;
            run.cell = run.at = volume * static_cast<size_t>(part) / static_cast<size_t>(parts);
            run.endCell = run.inSize = volume * static_cast<size_t>(part + 1) / static_cast<size_t>(parts);
            run.oneByte = true;
            faults[static_cast<size_t>(part)] = DecodeVarintRun(run);
        });
        const bool longer = std::any_of(faults.begin(), faults.end(), [](const VarintCells& f) {
            return f.fault == VarintCells::Fault::Longer;
        });
        if (!longer) {
            for (const VarintCells& fault : faults) {
                if (fault.fault != VarintCells::Fault::None) {
                    return fault;
                }
            }
            return {};
        }
    }
    return DecodeVarintRun(whole);
}

}  // namespace

void ReadSponge(const NBTTagCompound& root, const std::string& fileName, ModelCells& cells) {
    int64_t version = 1;
    if (const NBTTagBase* tag = root.Find("Version")) {
        NBTIntegerValue(tag, version);
    }
    const NBTTagBase& blocks = version >= 3
                                   ? Require<NBTTagCompound>(root, "Blocks", "TAG_Compound", fileName)
                                   : static_cast<const NBTTagBase&>(root);
    cells.format = "sponge-" + std::to_string(std::clamp<int64_t>(version, 1, 3));
    // Sizes are unsigned shorts.
    auto size = [&](const char* key) {
        const int64_t value = RequireInteger(root, key, fileName);
        return dynamic_cast<const NBTTagShort*>(root.Find(key)) != nullptr ? (value & 0xffff) : value;
    };
    const int64_t width = size("Width"), height = size("Height"), length = size("Length");
    const auto& paletteTag = Require<NBTTagCompound>(blocks, "Palette", "TAG_Compound", fileName);
    const char* dataName = version >= 3 ? "Data" : "BlockData";
    const auto& data = Require<NBTTagByteArray>(blocks, dataName, "TAG_Byte_Array", fileName);
    const int64_t volume = CheckModelSize(width, height, length, fileName);
    if (data.value.size() < static_cast<uint64_t>(volume)) {  // a cell takes a byte at least
        Reject(fileName, Quoted(dataName) + " holds " + std::to_string(data.value.size()) +
                             " bytes, fewer than its " + std::to_string(volume) + " cells need");
    }

    std::vector<PaletteEntry> palette;
    for (const NBTTagBase* entry : paletteTag.value) {
        int64_t index = 0;
        if (!NBTIntegerValue(entry, index) || index < 0 || index >= (int64_t{1} << 20)) {
            Reject(fileName, "the palette entry " + Quoted(entry->name) + " has no usable index");
        }
        if (palette.size() <= static_cast<size_t>(index)) {
            palette.resize(static_cast<size_t>(index) + 1);
        }
        palette[static_cast<size_t>(index)] = Entry(entry->name, cells);
    }
    std::vector<int64_t> uses(palette.size(), 0);
    Allocate(cells, width, height, length, fileName);

    // Per palette index: the block and whether the palette has the index. Counted per index only
    // when the palette has a name the block table does not know (to report its cells).
    std::vector<PackedBlock> packed(std::max<size_t>(palette.size(), 128));
    std::vector<uint8_t> present(packed.size(), 0);
    bool count = false;
    for (size_t i = 0; i < palette.size(); ++i) {
        packed[i] = Pack(palette[i].block);
        present[i] = palette[i].present ? 1 : 0;
        count = count || (palette[i].present && !palette[i].block.known);
    }
    VarintCells decoded =
        DecodeVarintCells(data.value.data(), data.value.size(), packed.data(), present.data(), packed.size(),
                          count ? uses.data() : nullptr, cells);
    switch (decoded.fault) {
        case VarintCells::Fault::None:
        case VarintCells::Fault::Longer:  // not past DecodeVarintCells
            break;
        case VarintCells::Fault::Ended:
            Reject(fileName, Quoted(dataName) + " ends at cell " + std::to_string(decoded.cell) + " of " +
                                 std::to_string(cells.low.size()));
        case VarintCells::Fault::TooLong:
            Reject(fileName, Quoted(dataName) + " has a number longer than 5 bytes at byte " +
                                 std::to_string(decoded.at));
        case VarintCells::Fault::NotInPalette:
            Reject(fileName, "palette index " + std::to_string(decoded.value) + " at cell " +
                                 std::to_string(decoded.cell) + " is not in the palette");
    }
    CountUnknown(cells, palette, uses);

    const char* entitiesKey = version >= 2 ? "BlockEntities" : "TileEntities";
    if (auto* list = dynamic_cast<NBTTagContainer*>(blocks.Find(entitiesKey))) {
        for (NBTTagBase* entity : std::vector<NBTTagBase*>(list->value)) {
            const auto* pos = entity != nullptr ? Child<NBTTagIntArray>(*entity, "Pos") : nullptr;
            if (pos != nullptr && pos->value.size() == 3) {
                KeepBlockEntity(cells, *list, entity, pos->value[0], pos->value[1], pos->value[2]);
            }
        }
    }
}

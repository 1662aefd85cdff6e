#include "world/formats/ReaderSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#include "world/Printable.h"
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

// Where a run of varint cells reads and writes; see DecodeVarintRun.
struct VarintRun {
    const uint8_t* in;
    size_t inSize;                     // the run reads no byte at or past this
    const CellSections::Index* table;  // the model's index of each palette index
    uint64_t below;                    // see DecodeVarintCells
    size_t dense;
    const uint8_t* present;
    size_t paletteSize;
    int64_t* uses;
    CellSections* out;
    size_t cell, endCell, at;  // cells [cell, endCell), whole rows of the model, from byte `at` on
    bool oneByte;              // stop with Fault::Longer at an index of more than one byte
};

// Decodes one run of whole rows of cells (x fastest, then z, then y), each row into a buffer put
// into the model at once. Kept apart from the reader, with locals only, so the loop stays in
// registers: eight one-byte indices at a time where the data has them (the common case), one varint
// at a time elsewhere; a row of air put into sections that hold nothing yet costs nothing.
VarintCells DecodeVarintRun(const VarintRun run) {
    const uint8_t* const in = run.in;
    const size_t inSize = run.inSize;
    const CellSections::Index* const table = run.table;
    const uint64_t below = run.below;
    const size_t dense = run.dense;
    const uint8_t* const present = run.present;
    const size_t paletteSize = run.paletteSize;
    int64_t* const uses = run.uses;
    CellSections& out = *run.out;
    const size_t width = static_cast<size_t>(out.Width());
    const size_t length = static_cast<size_t>(out.Length());
    std::vector<CellSections::Index> row(width);
    CellSections::Index* const buffer = row.data();
    size_t at = run.at;
    for (size_t first = run.cell; first < run.endCell; first += width) {
        size_t x = 0;
        while (x < width) {
            if (uses == nullptr && dense > 0) {
                bool decoded = false;
                while (x + 8 <= width && at + 8 <= inSize) {
                    uint64_t word;
                    std::memcpy(&word, in + at, 8);
                    // Every byte below 0x80 (one-byte varints) and, added to 0x80 - dense, still below it.
                    if (((word | (word + below)) & 0x8080808080808080ull) != 0) {
                        break;  // a longer index, or one past the dense part: one at a time below
                    }
#pragma GCC unroll 8
                    for (int k = 0; k < 8; ++k) {
                        buffer[x + static_cast<size_t>(k)] = table[in[at + static_cast<size_t>(k)]];
                    }
                    x += 8;
                    at += 8;
                    decoded = true;
                }
                if (decoded) {
                    continue;
                }
            }
            if (at >= inSize) {
                return {VarintCells::Fault::Ended, first + x, at, 0};
            }
            uint32_t value = in[at++];
            if (value >= 0x80) {  // more bytes follow
                if (run.oneByte) {
                    return {VarintCells::Fault::Longer, first + x, at - 1, 0};
                }
                value &= 0x7f;
                for (int shift = 7;; shift += 7) {
                    if (at >= inSize) {
                        return {VarintCells::Fault::Ended, first + x, at, 0};
                    }
                    if (shift > 28) {
                        return {VarintCells::Fault::TooLong, first + x, at, 0};
                    }
                    const uint8_t b = in[at++];
                    value |= static_cast<uint32_t>(b & 0x7f) << shift;
                    if ((b & 0x80) == 0) {
                        break;
                    }
                }
                if (value >= paletteSize) {
                    return {VarintCells::Fault::NotInPalette, first + x, at, value};
                }
            }
            if (present[value] == 0) {  // a one-byte index is below the table's 128 entries
                return {VarintCells::Fault::NotInPalette, first + x, at, value};
            }
            if (uses != nullptr) {
                ++uses[value];
            }
            buffer[x++] = table[value];
        }
        const size_t line = first / width;
        out.PutRow(0, static_cast<int64_t>(line / length), static_cast<int64_t>(line % length), buffer,
                   static_cast<int64_t>(width), false);
    }
    return {};
}

// Fills every cell of the model from varints of palette indices. `present` says which of the
// `paletteSize` indices the palette has; `uses`, when given, counts the cells of each index.
VarintCells DecodeVarintCells(const uint8_t* in, size_t inSize, const CellSections::Index* table,
                              const uint8_t* present, size_t paletteSize, int64_t* uses, ModelCells& cells) {
    const size_t width = static_cast<size_t>(cells.width);
    const size_t rows = static_cast<size_t>(cells.height) * static_cast<size_t>(cells.length);
    const size_t volume = rows * width;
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
                    present,
                    paletteSize,
                    uses,
                    &cells.sections,
                    0,
                    volume,
                    0,
                    false};
    // Where every index takes one byte, as in files of palettes up to 128 entries, cell i is byte
    // i: a big model is decoded in parts of whole rows side by side, and decoded again in one run
    // should a part meet a longer index after all.
    const int64_t parts =
        uses == nullptr && inSize >= volume
            ? PartsFor(static_cast<int64_t>(volume), std::min<int64_t>(kMaxParts, static_cast<int64_t>(rows)))
            : 1;
    if (parts > 1) {
        std::vector<VarintCells> faults(static_cast<size_t>(parts));
        SideBySide(parts, [&](int64_t part) {
            VarintRun run = whole;
            run.cell = run.at = rows * static_cast<size_t>(part) / static_cast<size_t>(parts) * width;
            run.endCell = run.inSize =
                rows * static_cast<size_t>(part + 1) / static_cast<size_t>(parts) * width;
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

// The biomes of a Sponge schematic: a palette of names and one varint index per column
// (version 2) or cell (version 3). Biomes that cannot be read are left out with a warning: the
// blocks are still the build.
void ReadBiomes(const NBTTagBase* paletteTag, const NBTTagBase* dataTag, size_t count, bool columns,
                const std::string& fileName, ModelCells& cells) {
    const auto* paletteCompound = dynamic_cast<const NBTTagCompound*>(paletteTag);
    const auto* data = dynamic_cast<const NBTTagByteArray*>(dataTag);
    if (paletteCompound == nullptr || data == nullptr) {
        return;
    }
    auto leaveOut = [&](const std::string& why) {
        std::fprintf(stderr, "%s: biomes left out: %s\n", Printable(fileName, 4096).c_str(), why.c_str());
        cells.biomes = ModelBiomes();
    };
    ModelBiomes& biomes = cells.biomes;
    std::vector<uint8_t> present;
    for (const NBTTagBase* entry : paletteCompound->value) {
        int64_t index = 0;
        if (entry == nullptr || !NBTIntegerValue(entry, index) || index < 0 || index > 65535) {
            return leaveOut("the palette entry " + Quoted(entry != nullptr ? entry->name : "") +
                            " has no index from 0 to 65535");
        }
        if (biomes.palette.size() <= static_cast<size_t>(index)) {
            biomes.palette.resize(static_cast<size_t>(index) + 1);
            present.resize(static_cast<size_t>(index) + 1, 0);
        }
        biomes.palette[static_cast<size_t>(index)] = entry->name;
        present[static_cast<size_t>(index)] = 1;
    }
    if (biomes.palette.empty()) {
        return;
    }
    biomes.columns = columns;
    biomes.low.assign(count, 0);
    if (biomes.palette.size() > 256) {
        biomes.high.assign(count, 0);
    }
    const std::vector<uint8_t>& in = data->value;
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t value = 0;
        for (int shift = 0;; shift += 7) {
            if (at >= in.size()) {
                return leaveOut("their data ends at entry " + std::to_string(i) + " of " +
                                std::to_string(count));
            }
            if (shift > 28) {
                return leaveOut("their data has a number longer than 5 bytes at byte " + std::to_string(at));
            }
            const uint8_t b = in[at++];
            value |= static_cast<uint32_t>(b & 0x7f) << shift;
            if ((b & 0x80) == 0) {
                break;
            }
        }
        if (value >= present.size() || present[value] == 0) {
            return leaveOut("index " + std::to_string(value) + " at entry " + std::to_string(i) +
                            " is not in their palette");
        }
        biomes.low[i] = static_cast<uint8_t>(value);
        if (!biomes.high.empty()) {
            biomes.high[i] = static_cast<uint8_t>(value >> 8);
        }
    }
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
    cells.dataVersion = DataVersionAt(root, "DataVersion");
    cells.states->SetDataVersion(cells.dataVersion);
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

    // Per palette index: the model's index of its block and whether the palette has the index.
    // Counted per index only when the palette has a name the block table does not know (to report
    // its cells).
    std::vector<CellSections::Index> table(std::max<size_t>(palette.size(), 128), 0);
    std::vector<uint8_t> present(table.size(), 0);
    bool count = false;
    for (size_t i = 0; i < palette.size(); ++i) {
        if (palette[i].present) {
            table[i] = IndexOf(cells, palette[i].state, fileName);
            present[i] = 1;
            count = count || !palette[i].known;
        }
    }
    VarintCells decoded =
        DecodeVarintCells(data.value.data(), data.value.size(), table.data(), present.data(), table.size(),
                          count ? uses.data() : nullptr, cells);
    switch (decoded.fault) {
        case VarintCells::Fault::None:
        case VarintCells::Fault::Longer:  // not past DecodeVarintCells
            break;
        case VarintCells::Fault::Ended:
            Reject(fileName, Quoted(dataName) + " ends at cell " + std::to_string(decoded.cell) + " of " +
                                 std::to_string(volume));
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
    KeepEntities(cells, dynamic_cast<NBTTagContainer*>(root.Find("Entities")), "Pos", {0, 0, 0});

    if (const NBTTagBase* metadata = root.Find("Metadata")) {
        ReadMetadata(*metadata, "Date", nullptr, cells);
    }
    if (version >= 3) {
        if (const NBTTagBase* biomes = root.Find("Biomes")) {
            ReadBiomes(biomes->Find("Palette"), biomes->Find("Data"), static_cast<size_t>(volume), false,
                       fileName, cells);
        }
    } else {
        ReadBiomes(root.Find("BiomePalette"), root.Find("BiomeData"),
                   static_cast<size_t>(width) * static_cast<size_t>(length), true, fileName, cells);
    }
}

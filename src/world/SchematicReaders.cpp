#include "world/SchematicReaders.h"
#include "world/SideBySide.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#include "world/BlockStates.h"
#include "world/LoadError.h"

namespace {

[[noreturn]] void Reject(const std::string& fileName, const std::string& fault) {
    throw SchematicError(fileName, fault);
}

std::string Quoted(const std::string& key) {
    return "\"" + key + "\"";
}

template <typename T>
const T* Child(const NBTTagBase& parent, const char* key) {
    return dynamic_cast<const T*>(parent.Find(key));
}

template <typename T>
const T& Require(const NBTTagBase& parent, const char* key, const char* wanted, const std::string& fileName) {
    const NBTTagBase* tag = parent.Find(key);
    if (tag == nullptr) {
        Reject(fileName, "missing " + Quoted(key));
    }
    const auto* typed = dynamic_cast<const T*>(tag);
    if (typed == nullptr) {
        Reject(fileName, Quoted(key) + " is a " + NBTTagTypeName(tag->id) + ", not a " + wanted);
    }
    return *typed;
}

int64_t RequireInteger(const NBTTagBase& parent, const char* key, const std::string& fileName,
                       const std::string& where = "") {
    const NBTTagBase* tag = parent.Find(key);
    int64_t value = 0;
    if (tag == nullptr) {
        Reject(fileName, "missing " + Quoted(where + key));
    }
    if (!NBTIntegerValue(tag, value)) {
        Reject(fileName, Quoted(where + key) + " is a " + NBTTagTypeName(tag->id) + ", not an integer");
    }
    return value;
}

// Sizes the cells of a width x height x length model, refusing what cannot be shown before
// anything is allocated.
std::atomic<int64_t> modelCellLimit{kMaxModelCells};

// The model's cell count, once its sizes are checked.
int64_t CheckModelSize(int64_t width, int64_t height, int64_t length, const std::string& fileName) {
    for (auto [name, size] :
         {std::pair{"width", width}, std::pair{"height", height}, std::pair{"length", length}}) {
        if (size <= 0 || size > 65535) {
            Reject(fileName, std::string("the model's ") + name + " is " + std::to_string(size) +
                                 ", outside 1 to 65535");
        }
    }
    const int64_t volume = width * height * length;
    const int64_t limit = modelCellLimit.load(std::memory_order_relaxed);
    if (volume > limit) {
        Reject(fileName, "the model has " + std::to_string(volume) + " cells, more than the " +
                             std::to_string(limit) + " this viewer takes");
    }
    return volume;
}

// Big models are filled on up to this many threads, in parts of at least kCellsPerPart cells: a
// thread costs more than a smaller part does. Zeroing fresh pages and decoding are both about as
// fast per thread as alone.
constexpr int64_t kMaxParts = 4;
constexpr int64_t kCellsPerPart = 256 * 1024;

std::atomic<int> loadThreads{0};

// Makes the model's arrays, empty. Readers check what they can of the document first: a few bytes
// of a damaged file never cost the memory of a model.
void Allocate(ModelCells& cells, int64_t width, int64_t height, int64_t length, const std::string& fileName) {
    const int64_t volume = CheckModelSize(width, height, length, fileName);
    cells.width = static_cast<int32_t>(width);
    cells.height = static_cast<int32_t>(height);
    cells.length = static_cast<int32_t>(length);
    // The two arrays are made side by side: on a big model most of the time goes to the system
    // handing out fresh pages.
    std::vector<uint8_t>* planes[2] = {&cells.low, &cells.data};
    std::atomic<bool> enough{true};
    const int64_t parts = PartsFor(volume, 2);
    SideBySide(parts, [&](int64_t part) {
        for (int64_t p = part; p < 2; p += parts) {
            try {
                planes[p]->assign(static_cast<size_t>(volume), 0);
            } catch (const std::bad_alloc&) {
                enough = false;
            }
        }
    });
    if (!enough) {
        cells.low = {};
        cells.data = {};
        Reject(fileName,
               "the model has " + std::to_string(volume) + " cells, more than fit in this machine's memory");
    }
}

size_t CellOf(const ModelCells& cells, int64_t x, int64_t y, int64_t z) {
    return static_cast<size_t>((y * cells.length + z) * cells.width + x);
}

// A block as the model stores it.
struct PackedBlock {
    uint8_t low = 0, high = 0, data = 0;
};

PackedBlock Pack(const BlockStates::Lookup& block) {
    return {static_cast<uint8_t>(block.id & 0xff), static_cast<uint8_t>(block.id >> 8), block.data};
}

// Writes blocks into the model's arrays; the high bytes are made on the first id that needs them.
class CellWriter {
public:
    explicit CellWriter(ModelCells& cells)
        : cells(cells),
          low(cells.low.data()),
          data(cells.data.data()),
          high(cells.high.empty() ? nullptr : cells.high.data()) {}

    void Put(size_t cell, PackedBlock block) {
        low[cell] = block.low;
        data[cell] = block.data;
        if (high != nullptr) {
            high[cell] = block.high;  // a later region may put a classic block over a later one
        } else if (block.high != 0) {
            cells.high.assign(cells.low.size(), 0);
            high = cells.high.data();
            high[cell] = block.high;
        }
    }

private:
    ModelCells& cells;
    uint8_t* low;
    uint8_t* data;
    uint8_t* high;
};

// Where decoding a Sponge file's cells stopped, and why.
struct VarintCells {
    // Longer: a run that takes one-byte indices only met a longer one.
    enum class Fault { None, Ended, TooLong, NotInPalette, Longer };
    Fault fault = Fault::None;
    size_t cell = 0;     // the cell it stopped at
    size_t at = 0;       // the byte it stopped at
    uint32_t value = 0;  // the index that is not in the palette
};

// A palette index's block as one word, for the loops that decode cells: the low byte of the id,
// its high byte and the data value; the top byte is free for a flag.
uint32_t CellWord(const PackedBlock& b) {
    return uint32_t{b.low} | uint32_t{b.high} << 8 | uint32_t{b.data} << 16;
}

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

// A litematic region's cells as the reader found them: indices packed `bits` to an entry into
// longs, an entry spanning two longs where it falls so, x fastest, then z, then y; placed in the
// model from the cell `origin`.
struct RegionCells {
    const uint64_t* longs = nullptr;
    int bits = 2;
    int64_t extent[3] = {0, 0, 0};
    size_t origin = 0;
};

// Where decoding a region stopped: at an index not in its palette, or cell -1 when it did not.
struct PackedCells {
    int64_t cell = -1;
    uint64_t value = 0;
};

struct PaletteEntry;

// One palette entry: the pair it draws as, and the name a user would recognise.
struct PaletteEntry {
    BlockStates::Lookup block;
    std::string name;
    bool present = false;
};

// A waterlogged block stands in the cells, while they are decoded, as an id of its own (the same
// for the process's life, from the ids of names the table does not know); ResolveWaterlogged puts
// the block back and keeps which cells hold water. With no id left, the water is not kept.
void MarkWaterlogged(PaletteEntry& entry, const BlockProperties& properties, ModelCells& cells) {
    bool waterlogged = false;
    for (const auto& [key, value] : properties) {
        waterlogged = waterlogged || (key == "waterlogged" && value == "true");
    }
    if (!waterlogged || entry.block.id == 0) {
        return;
    }
    BlockStates::Lookup alias = BlockStates::Game().Find(
        "cubiscope:waterlogged/" + std::to_string(entry.block.id) + "/" + std::to_string(entry.block.data));
    if (alias.id == BlockStates::kLastId) {
        return;
    }
    cells.waterAliases[alias.id] = {entry.block.id, entry.block.data};
    alias.known = entry.block.known;  // its name is reported, not the alias's
    entry.block = alias;
}

PaletteEntry Entry(const std::string& state, ModelCells& cells) {
    PaletteEntry entry;
    entry.block = BlockStates::Game().Find(state);
    entry.name = state.substr(0, state.find('['));
    entry.present = true;
    std::string name;
    BlockProperties properties;
    if (BlockStates::ParseState(state, name, properties)) {
        MarkWaterlogged(entry, properties, cells);
    }
    return entry;
}

// A palette compound of Name and Properties, as litematics and structure files write them.
PaletteEntry Entry(const NBTTagBase& compound, const std::string& fileName, const std::string& where,
                   ModelCells& cells) {
    const auto* name = Child<NBTTagString>(compound, "Name");
    if (name == nullptr) {
        Reject(fileName, where + " has no \"Name\"");
    }
    BlockProperties properties;
    if (const auto* list = Child<NBTTagCompound>(compound, "Properties")) {
        for (const NBTTagBase* p : list->value) {
            if (const auto* value = dynamic_cast<const NBTTagString*>(p)) {
                properties.emplace_back(p->name, value->value);
            }
        }
    }
    PaletteEntry entry;
    entry.block = BlockStates::Game().Find(name->value, properties);
    entry.name = name->value;
    entry.present = true;
    MarkWaterlogged(entry, properties, cells);
    return entry;
}

// The cells of one region, with what varies per file fixed at compile time: whether air must
// leave what an earlier region put there (regions that overlap), whether the model has high bytes,
// whether cells are counted per index.
template <bool kKeepBelow, bool kHigh, bool kCount>
PackedCells DecodeRegion(const RegionCells& region, const uint32_t* words, size_t paletteSize, int64_t* uses,
                         ModelCells& cells, int64_t fromY, int64_t toY) {
    constexpr uint32_t kAir = 1u << 25;
    uint8_t* const low = cells.low.data();
    uint8_t* const data = cells.data.data();
    uint8_t* const high = kHigh ? cells.high.data() : nullptr;
    const uint64_t* const longs = region.longs;
    const unsigned bits = static_cast<unsigned>(region.bits);
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    const size_t width = static_cast<size_t>(cells.width);
    const size_t layer = width * static_cast<size_t>(cells.length);
    const int64_t extentX = region.extent[0], extentZ = region.extent[2];
    int64_t i = fromY * extentX * extentZ;
    // A bit reader: `buffer` holds the `available` bits of the current long not read yet.
    const uint64_t startBit = static_cast<uint64_t>(i) * bits;
    const unsigned skipped = static_cast<unsigned>(startBit % 64);
    uint64_t buffer = longs[startBit / 64] >> skipped;
    unsigned available = 64 - skipped;
    size_t next = static_cast<size_t>(startBit / 64) + 1;
    auto read = [&]() {
        uint64_t value;
        if (available >= bits) {
            value = buffer & mask;
            buffer >>= bits;  // bits < 64: the palette has fewer than 2^32 entries
            available -= bits;
        } else {  // the entry goes on in the next long
            const uint64_t following = longs[next++];
            value = (buffer | (following << available)) & mask;
            buffer = following >> (bits - available);
            available = 64 - (bits - available);
        }
        return value;
    };
    auto put = [&](uint64_t value, size_t cell) {
        if constexpr (kCount) {
            ++uses[value];
        }
        const uint32_t e = words[value];
        if constexpr (kKeepBelow) {
            if ((e & kAir) != 0) {
                return;
            }
        }
        low[cell] = static_cast<uint8_t>(e);
        data[cell] = static_cast<uint8_t>(e >> 16);
        if constexpr (kHigh) {
            high[cell] = static_cast<uint8_t>(e >> 8);  // a classic block over a later one
        }
    };
    for (int64_t y = fromY; y < toY; ++y) {
        for (int64_t z = 0; z < extentZ; ++z) {
            const size_t row =
                region.origin + static_cast<size_t>(y) * layer + static_cast<size_t>(z) * width;
            int64_t x = 0;
            // Two entries at a time while both are in the current long.
            for (; x + 1 < extentX; x += 2, i += 2) {
                uint64_t first, second;
                if (available >= 2 * bits) {
                    first = buffer & mask;
                    second = (buffer >> bits) & mask;
                    buffer >>= 2 * bits;  // 2 * bits < 64 too
                    available -= 2 * bits;
                } else {
                    first = read();
                    second = read();
                }
                if (first >= paletteSize) {
                    return {i, first};
                }
                if (second >= paletteSize) {
                    return {i + 1, second};
                }
                put(first, row + static_cast<size_t>(x));
                put(second, row + static_cast<size_t>(x) + 1);
            }
            for (; x < extentX; ++x, ++i) {
                const uint64_t value = read();
                if (value >= paletteSize) {
                    return {i, value};
                }
                put(value, row + static_cast<size_t>(x));
            }
        }
    }
    return {};
}

// A region made ready to place in the model: its cells, its palette as words (see CellWord, with
// bit 25 set for air), and whether air must leave what an earlier region put there.
struct RegionJob {
    RegionCells cells;
    std::vector<uint32_t> words;
    bool overlaps = false;
    int64_t* uses = nullptr;  // counts the cells of each index when given
    int64_t modelY = 0;       // the model layer of the region's first layer
};

RegionJob MakeRegionJob(const RegionCells& region, const std::vector<PaletteEntry>& palette, int64_t* uses,
                        bool overlaps, int64_t modelY) {
    constexpr uint32_t kAir = 1u << 25;
    RegionJob job{region, std::vector<uint32_t>(palette.size()), overlaps, uses, modelY};
    for (size_t i = 0; i < palette.size(); ++i) {
        job.words[i] = CellWord(Pack(palette[i].block)) |
                       (palette[i].block.id == 0 && palette[i].block.known ? kAir : 0);
    }
    return job;
}

// Whether the region needs the model's high bytes (a counted one takes the one general path).
bool NeedsHigh(const RegionJob& job) {
    return job.uses != nullptr ||
           std::any_of(job.words.begin(), job.words.end(), [](uint32_t w) { return (w & 0xff00) != 0; });
}

// Places the region's layers [fromY, toY) in the model, whose high bytes are made already where
// any region needs them. The longs are known to be enough.
PackedCells DecodeLayers(const RegionJob& job, ModelCells& cells, int64_t fromY, int64_t toY) {
    const RegionCells& region = job.cells;
    const uint32_t* words = job.words.data();
    const size_t n = job.words.size();
    int64_t* uses = job.uses;
    const bool high = !cells.high.empty();
    if (uses != nullptr) {
        return DecodeRegion<true, true, true>(region, words, n, uses, cells, fromY, toY);
    }
    if (job.overlaps) {
        return high ? DecodeRegion<true, true, false>(region, words, n, uses, cells, fromY, toY)
                    : DecodeRegion<true, false, false>(region, words, n, uses, cells, fromY, toY);
    }
    return high ? DecodeRegion<false, true, false>(region, words, n, uses, cells, fromY, toY)
                : DecodeRegion<false, false, false>(region, words, n, uses, cells, fromY, toY);
}

// Places every region in the model, in order. A big model is cut into bands of model layers
// decoded side by side, each band through every region in order (each region's part of a band
// starts at its own bit of the packed longs), so bands write cells of their own and a later region
// still wins over an earlier one. Returns, per region, its first fault in cell order.
std::vector<PackedCells> DecodeRegions(const std::vector<RegionJob>& jobs, ModelCells& cells) {
    bool counted = false;
    int64_t volume = 0;
    for (const RegionJob& job : jobs) {
        counted = counted || job.uses != nullptr;
        volume += job.cells.extent[0] * job.cells.extent[1] * job.cells.extent[2];
    }
    const int64_t layers = cells.height;
    const int64_t bands = counted ? 1 : PartsFor(volume, layers);
    std::vector<PackedCells> faults(jobs.size() * static_cast<size_t>(bands));
    SideBySide(bands, [&](int64_t band) {
        const int64_t from = layers * band / bands, to = layers * (band + 1) / bands;
        for (size_t r = 0; r < jobs.size(); ++r) {
            const RegionJob& job = jobs[r];
            const int64_t first = std::max<int64_t>(from - job.modelY, 0);
            const int64_t last = std::min<int64_t>(to - job.modelY, job.cells.extent[1]);
            if (first < last) {
                faults[r * static_cast<size_t>(bands) + static_cast<size_t>(band)] =
                    DecodeLayers(job, cells, first, last);
            }
        }
    });
    std::vector<PackedCells> first(jobs.size());
    for (size_t r = 0; r < jobs.size(); ++r) {
        for (int64_t band = 0; band < bands && first[r].cell < 0; ++band) {
            first[r] = faults[r * static_cast<size_t>(bands) + static_cast<size_t>(band)];
        }
    }
    return first;
}

void CountUnknown(ModelCells& cells, const std::vector<PaletteEntry>& palette,
                  const std::vector<int64_t>& uses) {
    for (size_t i = 0; i < palette.size(); ++i) {
        if (palette[i].present && !palette[i].block.known && uses[i] > 0) {
            cells.unknownNames[palette[i].name] += uses[i];
        }
    }
}

// Moves a block entity compound out of the list that holds it into the model, at a cell of the
// model; one outside the model stays with the document.
void KeepBlockEntity(ModelCells& cells, NBTTagContainer& list, NBTTagBase* entity, int64_t x, int64_t y,
                     int64_t z) {
    if (x < 0 || y < 0 || z < 0 || x >= cells.width || y >= cells.height || z >= cells.length) {
        return;
    }
    std::replace(list.value.begin(), list.value.end(), entity, static_cast<NBTTagBase*>(nullptr));
    entity->parent = nullptr;
    cells.blockEntities[static_cast<int32_t>(CellOf(cells, x, y, z))] = NBTTagPtr(entity);
}

}  // namespace

void ResolveWaterlogged(ModelCells& cells) {
    if (cells.waterAliases.empty() || cells.high.empty()) {
        return;
    }
    uint8_t* const low = cells.low.data();
    uint8_t* const high = cells.high.data();
    uint8_t* const data = cells.data.data();
    bool anyHigh = false;
    for (size_t i = 0, n = cells.low.size(); i < n; ++i) {
        if (high[i] == 0) {
            continue;
        }
        const auto alias = cells.waterAliases.find(low[i] | high[i] << 8);
        if (alias != cells.waterAliases.end()) {
            low[i] = static_cast<uint8_t>(alias->second.first & 0xff);
            high[i] = static_cast<uint8_t>(alias->second.first >> 8);
            data[i] = alias->second.second;
            cells.waterlogged.push_back(static_cast<uint32_t>(i));
        }
        anyHigh = anyHigh || high[i] != 0;
    }
    if (!anyHigh) {
        std::vector<uint8_t>().swap(cells.high);
    }
    cells.waterAliases.clear();
}

int64_t PartsFor(int64_t cells, int64_t most) {
    const int threads = loadThreads.load(std::memory_order_relaxed);
    const int64_t cores = std::max<int64_t>(1, threads > 0 ? threads : std::thread::hardware_concurrency());
    return std::max<int64_t>(1, std::min({cores, kMaxParts, most, cells / kCellsPerPart}));
}

void SetLoadThreads(int threads) {
    loadThreads.store(std::max(threads, 0), std::memory_order_relaxed);
}

void SetModelCellLimit(int64_t cells) {
    modelCellLimit.store(std::clamp<int64_t>(cells, 0, kMaxModelCells), std::memory_order_relaxed);
}

SchematicKind DetectSchematicKind(const NBTTagCompound*& root) {
    if (const auto* wrapped = Child<NBTTagCompound>(*root, "Schematic")) {
        root = wrapped;  // a version 3 file: everything inside "Schematic"
    }
    if (root->Find("BlockData") != nullptr || Child<NBTTagCompound>(*root, "Blocks") != nullptr ||
        (root->Find("Palette") != nullptr && root->Find("Blocks") == nullptr)) {
        return SchematicKind::Sponge;
    }
    if (Child<NBTTagCompound>(*root, "Regions") != nullptr) {
        return SchematicKind::Litematic;
    }
    if (root->Find("blocks") != nullptr &&
        (root->Find("palette") != nullptr || root->Find("palettes") != nullptr)) {
        return SchematicKind::Structure;
    }
    if (root->Find("Width") != nullptr || root->Find("Blocks") != nullptr ||
        root->Find("Height") != nullptr || root->Find("Length") != nullptr) {
        return SchematicKind::Classic;
    }
    return SchematicKind::None;
}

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

void ReadLitematic(const NBTTagCompound& root, const std::string& fileName, ModelCells& cells) {
    int64_t version = 0;
    NBTIntegerValue(root.Find("Version"), version);
    cells.format = "litematic-" + std::to_string(version);
    const auto& regions = Require<NBTTagCompound>(root, "Regions", "TAG_Compound", fileName);

    // Each region's box: its corner nearest the origin and its extent, from a position and a size
    // that is negative on an axis where the region extends the other way.
    struct Region {
        const NBTTagCompound* tag;
        std::string name;
        int64_t min[3];
        int64_t extent[3];
    };
    std::vector<Region> boxes;
    int64_t low[3] = {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max(),
                      std::numeric_limits<int64_t>::max()};
    int64_t high[3] = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min(),
                       std::numeric_limits<int64_t>::min()};
    for (const NBTTagBase* child : regions.value) {
        const auto* region = dynamic_cast<const NBTTagCompound*>(child);
        if (region == nullptr) {
            continue;
        }
        const std::string where = "Regions." + child->name + ".";
        const auto& position = Require<NBTTagCompound>(*region, "Position", "TAG_Compound", fileName);
        const auto& size = Require<NBTTagCompound>(*region, "Size", "TAG_Compound", fileName);
        Region box{region, child->name, {}, {}};
        const char* axes[] = {"x", "y", "z"};
        for (int a = 0; a < 3; ++a) {
            const int64_t p = RequireInteger(position, axes[a], fileName, where + "Position.");
            const int64_t n = RequireInteger(size, axes[a], fileName, where + "Size.");
            if (n == 0 || n < -65535 || n > 65535 || p < -(int64_t{1} << 30) || p > (int64_t{1} << 30)) {
                Reject(fileName, "region " + Quoted(child->name) + " has a size of " + std::to_string(n) +
                                     " at " + std::to_string(p) + " along " + axes[a]);
            }
            box.min[a] = n > 0 ? p : p + n + 1;
            box.extent[a] = n > 0 ? n : -n;
            low[a] = std::min(low[a], box.min[a]);
            high[a] = std::max(high[a], box.min[a] + box.extent[a]);
        }
        boxes.push_back(box);
    }
    if (boxes.empty()) {
        Reject(fileName, "not a schematic: no block data found (a litematic without regions)");
    }
    cells.regions = static_cast<int>(boxes.size());

    // Every region's palette and the length of its states, before the model is made.
    struct Checked {
        const NBTTagLongArray* states;
        std::vector<PaletteEntry> palette;
        int bits;
    };
    std::vector<Checked> checked;
    for (const Region& box : boxes) {
        const std::string where = "region " + Quoted(box.name);
        const auto& paletteTag =
            Require<NBTTagContainer>(*box.tag, "BlockStatePalette", "TAG_List", fileName);
        const auto& states = Require<NBTTagLongArray>(*box.tag, "BlockStates", "TAG_Long_Array", fileName);
        if (paletteTag.value.empty()) {
            Reject(fileName, where + " has an empty palette");
        }
        std::vector<PaletteEntry> palette;
        for (const NBTTagBase* entry : paletteTag.value) {
            palette.push_back(
                Entry(*entry, fileName, where + "'s palette entry " + std::to_string(palette.size()), cells));
        }
        int bits = 2;
        while ((size_t{1} << bits) < palette.size()) {
            ++bits;
        }
        const int64_t volume = box.extent[0] * box.extent[1] * box.extent[2];
        const uint64_t needed = (static_cast<uint64_t>(volume) * static_cast<uint64_t>(bits) + 63) / 64;
        if (states.value.size() < needed) {
            Reject(fileName, where + "'s \"BlockStates\" holds " + std::to_string(states.value.size()) +
                                 " longs, fewer than the " + std::to_string(needed) + " its " +
                                 std::to_string(volume) + " cells need");
        }
        checked.push_back({&states, std::move(palette), bits});
    }
    Allocate(cells, high[0] - low[0], high[1] - low[1], high[2] - low[2], fileName);

    std::vector<RegionJob> jobs;
    std::vector<std::vector<int64_t>> uses(boxes.size());
    for (size_t r = 0; r < boxes.size(); ++r) {
        const Region& box = boxes[r];
        const std::vector<PaletteEntry>& palette = checked[r].palette;
        bool count = false;
        for (const PaletteEntry& entry : palette) {
            count = count || !entry.block.known;
        }
        if (count) {
            uses[r].assign(palette.size(), 0);
        }
        RegionCells region;
        region.longs = reinterpret_cast<const uint64_t*>(checked[r].states->value.data());
        region.bits = checked[r].bits;
        for (int a = 0; a < 3; ++a) {
            region.extent[a] = box.extent[a];
        }
        region.origin = CellOf(cells, box.min[0] - low[0], box.min[1] - low[1], box.min[2] - low[2]);
        // Air in a region that overlaps no earlier one can be written like any block: the cells
        // under it are still empty.
        bool overlaps = false;
        for (const Region* earlier = boxes.data(); earlier != &box; ++earlier) {
            bool apart = false;
            for (int a = 0; a < 3; ++a) {
                apart = apart || earlier->min[a] + earlier->extent[a] <= box.min[a] ||
                        box.min[a] + box.extent[a] <= earlier->min[a];
            }
            overlaps = overlaps || !apart;
        }
        jobs.push_back(
            MakeRegionJob(region, palette, count ? uses[r].data() : nullptr, overlaps, box.min[1] - low[1]));
        if (NeedsHigh(jobs.back()) && cells.high.empty()) {
            cells.high.assign(cells.low.size(), 0);
        }
    }
    const std::vector<PackedCells> faults = DecodeRegions(jobs, cells);
    for (size_t r = 0; r < boxes.size(); ++r) {
        if (faults[r].cell >= 0) {
            Reject(fileName, "region " + Quoted(boxes[r].name) + ": palette index " +
                                 std::to_string(faults[r].value) + " at cell " +
                                 std::to_string(faults[r].cell) + " is not in its palette of " +
                                 std::to_string(checked[r].palette.size()));
        }
    }
    for (size_t r = 0; r < boxes.size(); ++r) {
        const Region& box = boxes[r];
        if (!uses[r].empty()) {
            CountUnknown(cells, checked[r].palette, uses[r]);
        }
        if (auto* list = dynamic_cast<NBTTagContainer*>(box.tag->Find("TileEntities"))) {
            for (NBTTagBase* entity : std::vector<NBTTagBase*>(list->value)) {
                int64_t x = 0, y = 0, z = 0;
                if (entity != nullptr && NBTIntegerValue(entity->Find("x"), x) &&
                    NBTIntegerValue(entity->Find("y"), y) && NBTIntegerValue(entity->Find("z"), z)) {
                    KeepBlockEntity(cells, *list, entity, box.min[0] - low[0] + x, box.min[1] - low[1] + y,
                                    box.min[2] - low[2] + z);
                }
            }
        }
    }
}

void ReadStructure(const NBTTagCompound& root, const std::string& fileName, ModelCells& cells) {
    cells.format = "structure";
    // A list of ints and an int array are held by one class.
    const auto* size = Child<NBTTagIntArray>(root, "size");
    if (size == nullptr || size->value.size() != 3) {
        Reject(fileName, "\"size\" is missing or not three integers");
    }
    const int64_t width = size->value[0], height = size->value[1], length = size->value[2];
    CheckModelSize(width, height, length, fileName);

    const NBTTagContainer* paletteTag = Child<NBTTagContainer>(root, "palette");
    if (paletteTag == nullptr) {
        if (const auto* palettes = Child<NBTTagContainer>(root, "palettes");
            palettes != nullptr && !palettes->value.empty()) {
            paletteTag = dynamic_cast<const NBTTagContainer*>(palettes->value.front());
        }
    }
    if (paletteTag == nullptr) {
        Reject(fileName, "missing \"palette\"");
    }
    std::vector<PaletteEntry> palette;
    for (const NBTTagBase* entry : paletteTag->value) {
        palette.push_back(Entry(*entry, fileName, "palette entry " + std::to_string(palette.size()), cells));
    }
    std::vector<int64_t> uses(palette.size(), 0);

    auto* blocks = dynamic_cast<NBTTagContainer*>(root.Find("blocks"));
    if (blocks == nullptr) {
        Reject(fileName, "\"blocks\" is not a list");
    }
    // Every block is checked before the model is made.
    struct Placed {
        NBTTagBase* block;
        size_t state;
        int64_t x, y, z;
    };
    std::vector<Placed> placed;
    placed.reserve(blocks->value.size());
    for (NBTTagBase* block : blocks->value) {
        const std::string where = "block " + std::to_string(placed.size());
        if (block == nullptr || dynamic_cast<const NBTTagCompound*>(block) == nullptr) {
            Reject(fileName, where + " is not a compound");
        }
        const int64_t state = RequireInteger(*block, "state", fileName, where + ": ");
        const auto* pos = Child<NBTTagIntArray>(*block, "pos");
        if (pos == nullptr || pos->value.size() != 3) {
            Reject(fileName, where + " has no \"pos\" of three integers");
        }
        const int64_t x = pos->value[0], y = pos->value[1], z = pos->value[2];
        if (x < 0 || y < 0 || z < 0 || x >= width || y >= height || z >= length) {
            Reject(fileName, where + " at " + std::to_string(x) + " " + std::to_string(y) + " " +
                                 std::to_string(z) + " is outside the size " + std::to_string(width) + " x " +
                                 std::to_string(height) + " x " + std::to_string(length));
        }
        if (state < 0 || static_cast<uint64_t>(state) >= palette.size()) {
            Reject(fileName, where + ": state " + std::to_string(state) + " is not in the palette of " +
                                 std::to_string(palette.size()));
        }
        placed.push_back({block, static_cast<size_t>(state), x, y, z});
    }
    Allocate(cells, width, height, length, fileName);
    CellWriter writer(cells);
    for (const Placed& p : placed) {
        ++uses[p.state];
        writer.Put(CellOf(cells, p.x, p.y, p.z), Pack(palette[p.state].block));
        if (auto* nbt = dynamic_cast<NBTTagCompound*>(p.block->Find("nbt"))) {
            KeepBlockEntity(cells, *static_cast<NBTTagContainer*>(p.block), nbt, p.x, p.y, p.z);
        }
    }
    CountUnknown(cells, palette, uses);
}

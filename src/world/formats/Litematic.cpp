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

}  // namespace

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
    for (const Region& box : boxes) {
        cells.regionBoxes.push_back(
            {box.name, static_cast<int32_t>(box.min[0] - low[0]), static_cast<int32_t>(box.min[1] - low[1]),
             static_cast<int32_t>(box.min[2] - low[2]), static_cast<int32_t>(box.extent[0]),
             static_cast<int32_t>(box.extent[1]), static_cast<int32_t>(box.extent[2])});
    }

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

#include "world/formats/ReaderSupport.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#include "world/MemoryBudget.h"
#include "world/SideBySide.h"

using namespace readers;

namespace {

// A litematic region's cells as the reader found them: indices packed `bits` to an entry into
// longs, an entry spanning two longs where it falls so, x fastest, then z, then y; placed in the
// model with its first cell at `origin`.
struct RegionCells {
    const uint64_t* longs = nullptr;
    int bits = 2;
    int64_t extent[3] = {0, 0, 0};
    int64_t origin[3] = {0, 0, 0};
};

// Where decoding a region stopped: at an index not in its palette, or cell -1 when it did not.
struct PackedCells {
    int64_t cell = -1;
    uint64_t value = 0;
};

// Whether the `count` entries from entry `first` on are all 0 bits.
bool ZeroEntries(const uint64_t* longs, int bits, int64_t first, int64_t count) {
    uint64_t from = static_cast<uint64_t>(first) * static_cast<uint64_t>(bits);
    const uint64_t to = from + static_cast<uint64_t>(count) * static_cast<uint64_t>(bits);
    while (from < to) {
        const uint64_t word = from / 64, shift = from % 64;
        const uint64_t take = std::min<uint64_t>(64 - shift, to - from);
        const uint64_t mask = take == 64 ? ~uint64_t{0} : ((uint64_t{1} << take) - 1) << shift;
        if ((longs[word] & mask) != 0) {
            return false;
        }
        from += take;
    }
    return true;
}

// A region made ready to place in the model: its cells, the model's index of each palette entry,
// and whether air must leave what an earlier region put there.
struct RegionJob {
    RegionCells cells;
    std::vector<CellSections::Index> indices;
    bool overlaps = false;
    int64_t* uses = nullptr;  // counts the cells of each index when given
};

// Places the region's layers [fromY, toY) in the model, row by row. The longs are known to be
// enough. A row whose entries are all index 0 and that index air is skipped whole: what it would
// put is there already (nothing, or what an earlier region put, which air leaves).
PackedCells DecodeLayers(const RegionJob& job, CellSections& out, int64_t fromY, int64_t toY) {
    const RegionCells& region = job.cells;
    const CellSections::Index* const indices = job.indices.data();
    const uint64_t paletteSize = job.indices.size();
    int64_t* const uses = job.uses;
    const uint64_t* const longs = region.longs;
    const unsigned bits = static_cast<unsigned>(region.bits);
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    const int64_t extentX = region.extent[0], extentZ = region.extent[2];
    const bool airFirst = indices[0] == 0;
    std::vector<CellSections::Index> row(static_cast<size_t>(extentX));
    for (int64_t y = fromY; y < toY; ++y) {
        for (int64_t z = 0; z < extentZ; ++z) {
            const int64_t i = (y * extentZ + z) * extentX;
            if (airFirst && ZeroEntries(longs, region.bits, i, extentX)) {
                if (uses != nullptr) {
                    uses[0] += extentX;
                }
                continue;
            }
            // A bit reader: `buffer` holds the `available` bits of the current long not read yet.
            const uint64_t startBit = static_cast<uint64_t>(i) * bits;
            const unsigned skipped = static_cast<unsigned>(startBit % 64);
            uint64_t buffer = longs[startBit / 64] >> skipped;
            unsigned available = 64 - skipped;
            size_t next = static_cast<size_t>(startBit / 64) + 1;
            for (int64_t x = 0; x < extentX; ++x) {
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
                if (value >= paletteSize) {
                    return {i + x, value};
                }
                if (uses != nullptr) {
                    ++uses[value];
                }
                row[static_cast<size_t>(x)] = indices[value];
            }
            out.PutRow(region.origin[0], region.origin[1] + y, region.origin[2] + z, row.data(), extentX,
                       job.overlaps);
        }
    }
    return {};
}

// Places every region in the model, in order. A big model is cut into bands of model layers
// decoded side by side, each band through every region in order, so bands write cells of their
// own and a later region still wins over an earlier one. Returns, per region, its first fault in
// cell order.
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
            const int64_t first = std::max<int64_t>(from - job.cells.origin[1], 0);
            const int64_t last = std::min<int64_t>(to - job.cells.origin[1], job.cells.extent[1]);
            if (first < last) {
                faults[r * static_cast<size_t>(bands) + static_cast<size_t>(band)] =
                    DecodeLayers(job, cells.sections, first, last);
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
    cells.dataVersion = DataVersionAt(root, "MinecraftDataVersion");
    cells.states->SetDataVersion(cells.dataVersion);
    if (const NBTTagBase* metadata = root.Find("Metadata")) {
        ReadMetadata(*metadata, "TimeCreated", "TimeModified", cells);
    }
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
        cells.regionBoxes.push_back({box.name,
                                     static_cast<int32_t>(box.min[0] - low[0]),
                                     static_cast<int32_t>(box.min[1] - low[1]),
                                     static_cast<int32_t>(box.min[2] - low[2]),
                                     static_cast<int32_t>(box.extent[0]),
                                     static_cast<int32_t>(box.extent[1]),
                                     static_cast<int32_t>(box.extent[2]),
                                     {}});
    }

    std::vector<RegionJob> jobs;
    std::vector<std::vector<int64_t>> uses(boxes.size());
    for (size_t r = 0; r < boxes.size(); ++r) {
        const Region& box = boxes[r];
        const std::vector<PaletteEntry>& palette = checked[r].palette;
        bool count = false;
        for (const PaletteEntry& entry : palette) {
            count = count || !entry.known;
        }
        if (count) {
            uses[r].assign(palette.size(), 0);
        }
        RegionJob job;
        job.cells.longs = reinterpret_cast<const uint64_t*>(checked[r].states->value.data());
        job.cells.bits = checked[r].bits;
        for (int a = 0; a < 3; ++a) {
            job.cells.extent[a] = box.extent[a];
            job.cells.origin[a] = box.min[a] - low[a];
        }
        for (const PaletteEntry& entry : palette) {
            job.indices.push_back(IndexOf(cells, entry.state, fileName));
        }
        job.uses = count ? uses[r].data() : nullptr;
        // Air in a region that overlaps no earlier one can be written like any block: the cells
        // under it are still empty.
        for (const Region* earlier = boxes.data(); earlier != &box; ++earlier) {
            bool apart = false;
            for (int a = 0; a < 3; ++a) {
                apart = apart || earlier->min[a] + earlier->extent[a] <= box.min[a] ||
                        box.min[a] + box.extent[a] <= earlier->min[a];
            }
            job.overlaps = job.overlaps || !apart;
        }
        jobs.push_back(std::move(job));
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
    // A region whose box another one shares keeps its own cells too: in the merged model a later
    // region's blocks stand in its box, and an earlier one's where it has air.
    for (size_t r = 0; r < boxes.size(); ++r) {
        bool shared = false;
        for (size_t o = 0; o < boxes.size() && !shared; ++o) {
            bool apart = o == r;
            for (int a = 0; a < 3 && !apart; ++a) {
                apart = boxes[o].min[a] + boxes[o].extent[a] <= boxes[r].min[a] ||
                        boxes[r].min[a] + boxes[r].extent[a] <= boxes[o].min[a];
            }
            shared = !apart;
        }
        if (!shared) {
            continue;
        }
        CellSections own;
        try {
            own.Reset(static_cast<int32_t>(boxes[r].extent[0]), static_cast<int32_t>(boxes[r].extent[1]),
                      static_cast<int32_t>(boxes[r].extent[2]), MemoryBudget());
        } catch (const std::bad_alloc&) {
            Reject(fileName, "region " + Quoted(boxes[r].name) + " takes more than the memory limit of " +
                                 MemoryText(MemoryBudget()) + " (--memory-limit)");
        }
        RegionJob solo;
        solo.cells = jobs[r].cells;
        solo.cells.origin[0] = solo.cells.origin[1] = solo.cells.origin[2] = 0;
        for (const PaletteEntry& entry : checked[r].palette) {
            solo.indices.push_back(own.Intern(entry.state));
        }
        DecodeLayers(solo, own, 0, boxes[r].extent[1]);
        if (own.OverBudget()) {
            Reject(fileName, "the model holds more blocks than fit in the memory limit of " +
                                 MemoryText(MemoryBudget()) + " (--memory-limit)");
        }
        auto store = std::make_shared<CellStore>();
        store->Adopt(own, *cells.states);
        cells.regionBoxes[r].own = std::move(store);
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
        // Entities from the region's lowest corner, as its blocks.
        const double origin[3] = {static_cast<double>(box.min[0] - low[0]),
                                  static_cast<double>(box.min[1] - low[1]),
                                  static_cast<double>(box.min[2] - low[2])};
        KeepEntities(cells, dynamic_cast<NBTTagContainer*>(box.tag->Find("Entities")), "Pos", origin);
    }
}

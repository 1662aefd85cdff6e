#include "world/formats/ReaderSupport.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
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

namespace {

// Of boxes (corner nearest the origin, extent), which share cells with another and which with
// an earlier one: a sweep along the axis where the corners spread most, each pair that meets on it
// checked on the other two. Past a budget of such pairs (boxes heaped on one another by the
// thousand) every box is taken to share with an earlier one: always right, only dearer.
void FindOverlaps(const std::vector<std::array<int64_t, 6>>& boxes, std::vector<uint8_t>& shared,
                  std::vector<uint8_t>& earlier) {
    const size_t n = boxes.size();
    shared.assign(n, 0);
    earlier.assign(n, 0);
    int axis = 0;
    size_t spread = 0;
    for (int a = 0; a < 3; ++a) {
        std::vector<int64_t> corners(n);
        for (size_t i = 0; i < n; ++i) {
            corners[i] = boxes[i][static_cast<size_t>(a)];
        }
        std::sort(corners.begin(), corners.end());
        const size_t distinct =
            static_cast<size_t>(std::unique(corners.begin(), corners.end()) - corners.begin());
        if (distinct > spread) {
            spread = distinct;
            axis = a;
        }
    }
    const size_t at = static_cast<size_t>(axis);
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return boxes[a][at] < boxes[b][at]; });
    constexpr uint64_t kBudget = uint64_t{1} << 25;
    uint64_t pairs = 0;
    std::vector<uint32_t> active;  // the boxes met so far that reach past the sweep
    for (const uint32_t r : order) {
        const auto& box = boxes[r];
        size_t kept = 0;
        for (const uint32_t o : active) {
            if (boxes[o][at] + boxes[o][at + 3] > box[at]) {
                active[kept++] = o;
            }
        }
        active.resize(kept);
        pairs += kept;
        if (pairs > kBudget) {
            shared.assign(n, 1);
            earlier.assign(n, 1);
            return;
        }
        for (const uint32_t o : active) {
            bool apart = false;
            for (size_t a = 0; a < 3 && !apart; ++a) {
                apart = a != at &&
                        (boxes[o][a] + boxes[o][a + 3] <= box[a] || box[a] + box[a + 3] <= boxes[o][a]);
            }
            if (!apart) {
                shared[o] = shared[r] = 1;
                earlier[std::max(o, r)] = 1;
            }
        }
        active.push_back(r);
    }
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

    std::vector<uint8_t> shares, sharesEarlier;
    {
        std::vector<std::array<int64_t, 6>> corners;
        for (const Region& box : boxes) {
            corners.push_back(
                {box.min[0], box.min[1], box.min[2], box.extent[0], box.extent[1], box.extent[2]});
        }
        FindOverlaps(corners, shares, sharesEarlier);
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
        job.overlaps = sharesEarlier[r] != 0;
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
        if (shares[r] == 0) {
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

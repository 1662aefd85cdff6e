/*
 * Turns a parsed NBT document, or cells made in memory, into a model that is read-only but for its
 * columns. The file constructors go through Load, which finds the format and has it fill a
 * ModelCells; all constructors end in Adopt, which moves those cells into the store and the other
 * members. Lookups by cell then read the store's entries as indices into the shared state palette,
 * with entry 0, air, standing for places outside the cuboid. Columns are small views of the store,
 * made on first request and kept as long as the schematic.
 */
#include "world/Schematic.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "world/BlockStates.h"
#include "world/LoadError.h"
#include "world/MemoryBudget.h"
#include "world/NBTFile.h"
#include "world/Printable.h"
#include "world/SchematicReaders.h"
#include "world/formats/Formats.h"

const Block EmptyBlock{};

namespace {

[[noreturn]] void Reject(const std::string& fileName, const std::string& fault) {
    throw SchematicError(fileName, fault);
}

}  // namespace

// One slot per id from 0 to 65535, null until Make fills it; an id must lie in that range, as Make
// indexes with it unchecked.
std::atomic<Block*> interned::rows[65536];

// Makes all 256 data values of an id at once, so a uint8_t can never index past the row. Threads
// may race to make the same row: one exchange succeeds, the losers free theirs and use the
// winner's, so a given id and data value has one address for good.
const Block& interned::Make(int32_t id, uint8_t data) {
    std::atomic<Block*>& slot = rows[id];
    Block* row = slot.load(std::memory_order_acquire);
    if (row == nullptr) {
        auto made = std::make_unique<Block[]>(256);
        for (int d = 0; d < 256; ++d) {
            made[d] = Block{id, static_cast<uint8_t>(d)};
        }
        Block* expected = nullptr;
        if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) {
            row = made.release();  // kept for the process's life
        } else {
            row = expected;  // another thread made it first
        }
    }
    return row[data];
}

// The counts are clamped to what the cuboid covers: with width 20, base 16 leaves 4 cells and base
// 32 leaves none, and At answers with the empty block beyond them.
BlockColumn::BlockColumn(const CellStore& cells, int baseX, int baseZ)
    : cellStore(&cells),
      originX(baseX),
      originZ(baseZ),
      countX(std::clamp(cells.Width() - baseX, 0, 16)),
      countZ(std::clamp(cells.Length() - baseZ, 0, 16)),
      levels(std::max(cells.Height(), 1)) {
    if (cells.Height() <= 0) {
        countX = countZ = 0;  // no cells at all
    }
}

Schematic::Schematic(const std::string& path) {
    NBTFile file;
    file.Load(path);
    Load(file, path);
}

Schematic::Schematic(wxInputStream& compressed, const std::string& fileName) {
    NBTFile file;
    file.Load(compressed, fileName);
    Load(file, fileName);
}

Schematic::Schematic(ModelCells&& cells) {
    Adopt(cells, cells.format);
}

Schematic::~Schematic() = default;

// Reads whichever kind of schematic the document holds; every tag the model does not keep is
// released when this returns.
void Schematic::Load(NBTFile& file, const std::string& fileName) {
    // Owned here, so the tree lives until the format has read it and Adopt has run. The cast below
    // gives null for a missing root as well as for one of another type.
    NBTTagPtr root = file.TakeRoot();
    auto* compound = dynamic_cast<NBTTagCompound*>(root.get());
    if (compound == nullptr) {
        Reject(fileName, "the root tag is " + std::string(root ? NBTTagTypeName(root->id) : "missing") +
                             ", not a TAG_Compound");
    }
    NBTTagCompound* fields = compound;
    const SchematicFormat* format = FindFormat(fields);
    if (format == nullptr) {
        Reject(fileName, "not a schematic: no block data found");
    }
    ModelCells cells;
    format->Read(*fields, fileName, cells);
    // Checked before Adopt, so a model over the limit ends in an exception and not in a schematic.
    if (cells.sections.OverBudget()) {
        Reject(fileName, "the model holds more blocks than fit in the memory limit of " +
                             MemoryText(MemoryBudget()) + " (--memory-limit)");
    }
    Adopt(cells, fileName);
}

void Schematic::Adopt(ModelCells& cells, const std::string& fileName) {
    unknownNames = std::move(cells.unknownNames);
    // The dimensions and the palette come before the cells, as Volume and the store need them.
    Width = cells.width;
    Height = cells.height;
    Length = cells.length;
    format = cells.format;
    dataVersion = cells.dataVersion;
    regions = cells.regions;
    regionBoxes = std::move(cells.regionBoxes);
    states = cells.states != nullptr ? cells.states : std::make_shared<StatePalette>();
    // Cells arrive either as sections or as flat arrays of low id bytes, optional high id bits and
    // data values; sections are used where they have been sized.
    if (Volume() > 0 && cells.sections.Sized()) {
        store.Adopt(cells.sections, *states);
    } else if (Volume() > 0) {
        store.Assign(Width, Height, Length, cells.low.data(),
                     cells.high.empty() ? nullptr : cells.high.data(), cells.data.data(), *states);
    }
    cells.sections = CellSections();
    // Swapping with an empty vector gives the memory back, which clear() would not.
    for (auto* array : {&cells.low, &cells.high, &cells.data}) {
        std::vector<uint8_t>().swap(*array);
    }
    if (cells.entitiesLeftOut > 0) {
        std::fprintf(stderr, "%s: %lld entities at no position a model can hold left out\n",
                     Printable(fileName, 4096).c_str(), static_cast<long long>(cells.entitiesLeftOut));
    }
    entities = std::move(cells.entities);
    metadata = std::move(cells.metadata);
    biomes = std::move(cells.biomes);
    for (auto& [index, entity] : cells.blockEntities) {
        // The map keeps a plain pointer for lookups while ownedTags takes ownership; moving the
        // owner leaves the tree where it is.
        tileEntities[index] = entity.get();
        ownedTags.push_back(std::move(entity));
    }
    MakeColumnSlots();
}

int64_t Schematic::CellIndex(int x, int y, int z) const {
    // Unsigned arithmetic wraps without undefined behaviour.
    const uint64_t index =
        (static_cast<uint64_t>(static_cast<int64_t>(y)) * static_cast<uint64_t>(int64_t{Length}) +
         static_cast<uint64_t>(static_cast<int64_t>(z))) *
            static_cast<uint64_t>(int64_t{Width}) +
        static_cast<uint64_t>(static_cast<int64_t>(x));
    return static_cast<int64_t>(index);
}

int64_t Schematic::Volume() const {
    if (Width <= 0 || Height <= 0 || Length <= 0) {
        return 0;
    }
    // Widened before multiplying: 2000 * 2000 * 2000 is 8000000000, too much for 32 bits.
    return static_cast<int64_t>(Width) * Height * Length;
}

int Schematic::ColumnLevels() const {
    return std::max(Height, 1);
}

int64_t Schematic::CountBlocks() const {
    return store.Blocks();
}

int64_t Schematic::CountBlocksIn(const std::array<int, 3>& low, const std::array<int, 3>& high) const {
    const int size[3] = {Width, Height, Length};
    int from[3], to[3];
    for (int a = 0; a < 3; ++a) {
        from[a] = std::clamp(low[a], 0, std::max(size[a], 0));
        // Never below the start, so a reversed range counts nothing.
        to[a] = std::clamp(high[a], from[a], std::max(size[a], 0));
    }
    int64_t count = 0;
    for (int y = from[1]; y < to[1]; ++y) {
        for (int z = from[2]; z < to[2]; ++z) {
            for (int x = from[0]; x < to[0]; ++x) {
                // A value is id << 8 | data, so 256 is id 1 with data 0, and anything less has id
                // 0, which is air whatever its data.
                count += store.ValueAt(x, y, z) >= 256 ? 1 : 0;
            }
        }
    }
    return count;
}

NBTTagBase* Schematic::GetTileEntity(int x, int y, int z) const {
    const auto found = tileEntities.find(CellIndex(x, y, z));
    return found == tileEntities.end() ? nullptr : found->second;
}

std::string Schematic::GetBlockState(int x, int y, int z) const {
    return BlockStateName(x, y, z);
}

bool Schematic::Inside(int x, int y, int z) const {
    return x >= 0 && y >= 0 && z >= 0 && x < Width && y < Height && z < Length;
}

bool Schematic::IsWaterlogged(int x, int y, int z) const {
    return Inside(x, y, z) && (*states)[store.EntryAt(x, y, z)].waterlogged;
}

const std::string& Schematic::BlockStateName(int x, int y, int z) const {
    return (*states)[Inside(x, y, z) ? store.EntryAt(x, y, z) : 0].text;
}

const PaletteState& Schematic::StateAt(int x, int y, int z) const {
    return (*states)[StateIndexAt(x, y, z)];
}

uint32_t Schematic::StateIndexAt(int x, int y, int z) const {
    return Inside(x, y, z) ? store.EntryAt(x, y, z) : 0;
}

void Schematic::MakeColumnSlots() {
    // Rounded up, so a width of 17 gets 2 slots, the second covering a single cell.
    slotsX = Width > 0 ? (Width + 15) / 16 : 0;
    slotsZ = Length > 0 ? (Length + 15) / 16 : 0;
    const size_t count = static_cast<size_t>(slotsX) * static_cast<size_t>(slotsZ);
    columnSlots = ZeroTable<BlockColumn*>(count);
}

// Looks without the lock first, then again under it, so each column is built once. The release
// store pairs with the acquire loads here and in GetBlock: whoever sees the pointer sees the
// finished column.
const BlockColumn& Schematic::GetBlockColumn(ColumnKey key) {
    if (key.x < slotsX && key.z < slotsZ) {
        const std::atomic_ref<BlockColumn*> slot(columnSlots[static_cast<size_t>(key.z) * slotsX + key.x]);
        if (BlockColumn* built = slot.load(std::memory_order_acquire)) {
            return *built;
        }
        wxMutexLocker lock(columnLock);
        if (BlockColumn* built = slot.load(std::memory_order_relaxed)) {
            return *built;  // another thread built it meanwhile
        }
        // Kept before it is published: a slot never points at a column that failing to keep it
        // (no memory) would free.
        ownedColumns.push_back(MakeColumn(key));
        BlockColumn* made = ownedColumns.back().get();
        slot.store(made, std::memory_order_release);
        return *made;
    }
    wxMutexLocker lock(columnLock);
    auto found = columns.find(key);
    if (found != columns.end()) {
        return *found->second;
    }
    // The map owns columns through pointers, so the reference outlasts later insertions.
    return *columns.emplace(key, MakeColumn(key)).first->second;
}

std::unique_ptr<BlockColumn> Schematic::MakeColumn(ColumnKey key) const {
    return std::make_unique<BlockColumn>(store, key.x * 16, key.z * 16);
}

/*
 * Turns a fuzz input into file bytes and runs them through two readers in turn: the NBT reader,
 * whose tag tree is then walked, and the schematic loader, whose model is then queried. A
 * LoadError quietly ends that reader's turn, while a model that breaks a checked rule traps. The
 * limits on cells and memory hold for the whole run.
 */
#include "WorldFuzzInput.h"

#include <algorithm>
#include <vector>

#include <wx/mstream.h>

#include "NBTBuilder.h"
#include "world/LoadError.h"
#include "world/MemoryBudget.h"
#include "world/NBTFile.h"
#include "world/Schematic.h"
#include "world/SchematicReaders.h"

namespace {

void Walk(const NBTTagBase* tag, int depth) {
    (void)tag->Description();
    (void)tag->AsUint8();
    (void)tag->Find("a.b");
    (void)tag->Find("");
    if (const auto* container = dynamic_cast<const NBTTagContainer*>(tag)) {
        (void)tag->ElementType();
        for (const NBTTagBase* child : container->value) {
            Walk(child, depth + 1);
        }
    }
}

void ExerciseSchematic(Schematic& schematic) {
    (void)schematic.CountBlocks();
    (void)schematic.Format();
    // A model costs at most a table entry a section and, in the sections that keep cells, one
    // byte a cell up to 256 distinct values, two up to 65,536.
    const CellStore& cells = schematic.Cells();
    const size_t palette = cells.Palette().size();
    const size_t cellBytes = palette <= 256 ? 1 : palette <= 65536 ? 2 : 4;
    if (schematic.ModelBytes() > cells.Sections() * (4 + cellBytes * CellStore::kSectionCells)) {
        // A trap ends the process, so the catch for LoadError in the caller cannot swallow it.
        __builtin_trap();
    }
    (void)schematic.GetBlockState(0, 0, 0);
    (void)schematic.GetBlockState(schematic.Width - 1, schematic.Height - 1, schematic.Length - 1);
    // Every block of a small cuboid through its column, and a band of cells around a large one.
    const int64_t volume = schematic.Volume();
    const int w = std::max(schematic.Width, 0), h = std::max(schematic.Height, 0),
              l = std::max(schematic.Length, 0);
    // Up to 4096 cells, the loops cover the cuboid and one cell beyond each face: 2 x 3 x 4 gives
    // limit 5 and x from -1 to 2. For a larger or empty volume no axis goes past 2, which bounds
    // the time.
    const int limit = volume > 0 && volume <= 4096 ? std::max({w, h, l}) + 1 : 3;
    for (int y = -1; y < std::min(h + 1, limit); ++y) {
        for (int z = -1; z < std::min(l + 1, limit); ++z) {
            for (int x = -1; x < std::min(w + 1, limit); ++x) {
                const Block& block = schematic.GetBlock(x, y, z);
                if (!block.IsEmpty() && (x < 0 || y < 0 || z < 0)) {
                    __builtin_trap();  // outside the cuboid must be empty
                }
                if (const NBTTagBase* entity = schematic.GetTileEntity(x, y, z)) {
                    Walk(entity, 0);
                }
            }
        }
    }
}

}  // namespace

void FuzzWorldInput(const uint8_t* data, size_t size) {
    // Declared first so that it is destroyed last, after the models built under it.
    const FuzzLimits limits;
    if (size == 0) {
        return;
    }
    // Must outlive both streams, which read from this buffer without copying it.
    const std::vector<uint8_t> file = FuzzFileBytes(data, size);
    {
        NBTFile nbt;
        wxMemoryInputStream stream(file.data(), file.size());
        try {
            nbt.Load(stream, "fuzz.nbt");
            if (nbt.Root() != nullptr) {
                Walk(nbt.Root(), 0);
            }
        } catch (const LoadError&) {
        }
    }
    // A new stream starts at byte 0 again, however far the NBT reader got.
    wxMemoryInputStream stream(file.data(), file.size());
    try {
        Schematic schematic(stream, "fuzz.schematic");
        ExerciseSchematic(schematic);
    } catch (const LoadError&) {
    }
}

// Needs at least one byte, since data[0] is read unchecked. Mode 0 gives zlib, 2 gzip, and 1 or 3
// the bytes as stored.
std::vector<uint8_t> FuzzFileBytes(const uint8_t* data, size_t size) {
    const uint8_t mode = data[0];
    std::vector<uint8_t> rest(data + 1, data + size);
    if (mode & 1) {
        return rest;
    }
    return Compress(rest, mode & 2 ? Compression::Gzip : Compression::Zlib, 1);
}

FuzzLimits::FuzzLimits() {
    SetModelCellLimit(int64_t{1} << 24);
    SetMemoryBudget(uint64_t{256} << 20);
}

// Sets fixed values, not the ones found at construction, so of two nested objects the inner one's
// end would lift the outer one's limits.
FuzzLimits::~FuzzLimits() {
    SetModelCellLimit(kMaxModelCells);
    SetMemoryBudget(0);
}

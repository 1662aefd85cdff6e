#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <wx/thread.h>

#include "world/Block.h"
#include "world/CellStore.h"
#include "world/NBTTag.h"
#include "world/SchematicReaders.h"
#include "world/ZeroTable.h"

class NBTFile;
class wxInputStream;
struct ModelCells;

// Identifies a 16 x 16 footprint: cell x / 16 and cell z / 16. Ordered by x, then z.
struct ColumnKey {
    uint16_t x = 0;
    uint16_t z = 0;

    friend bool operator<(const ColumnKey& a, const ColumnKey& b) {
        return a.x != b.x ? a.x < b.x : a.z < b.z;
    }
};

// The blocks of one 16 x 16 footprint over the schematic's height, read straight from the
// schematic's cells: nothing is copied. Cells of the footprint outside the cuboid are empty. Never
// changed once made, so any thread may read it without a lock.
class BlockColumn {
public:
    // The footprint whose first cell is (baseX, 0, baseZ) of `cells`.
    BlockColumn(const CellStore& cells, int baseX, int baseZ);

    int Levels() const { return levels; }
    int ZStride() const { return 16 * levels; }

    const Block& At(int localX, int y, int localZ) const {
        if (localX >= countX || localZ >= countZ) {
            return InternedBlock(0, 0);
        }
        if (y < 0 || y >= cellStore->Height()) {
            return InternedBlock(0, 0);  // no cell at this level
        }
        const uint32_t value = cellStore->ValueAt(originX + localX, y, originZ + localZ);
        return InternedBlock(static_cast<int32_t>(value >> 8), static_cast<uint8_t>(value & 0xff));
    }

private:
    const CellStore* cellStore;
    int originX, originZ;
    int countX, countZ;  // cells of the footprint inside the cuboid
    int levels;
};

// A loaded schematic: Width x Height x Length cells and the tile entities keyed by cell. Reads the
// classic ".schematic" (with "AddBlocks" for ids up to 4095), Sponge ".schem" versions 1 to 3,
// litematics and structure files, chosen by content; modern block states become the Blocks the
// renderers draw through BlockStates.
// Complete when the constructor returns; afterwards only the lazily built columns change.
// GetBlock and GetBlockColumn may be called from any thread: a column is built once under the
// column lock and read without one afterwards; everything else is read-only after loading.
class Schematic {
public:
    // Loads the file. @throw LoadError (cannot open), NBTError (malformed), SchematicError (not a
    // schematic: see Load in Schematic.cpp for what is checked).
    explicit Schematic(const std::string& path);
    // Loads a compressed document from a stream; `fileName` names it in error messages.
    Schematic(wxInputStream& compressed, const std::string& fileName);
    // A model made in memory from its cells (a coarser view of another one): no tile entities.
    explicit Schematic(ModelCells&& cells);
    ~Schematic();
    Schematic(const Schematic&) = delete;
    Schematic& operator=(const Schematic&) = delete;

    // The block of a cell inside the cuboid, or EmptyBlock outside it.
    const Block& GetBlock(int x, int y, int z) {
        if (x < 0 || x >= Width || y < 0 || y >= Height || z < 0 || z >= Length) {
            return EmptyBlock;
        }
        // Inside the cuboid the column has a slot; once built it is read without a lock.
        const size_t slot =
            static_cast<size_t>(z >> 4) * static_cast<size_t>(slotsX) + static_cast<size_t>(x >> 4);
        const BlockColumn* column =
            std::atomic_ref<BlockColumn*>(columnSlots[slot]).load(std::memory_order_acquire);
        if (column == nullptr) {
            column = &GetBlockColumn({static_cast<uint16_t>(x >> 4), static_cast<uint16_t>(z >> 4)});
        }
        return column->At(x & 15, y, z & 15);
    }
    // The tile entity compound registered at the cell index of (x, y, z), or null. The coordinates
    // are not range-checked: the index formula is applied to them as they are.
    NBTTagBase* GetTileEntity(int x, int y, int z) const;
    // The block state of (x, y, z) as its file stores it: "minecraft:oak_stairs[facing=east,
    // half=bottom]"; for a classic file's cell, the state the block table gives its id and data
    // value ("cubiscope:classic_ID[data=D]" for an id the table has nothing for). Outside the
    // cuboid, air.
    std::string GetBlockState(int x, int y, int z) const;
    // The same, as a string the schematic keeps, valid for the schematic's life (scripts compare
    // it where it lies). Any thread.
    const std::string& BlockStateName(int x, int y, int z) const;
    // The state a cell holds, as its file stores it (air outside the cuboid). Any thread.
    const PaletteState& StateAt(int x, int y, int z) const;
    // Its index in States() (0, air, outside the cuboid). Any thread.
    uint32_t StateIndexAt(int x, int y, int z) const;
    // The model's states; the cells hold indices into it.
    const StatePalette& States() const { return *states; }
    const std::shared_ptr<StatePalette>& SharedStates() const { return states; }
    // Whether the cell holds water besides its block (a waterlogged block of a file that keeps
    // block states). Any thread.
    bool IsWaterlogged(int x, int y, int z) const;
    // The column for `key`, created and filled on first use. The reference stays valid for the
    // schematic's life.
    const BlockColumn& GetBlockColumn(ColumnKey key);

    // Cell index (y * Length + z) * Width + x, as the tile entity map keys are: exact for every
    // cell of the cuboid, wrapped to 64 bits for coordinates far outside it.
    int64_t CellIndex(int x, int y, int z) const;
    // Width * Height * Length, or 0 when any dimension is not positive.
    int64_t Volume() const;
    // Levels per column: Height, at least 1.
    int ColumnLevels() const;

    // The cells, as indices into a palette of ids and data values.
    const CellStore& Cells() const { return store; }
    // The cells inside the cuboid that hold a block.
    int64_t CountBlocks() const;
    // Bytes the model keeps for its cells.
    size_t ModelBytes() const { return store.Bytes(); }
    // "classic", "sponge-1" ... "sponge-3", "litematic-4" ..., "structure".
    const std::string& Format() const { return format; }
    // The game's DataVersion the file was written by, or 0 where it does not say (classic files).
    int32_t DataVersion() const { return dataVersion; }
    // The regions of a litematic; 0 for other formats.
    int Regions() const { return regions; }
    // Where each region of a litematic lies in the model, in the file's order; empty for other
    // formats.
    const std::vector<RegionBox>& RegionBoxes() const { return regionBoxes; }
    // The blocks a region of the file holds itself (not those of other regions in its box).
    int64_t RegionBlocks(const RegionBox& box) const {
        return box.own != nullptr
                   ? box.own->Blocks()
                   : CountBlocksIn({box.x, box.y, box.z},
                                   {box.x + box.width, box.y + box.height, box.z + box.length});
    }
    // The cells from `low` to `high` (high exclusive, clamped to the cuboid) that hold a block.
    int64_t CountBlocksIn(const std::array<int, 3>& low, const std::array<int, 3>& high) const;
    const std::map<int64_t, NBTTagBase*>& TileEntities() const { return tileEntities; }
    // The entities, in the file's order: where each is, in cells from the model's lowest corner,
    // and its data in the game's own layout.
    const std::vector<ModelEntity>& Entities() const { return entities; }
    // What the file says of the build: its name, author, description, dates and required mods.
    const ModelMetadata& Metadata() const { return metadata; }
    // The block names of the file the block table does not know, with the cells that hold them:
    // a pack or a mod's jar may still draw them.
    const std::map<std::string, int64_t>& UnknownNames() const { return unknownNames; }
    // The biomes the file keeps (Sponge schematics); empty for the others.
    const ModelBiomes& Biomes() const { return biomes; }
    // Whether the footprint of column (x / 16, z / 16) holds nothing but air.
    bool ColumnIsAir(int x, int z) const {
        return Volume() == 0 || x < 0 || z < 0 || x >= Width || z >= Length || store.ColumnIsAir(x, z);
    }

private:
    // Columns of the footprint, one slot each, set once: read without a lock once built. A
    // column is a small view of the cells.
    ZeroTable<BlockColumn*> columnSlots;  // read and set through atomic_ref
    int slotsX = 0;
    int slotsZ = 0;
    std::vector<std::unique_ptr<BlockColumn>> ownedColumns;  // columnLock
    // Keys beyond the footprint (empty columns), which have no slot; columnLock.
    std::map<ColumnKey, std::unique_ptr<BlockColumn>> columns;
    std::map<int64_t, NBTTagBase*> tileEntities;  // owned, through ownedTags
    std::shared_ptr<StatePalette> states;         // shared with the models made from this one
    std::vector<ModelEntity> entities;
    ModelMetadata metadata;
    ModelBiomes biomes;
    std::map<std::string, int64_t> unknownNames;
    CellStore store;
    std::string format = "classic";
    int32_t dataVersion = 0;
    int regions = 0;
    std::vector<RegionBox> regionBoxes;
    wxMutex columnLock;

public:
    int32_t Width = 0;
    int32_t Length = 0;
    int32_t Height = 0;

private:
    // The tile entities kept from the file, each a whole tree.
    std::vector<NBTTagPtr> ownedTags;

    bool Inside(int x, int y, int z) const;
    void Load(NBTFile& file, const std::string& fileName);
    void Adopt(struct ModelCells& cells, const std::string& fileName);
    std::unique_ptr<BlockColumn> MakeColumn(ColumnKey key) const;
    void MakeColumnSlots();
};

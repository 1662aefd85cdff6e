#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/thread.h>

#include "world/Block.h"
#include "world/NBTTag.h"

class NBTFile;
class wxInputStream;

// Identifies a 16 x 16 footprint: cell x / 16 and cell z / 16. Ordered by x, then z.
struct ColumnKey {
    uint16_t x = 0;
    uint16_t z = 0;

    friend bool operator<(const ColumnKey& a, const ColumnKey& b) {
        return a.x != b.x ? a.x < b.x : a.z < b.z;
    }
};

// The blocks of one 16 x 16 footprint over the levels the schematic uses (at most 256). Cell
// (local x, y, local z) is element localX + level * 16 + localZ * ZStride(), where the level is the
// low 8 bits of y: in a schematic taller than 256, cells y and y + 256 share one element.
// Filled once, then never changed, so any thread may read it without a lock.
class BlockColumn {
public:
    explicit BlockColumn(int levels);

    int Levels() const { return levels_; }
    int ZStride() const { return 16 * levels_; }
    static int Level(int y) { return y & 0xff; }

    const Block& At(int localX, int y, int localZ) const {
        return blocks_[localX + Level(y) * 16 + localZ * ZStride()];
    }
    Block& At(int localX, int y, int localZ) { return blocks_[localX + Level(y) * 16 + localZ * ZStride()]; }
    const Block* Data() const { return blocks_.get(); }

private:
    int levels_;
    std::unique_ptr<Block[]> blocks_;
};

// A loaded ".schematic" file: Width x Height x Length cells and the tile entities keyed by cell.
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
    ~Schematic();
    Schematic(const Schematic&) = delete;
    Schematic& operator=(const Schematic&) = delete;

    // The block of a cell inside the cuboid, or EmptyBlock outside it.
    const Block& GetBlock(int x, int y, int z);
    // The tile entity compound registered at the cell index of (x, y, z), or null. The coordinates
    // are not range-checked: the index formula is applied to them as they are.
    NBTTagBase* GetTileEntity(int x, int y, int z) const;
    // The column for `key`, created and filled on first use. The reference stays valid for the
    // schematic's life.
    const BlockColumn& GetBlockColumn(ColumnKey key);

    // Cell index (y * Length + z) * Width + x, wrapped to 32 bits as the tile entity map keys are.
    int32_t CellIndex(int x, int y, int z) const;
    // Width * Height * Length, or 0 when any dimension is not positive.
    int64_t Volume() const;
    // Levels per column: Height clamped to 1..256.
    int ColumnLevels() const;

    const NBTTagByteArray& BlocksTag() const { return *blocksTag; }
    const NBTTagByteArray& DataTag() const { return *dataTag; }
    const std::map<int32_t, NBTTagBase*>& TileEntities() const { return tileEntities; }

private:
    // Columns of the footprint, one slot each, set once: read without a lock once built.
    std::unique_ptr<std::atomic<BlockColumn*>[]> columnSlots;
    int slotsX = 0;
    int slotsZ = 0;
    std::vector<std::unique_ptr<BlockColumn>> ownedColumns;  // columnLock
    // Keys beyond the footprint (empty columns), which have no slot; columnLock.
    std::map<ColumnKey, std::unique_ptr<BlockColumn>> columns;
    std::map<int32_t, NBTTagBase*> tileEntities;  // owned, through ownedTags
    NBTTagByteArray* blocksTag = nullptr;         // owned, through ownedTags
    NBTTagByteArray* dataTag = nullptr;           // owned, through ownedTags
    wxMutex columnLock;

public:
    int32_t Width = 0;
    int32_t Length = 0;
    int32_t Height = 0;

private:
    // The tags kept from the file (the two arrays and the tile entities), each a whole tree.
    std::vector<NBTTagPtr> ownedTags;

    void Load(NBTFile& file, const std::string& fileName);
    void FillColumn(ColumnKey key, BlockColumn& column) const;
    void MakeColumnSlots();
};

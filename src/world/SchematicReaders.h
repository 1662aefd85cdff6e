#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "world/CellSections.h"
#include "world/CellStore.h"
#include "world/ModelMetadata.h"
#include "world/NBTTag.h"
#include "world/StatePalette.h"

// A litematic region as placed in the model: its corner nearest the origin and its size.
struct RegionBox {
    std::string name;
    int32_t x = 0, y = 0, z = 0;
    int32_t width = 0, height = 0, length = 0;
    // The region's own cells (from its corner), where its box shares cells with another region's;
    // null where the model's cells in its box are its own.
    std::shared_ptr<const CellStore> own;
};

// An entity (an item frame, an armor stand, a minecart, a mob) as the model keeps it: where it is,
// in cells of the model from its lowest corner, and its data in the game's own layout ("id" and
// the fields beside it; no position).
struct ModelEntity {
    double x = 0, y = 0, z = 0;
    NBTTagPtr data;
};

// The cells and block entities of a model as a reader of one file format made them, before the
// schematic takes them over. The cells are in `sections` (their values entries of `states`) (what the model
// costs follows what it holds), or, for a classic file whose arrays hold every cell anyway, in three flat
// arrays of a byte a cell: the low and high bytes of the id, and the data.
struct ModelCells {
    int32_t width = 0, height = 0, length = 0;
    CellSections sections;                        // sized (Sized()) unless the cells are flat
    std::vector<uint8_t> low, high, data;         // (y * length + z) * width + x; high empty when unused
    std::map<int64_t, NBTTagPtr> blockEntities;   // by cell index
    std::vector<ModelEntity> entities;            // in the file's order
    int64_t entitiesLeftOut = 0;                  // at no position a model can hold (NaN, infinite)
    std::string format;                           // "sponge-2", "litematic-6", "structure"
    int32_t dataVersion = 0;                      // the game's data version it was written by; 0 unknown
    int regions = 0;                              // litematics only
    std::vector<RegionBox> regionBoxes;           // litematics only, in the file's order
    std::map<std::string, int64_t> unknownNames;  // names the block table lacks, with their cells
    ModelMetadata metadata;
    ModelBiomes biomes;  // Sponge schematics only
    // The states the cells' values index (a classic file's flat arrays are turned into them when
    // the schematic takes the cells). Shared with the models made from this one.
    std::shared_ptr<StatePalette> states = std::make_shared<StatePalette>();
};

// Each reads one kind into `cells` (world/formats: FindFormat tells which a document is).
// @throw SchematicError naming the file and the fault.
// The classic arrays are moved into `cells`, and its tile entities taken out of `root`.
void ReadClassic(NBTTagCompound& root, const std::string& fileName, ModelCells& cells);
void ReadSponge(const NBTTagCompound& root, const std::string& fileName, ModelCells& cells);
void ReadLitematic(const NBTTagCompound& root, const std::string& fileName, ModelCells& cells);
void ReadStructure(const NBTTagCompound& root, const std::string& fileName, ModelCells& cells);

// The largest model the viewer takes, in cells (sizes of up to 65535 each way), and in sections
// of 16 x 16 x 16 cells: the box costs a table entry a section, whatever it holds.
constexpr int64_t kMaxModelCells = int64_t{65535} * 65535 * 65535;
constexpr int64_t kMaxModelSections = int64_t{1} << 25;
// Lowers the largest model taken from here on, for every thread (the fuzzer keeps its inputs from
// spending its memory on models that are merely big); at most kMaxModelCells.
void SetModelCellLimit(int64_t cells);
// How many threads a big model is read on at most (up to 4); 0, the default, for the machine's
// hardware threads.
void SetLoadThreads(int threads);

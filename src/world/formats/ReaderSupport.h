#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "world/BlockStates.h"
#include "world/LoadError.h"
#include "world/NBTTag.h"
#include "world/SchematicReaders.h"

// What the readers of the formats share: checked access to a document's tags, the model's size
// and arrays, palettes of block states and the block entities kept.
namespace readers {

[[noreturn]] void Reject(const std::string& fileName, const std::string& fault);
std::string Quoted(const std::string& key);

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

// An integer of any width at `key`; `where` names the compound in messages.
int64_t RequireInteger(const NBTTagBase& parent, const char* key, const std::string& fileName,
                       const std::string& where = "");
// The DataVersion an integer at `key` gives, or 0 where there is none (or one no release has).
int32_t DataVersionAt(const NBTTagBase& root, const char* key);
// The model's cell count, once its sizes are checked against what this viewer takes.
int64_t CheckModelSize(int64_t width, int64_t height, int64_t length, const std::string& fileName);
// Sizes the model's cells, all air: nothing is kept for a section until a block is put into it.
// Readers check what they can of the document first.
void Allocate(ModelCells& cells, int64_t width, int64_t height, int64_t length, const std::string& fileName);

// Big models are filled on up to this many threads, in parts of at least kCellsPerPart cells: a
// thread costs more than a smaller part does.
constexpr int64_t kMaxParts = 4;
constexpr int64_t kCellsPerPart = 256 * 1024;

size_t CellOf(const ModelCells& cells, int64_t x, int64_t y, int64_t z);

// The index of a state of the model's palette in the model's cells. @throw SchematicError past
// the distinct blocks a model can hold.
CellSections::Index IndexOf(ModelCells& cells, uint32_t state, const std::string& fileName);

// One entry of a file's palette: its state in the model's palette, whether the block table knows
// it, and the name a user would recognise.
struct PaletteEntry {
    uint32_t state = 0;
    bool known = false;
    std::string name;
    bool present = false;
};
// A palette entry for a block state written as one string.
PaletteEntry Entry(const std::string& state, ModelCells& cells);
// A palette compound of Name and Properties, as litematics and structure files write them.
PaletteEntry Entry(const NBTTagBase& compound, const std::string& fileName, const std::string& where,
                   ModelCells& cells);
// Reports the names the block table lacks, with the cells that use them.
void CountUnknown(ModelCells& cells, const std::vector<PaletteEntry>& palette,
                  const std::vector<int64_t>& uses);
// Turns a block entity as a format keeps it into the game's own layout: "id", the fields beside
// it, and its cell in the model as "x", "y" and "z".
void ToGameLayout(NBTTagCompound& entity, int32_t x, int32_t y, int32_t z);
// Keeps an entity of the document at (x, y, z) in cells of the model, taken out of `list`, in the
// game's own layout: "id" from "Id", the fields from "Data" where a format keeps them there, no
// position ("Pos", "pos"). One at a position that is not a number is left out and counted.
void KeepEntity(ModelCells& cells, NBTTagContainer& list, NBTTagBase* entity, double x, double y, double z);
// The text of a string tag at `key`, or "" where there is none.
std::string StringAt(const NBTTagBase& parent, const char* key);
// An integer tag's value at `key`, or 0 where there is none.
int64_t IntegerAt(const NBTTagBase& parent, const char* key);
// The strings of a list at `key` (a list of strings), or none.
std::vector<std::string> StringsAt(const NBTTagBase& parent, const char* key);
// The name, author and description of a metadata compound, its dates at `createdKey` and
// `modifiedKey` (null: none) and its required mods, into `cells`.
void ReadMetadata(const NBTTagBase& metadata, const char* createdKey, const char* modifiedKey,
                  ModelCells& cells);
// Keeps every entity of `list` ("Pos" or "pos": three doubles) moved by `origin`.
void KeepEntities(ModelCells& cells, NBTTagContainer* list, const char* position, const double (&origin)[3]);
// Keeps a block entity at cell (x, y, z), taken out of `list`, in the game's own layout.
void KeepBlockEntity(ModelCells& cells, NBTTagContainer& list, NBTTagBase* entity, int64_t x, int64_t y,
                     int64_t z);

}  // namespace readers

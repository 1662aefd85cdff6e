/*
 * Shared helpers for the schematic readers: they fetch tags from an NBT tree or reject the file,
 * check and allocate the model's box, turn palette entries into interned states, and move entities
 * out of the document into the model. Faults that make a file unreadable leave through Reject as a
 * SchematicError, while optional fields fall back to empty or 0. Allocate has to run before block
 * entities are kept, because their bounds check and cell index use the sizes it stores. The cell
 * limit and thread count at the end are process-wide atomics that loads read when they start
 * sizing or splitting work.
 */
#include "world/formats/ReaderSupport.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "world/MemoryBudget.h"
#include "world/SideBySide.h"

namespace readers {

[[noreturn]] void Reject(const std::string& fileName, const std::string& fault) {
    throw SchematicError(fileName, fault);
}

std::string Quoted(const std::string& key) {
    return "\"" + key + "\"";
}

// Unlike IntegerAt, a missing tag and one of the wrong type are both fatal here, each with its own
// message. `where` only prefixes the key in that message, as in "Regions.name.Size.x"; the lookup
// uses `key` alone.
int64_t RequireInteger(const NBTTagBase& parent, const char* key, const std::string& fileName,
                       const std::string& where) {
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

std::string StringAt(const NBTTagBase& parent, const char* key) {
    const auto* tag = Child<NBTTagString>(parent, key);
    return tag != nullptr ? tag->value : std::string();
}

// A missing or non-integer tag gives 0, so a caller can't tell it from a stored 0.
int64_t IntegerAt(const NBTTagBase& parent, const char* key) {
    int64_t value = 0;
    return NBTIntegerValue(parent.Find(key), value) ? value : 0;
}

std::vector<std::string> StringsAt(const NBTTagBase& parent, const char* key) {
    const auto* list = Child<NBTTagList<std::string, 8>>(parent, key);
    return list != nullptr ? list->value : std::vector<std::string>();
}

void ReadMetadata(const NBTTagBase& metadata, const char* createdKey, const char* modifiedKey,
                  ModelCells& cells) {
    cells.metadata.name = StringAt(metadata, "Name");
    cells.metadata.author = StringAt(metadata, "Author");
    cells.metadata.description = StringAt(metadata, "Description");
    cells.metadata.created = IntegerAt(metadata, createdKey);
    // A null `modifiedKey` is for formats that have no such field; the time then reads as 0.
    cells.metadata.modified = modifiedKey != nullptr ? IntegerAt(metadata, modifiedKey) : 0;
    cells.metadata.requiredMods = StringsAt(metadata, "RequiredMods");
}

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
    // Each size is at most 65535 by now, so the product stays below 2^48 and can't overflow.
    const int64_t volume = width * height * length;
    const int64_t limit = modelCellLimit.load(std::memory_order_relaxed);
    // Sections are counted rounded up on each axis: a width of 17 takes (17 + 15) / 16 = 2. A long
    // thin box can thus pass the cell limit and still have too many sections.
    const int64_t sections = ((width + 15) / 16) * ((height + 15) / 16) * ((length + 15) / 16);
    if (volume > limit || sections > kMaxModelSections) {
        Reject(fileName,
               "the model's box of " + std::to_string(width) + " x " + std::to_string(height) + " x " +
                   std::to_string(length) + " cells is larger than the " +
                   (volume > limit ? std::to_string(limit) + " cells"
                                   : std::to_string(kMaxModelSections) + " sections of 16 x 16 x 16") +
                   " this viewer takes");
    }
    return volume;
}

std::atomic<int> loadThreads{0};

// Missing, negative and above 2^30 all come back as 0, which also makes the narrowing to 32 bits
// exact.
int32_t DataVersionAt(const NBTTagBase& root, const char* key) {
    int64_t version = 0;
    if (!NBTIntegerValue(root.Find(key), version) || version < 0 || version > (int64_t{1} << 30)) {
        return 0;
    }
    return static_cast<int32_t>(version);
}

void Allocate(ModelCells& cells, int64_t width, int64_t height, int64_t length, const std::string& fileName) {
    // Checked before the casts below, which are exact only for sizes up to 65535.
    const int64_t volume = CheckModelSize(width, height, length, fileName);
    cells.width = static_cast<int32_t>(width);
    cells.height = static_cast<int32_t>(height);
    cells.length = static_cast<int32_t>(length);
    try {
        cells.sections.Reset(cells.width, cells.height, cells.length, MemoryBudget());
    } catch (const std::bad_alloc&) {
        Reject(fileName, "the model's box of " + std::to_string(volume) +
                             " cells takes more than the memory limit of " + MemoryText(MemoryBudget()) +
                             " (--memory-limit)");
    }
}

// x runs fastest, then z, then y. In a model 4 wide and 5 long, cell (1, 2, 3) is (2 * 5 + 3) * 4
// + 1 = 53. The caller checks the bounds.
size_t CellOf(const ModelCells& cells, int64_t x, int64_t y, int64_t z) {
    return static_cast<size_t>((y * cells.length + z) * cells.width + x);
}

CellSections::Index IndexOf(ModelCells& cells, uint32_t state, const std::string& fileName) {
    // Reject doesn't return, so the catch branch needs no value; it turns the table's overflow
    // into an error that names the file.
    try {
        return cells.sections.Intern(state);
    } catch (const std::length_error&) {
        Reject(fileName, "the model holds more than " + std::to_string(CellSections::kMaxValues - 1) +
                             " distinct blocks");
    }
}

PaletteEntry Entry(const std::string& state, ModelCells& cells) {
    PaletteEntry entry;
    entry.state = cells.states->Intern(state);
    entry.known = (*cells.states)[entry.state].known;
    // The name stops at the properties: "minecraft:oak_log[axis=y]" gives "minecraft:oak_log".
    // Without a '[' find returns npos and substr keeps the whole string.
    entry.name = state.substr(0, state.find('['));
    entry.present = true;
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
            // A property whose value isn't a string tag is skipped, and the entry is still used.
            if (const auto* value = dynamic_cast<const NBTTagString*>(p)) {
                properties.emplace_back(p->name, value->value);
            }
        }
    }
    PaletteEntry entry;
    entry.state = cells.states->Intern(name->value, properties);
    entry.known = (*cells.states)[entry.state].known;
    entry.name = name->value;
    entry.present = true;
    return entry;
}

// `uses` runs parallel to `palette` and must be at least as long. Counts are added per name, so
// several states of one block, or the same block in several regions, share a total.
void CountUnknown(ModelCells& cells, const std::vector<PaletteEntry>& palette,
                  const std::vector<int64_t>& uses) {
    for (size_t i = 0; i < palette.size(); ++i) {
        if (palette[i].present && !palette[i].known && uses[i] > 0) {
            cells.unknownNames[palette[i].name] += uses[i];
        }
    }
}

// Moves a block entity compound out of the list that holds it into the model, at a cell of the
// model, in the game's own layout; one outside the model stays with the document.
void KeepBlockEntity(ModelCells& cells, NBTTagContainer& list, NBTTagBase* entity, int64_t x, int64_t y,
                     int64_t z) {
    if (x < 0 || y < 0 || z < 0 || x >= cells.width || y >= cells.height || z >= cells.length) {
        return;
    }
    // The slot is set to null, not erased, so the list gives up ownership without shifting its
    // other entries. The pointer then belongs to the NBTTagPtr below; left in both places it would
    // be freed twice.
    std::replace(list.value.begin(), list.value.end(), entity, static_cast<NBTTagBase*>(nullptr));
    entity->parent = nullptr;
    if (auto* compound = dynamic_cast<NBTTagCompound*>(entity)) {
        ToGameLayout(*compound, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z));
    }
    // A later block entity at the same cell replaces the earlier one.
    cells.blockEntities[static_cast<int64_t>(CellOf(cells, x, y, z))] = NBTTagPtr(entity);
}

namespace {

// The child named so, or null.
NBTTagBase** ChildSlot(NBTTagCompound& compound, std::string_view name) {
    // The result points into the compound's own vector, so it's good only until a child is added
    // or removed.
    for (NBTTagBase*& child : compound.value) {
        if (child != nullptr && child->name == name) {
            return &child;
        }
    }
    return nullptr;
}

void RemoveChild(NBTTagCompound& compound, std::string_view name) {
    if (NBTTagBase** slot = ChildSlot(compound, name)) {
        DeleteNBTTree(*slot);
        compound.value.erase(compound.value.begin() + (slot - compound.value.data()));
    }
}

void SetInt(NBTTagCompound& compound, const char* name, int32_t value) {
    // Dropping the old tag first keeps the name unique, whatever type it had.
    RemoveChild(compound, name);
    auto* tag = new NBTTagInt(value);
    tag->id = 3;
    tag->name = name;
    tag->parent = &compound;
    compound.value.push_back(tag);
}

}  // namespace

void KeepEntity(ModelCells& cells, NBTTagContainer& list, NBTTagBase* entity, double x, double y, double z) {
    auto* compound = dynamic_cast<NBTTagCompound*>(entity);
    if (compound == nullptr) {
        return;
    }
    // An entity at NaN or infinity has no place in the model: it's counted and stays in the
    // document's list.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        ++cells.entitiesLeftOut;
        return;
    }
    std::replace(list.value.begin(), list.value.end(), entity, static_cast<NBTTagBase*>(nullptr));
    entity->parent = nullptr;
    // The zeros are placeholders: ToGameLayout writes x, y and z, and the loop below removes them,
    // since the position is kept as doubles beside the tag.
    ToGameLayout(*compound, 0, 0, 0);
    for (const char* name : {"x", "y", "z", "pos", "blockPos"}) {
        RemoveChild(*compound, name);
    }
    cells.entities.push_back({x, y, z, NBTTagPtr(entity)});
}

void KeepEntities(ModelCells& cells, NBTTagContainer* list, const char* position, const double (&origin)[3]) {
    if (list == nullptr) {
        return;
    }
    // The loop walks a copy of the pointers because KeepEntity writes nulls into the list itself.
    // An entity without exactly three doubles at `position` is skipped.
    for (NBTTagBase* entity : std::vector<NBTTagBase*>(list->value)) {
        const auto* pos = entity != nullptr ? Child<NBTTagList<double, 6>>(*entity, position) : nullptr;
        if (pos != nullptr && pos->value.size() == 3) {
            KeepEntity(cells, *list, entity, pos->value[0] + origin[0], pos->value[1] + origin[1],
                       pos->value[2] + origin[2]);
        }
    }
}

void ToGameLayout(NBTTagCompound& entity, int32_t x, int32_t y, int32_t z) {
    // Sponge 3 keeps the fields under "Data", Sponge 2 beside "Id" and "Pos".
    if (NBTTagBase** data = ChildSlot(entity, "Data"); data != nullptr &&
                                                       dynamic_cast<NBTTagCompound*>(*data) != nullptr &&
                                                       ChildSlot(entity, "Id") != nullptr) {
        // "Data" is unhooked before its children move up, since appending to the entity may move
        // the slot that `data` points to. A child whose name the entity already has stays behind
        // and is deleted with `fields`.
        auto* fields = static_cast<NBTTagCompound*>(*data);
        entity.value.erase(entity.value.begin() + (data - entity.value.data()));
        for (NBTTagBase*& child : fields->value) {
            if (child != nullptr && ChildSlot(entity, child->name) == nullptr) {
                child->parent = &entity;
                entity.value.push_back(std::exchange(child, nullptr));
            }
        }
        DeleteNBTTree(fields);
    }
    // An existing lower-case "id" wins; "Id" is then left as it is.
    if (NBTTagBase** id = ChildSlot(entity, "Id"); id != nullptr && ChildSlot(entity, "id") == nullptr) {
        (*id)->name = "id";
    }
    RemoveChild(entity, "Pos");
    SetInt(entity, "x", x);
    SetInt(entity, "y", y);
    SetInt(entity, "z", z);
}

}  // namespace readers

using namespace readers;

int UsableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts the CPUs this process may run on, which can be fewer than the
    // machine has. If the call fails, hardware_concurrency stands in, and as that may return 0 the
    // result is raised to 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return CPU_COUNT(&set);
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int64_t PartsFor(int64_t cells, int64_t most) {
    const int threads = loadThreads.load(std::memory_order_relaxed);
    const int64_t cores = std::max<int64_t>(1, threads > 0 ? threads : UsableCpus());
    // The smallest bound wins, and a model with fewer than kCellsPerPart cells divides to 0,
    // raised to 1. DecodeRegions divides by this number, so it must not be 0.
    return std::max<int64_t>(1, std::min({cores, kMaxParts, most, cells / kCellsPerPart}));
}

void SetLoadThreads(int threads) {
    // Zero, or a negative count clamped to it, makes PartsFor use UsableCpus. Relaxed order is
    // enough since the number guards no other data.
    loadThreads.store(std::max(threads, 0), std::memory_order_relaxed);
}

void SetModelCellLimit(int64_t cells) {
    // The limit can be lowered but not raised past kMaxModelCells. At 0 every model is rejected,
    // as the smallest has one cell.
    modelCellLimit.store(std::clamp<int64_t>(cells, 0, kMaxModelCells), std::memory_order_relaxed);
}

#include "world/SchematicReaders.h"

#include <algorithm>
#include <limits>

#include "world/BlockStates.h"
#include "world/LoadError.h"

namespace {

[[noreturn]] void Reject(const std::string& fileName, const std::string& fault) {
    throw SchematicError(fileName, fault);
}

std::string Quoted(const std::string& key) {
    return "\"" + key + "\"";
}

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

int64_t RequireInteger(const NBTTagBase& parent, const char* key, const std::string& fileName,
                       const std::string& where = "") {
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

// Sizes the cells of a width x height x length model, refusing what cannot be shown before
// anything is allocated.
void Allocate(ModelCells& cells, int64_t width, int64_t height, int64_t length, const std::string& fileName) {
    for (auto [name, size] :
         {std::pair{"width", width}, std::pair{"height", height}, std::pair{"length", length}}) {
        if (size <= 0 || size > 65535) {
            Reject(fileName, std::string("the model's ") + name + " is " + std::to_string(size) +
                                 ", outside 1 to 65535");
        }
    }
    const int64_t volume = width * height * length;
    if (volume > kMaxModelCells) {
        Reject(fileName, "the model has " + std::to_string(volume) + " cells, more than the " +
                             std::to_string(kMaxModelCells) + " this viewer takes");
    }
    cells.width = static_cast<int32_t>(width);
    cells.height = static_cast<int32_t>(height);
    cells.length = static_cast<int32_t>(length);
    cells.low.assign(static_cast<size_t>(volume), 0);
    cells.data.assign(static_cast<size_t>(volume), 0);
}

size_t CellOf(const ModelCells& cells, int64_t x, int64_t y, int64_t z) {
    return static_cast<size_t>((y * cells.length + z) * cells.width + x);
}

void Put(ModelCells& cells, size_t cell, const BlockStates::Lookup& block) {
    cells.low[cell] = static_cast<uint8_t>(block.id & 0xff);
    if (block.id > 0xff) {
        if (cells.high.empty()) {
            cells.high.assign(cells.low.size(), 0);
        }
        cells.high[cell] = static_cast<uint8_t>(block.id >> 8);
    } else if (!cells.high.empty()) {
        cells.high[cell] = 0;
    }
    cells.data[cell] = block.data;
}

// One palette entry: the pair it draws as, and the name a user would recognise.
struct PaletteEntry {
    BlockStates::Lookup block;
    std::string name;
    bool present = false;
};

PaletteEntry Entry(const std::string& state) {
    PaletteEntry entry;
    entry.block = BlockStates::Game().Find(state);
    entry.name = state.substr(0, state.find('['));
    entry.present = true;
    return entry;
}

// A palette compound of Name and Properties, as litematics and structure files write them.
PaletteEntry Entry(const NBTTagBase& compound, const std::string& fileName, const std::string& where) {
    const auto* name = Child<NBTTagString>(compound, "Name");
    if (name == nullptr) {
        Reject(fileName, where + " has no \"Name\"");
    }
    BlockProperties properties;
    if (const auto* list = Child<NBTTagCompound>(compound, "Properties")) {
        for (const NBTTagBase* p : list->value) {
            if (const auto* value = dynamic_cast<const NBTTagString*>(p)) {
                properties.emplace_back(p->name, value->value);
            }
        }
    }
    PaletteEntry entry;
    entry.block = BlockStates::Game().Find(name->value, properties);
    entry.name = name->value;
    entry.present = true;
    return entry;
}

void CountUnknown(ModelCells& cells, const std::vector<PaletteEntry>& palette,
                  const std::vector<int64_t>& uses) {
    for (size_t i = 0; i < palette.size(); ++i) {
        if (palette[i].present && !palette[i].block.known && uses[i] > 0) {
            cells.unknownNames[palette[i].name] += uses[i];
        }
    }
}

// Moves a block entity compound out of the list that holds it into the model, at a cell of the
// model; one outside the model stays with the document.
void KeepBlockEntity(ModelCells& cells, NBTTagContainer& list, NBTTagBase* entity, int64_t x, int64_t y,
                     int64_t z) {
    if (x < 0 || y < 0 || z < 0 || x >= cells.width || y >= cells.height || z >= cells.length) {
        return;
    }
    std::replace(list.value.begin(), list.value.end(), entity, static_cast<NBTTagBase*>(nullptr));
    entity->parent = nullptr;
    cells.blockEntities[static_cast<int32_t>(CellOf(cells, x, y, z))] = NBTTagPtr(entity);
}

}  // namespace

SchematicKind DetectSchematicKind(const NBTTagCompound*& root) {
    if (const auto* wrapped = Child<NBTTagCompound>(*root, "Schematic")) {
        root = wrapped;  // a version 3 file: everything inside "Schematic"
    }
    if (root->Find("BlockData") != nullptr || Child<NBTTagCompound>(*root, "Blocks") != nullptr ||
        (root->Find("Palette") != nullptr && root->Find("Blocks") == nullptr)) {
        return SchematicKind::Sponge;
    }
    if (Child<NBTTagCompound>(*root, "Regions") != nullptr) {
        return SchematicKind::Litematic;
    }
    if (root->Find("blocks") != nullptr &&
        (root->Find("palette") != nullptr || root->Find("palettes") != nullptr)) {
        return SchematicKind::Structure;
    }
    if (root->Find("Width") != nullptr || root->Find("Blocks") != nullptr ||
        root->Find("Height") != nullptr || root->Find("Length") != nullptr) {
        return SchematicKind::Classic;
    }
    return SchematicKind::None;
}

void ReadSponge(const NBTTagCompound& root, const std::string& fileName, ModelCells& cells) {
    int64_t version = 1;
    if (const NBTTagBase* tag = root.Find("Version")) {
        NBTIntegerValue(tag, version);
    }
    const NBTTagBase& blocks = version >= 3
                                   ? Require<NBTTagCompound>(root, "Blocks", "TAG_Compound", fileName)
                                   : static_cast<const NBTTagBase&>(root);
    cells.format = "sponge-" + std::to_string(std::clamp<int64_t>(version, 1, 3));
    // Sizes are unsigned shorts.
    auto size = [&](const char* key) {
        const int64_t value = RequireInteger(root, key, fileName);
        return dynamic_cast<const NBTTagShort*>(root.Find(key)) != nullptr ? (value & 0xffff) : value;
    };
    const int64_t width = size("Width"), height = size("Height"), length = size("Length");
    const auto& paletteTag = Require<NBTTagCompound>(blocks, "Palette", "TAG_Compound", fileName);
    const char* dataName = version >= 3 ? "Data" : "BlockData";
    const auto& data = Require<NBTTagByteArray>(blocks, dataName, "TAG_Byte_Array", fileName);
    Allocate(cells, width, height, length, fileName);

    std::vector<PaletteEntry> palette;
    for (const NBTTagBase* entry : paletteTag.value) {
        int64_t index = 0;
        if (!NBTIntegerValue(entry, index) || index < 0 || index >= (int64_t{1} << 20)) {
            Reject(fileName, "the palette entry " + Quoted(entry->name) + " has no usable index");
        }
        if (palette.size() <= static_cast<size_t>(index)) {
            palette.resize(static_cast<size_t>(index) + 1);
        }
        palette[static_cast<size_t>(index)] = Entry(entry->name);
    }
    std::vector<int64_t> uses(palette.size(), 0);

    const std::vector<uint8_t>& bytes = data.value;
    size_t at = 0;
    const size_t volume = cells.low.size();
    for (size_t cell = 0; cell < volume; ++cell) {
        uint32_t value = 0;
        for (int shift = 0;; shift += 7) {
            if (at >= bytes.size()) {
                Reject(fileName, Quoted(dataName) + " ends at cell " + std::to_string(cell) + " of " +
                                     std::to_string(volume));
            }
            if (shift > 28) {
                Reject(fileName,
                       Quoted(dataName) + " has a number longer than 5 bytes at byte " + std::to_string(at));
            }
            const uint8_t b = bytes[at++];
            value |= static_cast<uint32_t>(b & 0x7f) << shift;
            if ((b & 0x80) == 0) {
                break;
            }
        }
        if (value >= palette.size() || !palette[value].present) {
            Reject(fileName, "palette index " + std::to_string(value) + " at cell " + std::to_string(cell) +
                                 " is not in the palette");
        }
        ++uses[value];
        Put(cells, cell, palette[value].block);
    }
    CountUnknown(cells, palette, uses);

    const char* entitiesKey = version >= 2 ? "BlockEntities" : "TileEntities";
    if (auto* list = dynamic_cast<NBTTagContainer*>(blocks.Find(entitiesKey))) {
        for (NBTTagBase* entity : std::vector<NBTTagBase*>(list->value)) {
            const auto* pos = entity != nullptr ? Child<NBTTagIntArray>(*entity, "Pos") : nullptr;
            if (pos != nullptr && pos->value.size() == 3) {
                KeepBlockEntity(cells, *list, entity, pos->value[0], pos->value[1], pos->value[2]);
            }
        }
    }
}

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
    Allocate(cells, high[0] - low[0], high[1] - low[1], high[2] - low[2], fileName);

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
                Entry(*entry, fileName, where + "'s palette entry " + std::to_string(palette.size())));
        }
        std::vector<int64_t> uses(palette.size(), 0);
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
        const uint64_t mask = (uint64_t{1} << bits) - 1;
        const auto* longs = reinterpret_cast<const uint64_t*>(states.value.data());
        int64_t i = 0;
        for (int64_t y = 0; y < box.extent[1]; ++y) {
            for (int64_t z = 0; z < box.extent[2]; ++z) {
                for (int64_t x = 0; x < box.extent[0]; ++x, ++i) {
                    const uint64_t bit = static_cast<uint64_t>(i) * static_cast<uint64_t>(bits);
                    const uint64_t word = bit / 64;
                    const unsigned offset = static_cast<unsigned>(bit % 64);
                    uint64_t value = longs[word] >> offset;
                    if (offset + static_cast<unsigned>(bits) > 64) {
                        value |= longs[word + 1] << (64 - offset);
                    }
                    value &= mask;
                    if (value >= palette.size()) {
                        Reject(fileName, where + ": palette index " + std::to_string(value) + " at cell " +
                                             std::to_string(i) + " is not in its palette of " +
                                             std::to_string(palette.size()));
                    }
                    ++uses[value];
                    const PaletteEntry& entry = palette[value];
                    if (entry.block.id == 0 && entry.block.known) {
                        continue;  // air leaves what an earlier region put there
                    }
                    Put(cells,
                        CellOf(cells, box.min[0] - low[0] + x, box.min[1] - low[1] + y,
                               box.min[2] - low[2] + z),
                        entry.block);
                }
            }
        }
        CountUnknown(cells, palette, uses);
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

void ReadStructure(const NBTTagCompound& root, const std::string& fileName, ModelCells& cells) {
    cells.format = "structure";
    // A list of ints and an int array are held by one class.
    const auto* size = Child<NBTTagIntArray>(root, "size");
    if (size == nullptr || size->value.size() != 3) {
        Reject(fileName, "\"size\" is missing or not three integers");
    }
    Allocate(cells, size->value[0], size->value[1], size->value[2], fileName);

    const NBTTagContainer* paletteTag = Child<NBTTagContainer>(root, "palette");
    if (paletteTag == nullptr) {
        if (const auto* palettes = Child<NBTTagContainer>(root, "palettes");
            palettes != nullptr && !palettes->value.empty()) {
            paletteTag = dynamic_cast<const NBTTagContainer*>(palettes->value.front());
        }
    }
    if (paletteTag == nullptr) {
        Reject(fileName, "missing \"palette\"");
    }
    std::vector<PaletteEntry> palette;
    for (const NBTTagBase* entry : paletteTag->value) {
        palette.push_back(Entry(*entry, fileName, "palette entry " + std::to_string(palette.size())));
    }
    std::vector<int64_t> uses(palette.size(), 0);

    auto* blocks = dynamic_cast<NBTTagContainer*>(root.Find("blocks"));
    if (blocks == nullptr) {
        Reject(fileName, "\"blocks\" is not a list");
    }
    size_t n = 0;
    for (NBTTagBase* block : std::vector<NBTTagBase*>(blocks->value)) {
        const std::string where = "block " + std::to_string(n++);
        if (block == nullptr || dynamic_cast<const NBTTagCompound*>(block) == nullptr) {
            Reject(fileName, where + " is not a compound");
        }
        const int64_t state = RequireInteger(*block, "state", fileName, where + ": ");
        const auto* pos = Child<NBTTagIntArray>(*block, "pos");
        if (pos == nullptr || pos->value.size() != 3) {
            Reject(fileName, where + " has no \"pos\" of three integers");
        }
        const int64_t x = pos->value[0], y = pos->value[1], z = pos->value[2];
        if (x < 0 || y < 0 || z < 0 || x >= cells.width || y >= cells.height || z >= cells.length) {
            Reject(fileName, where + " at " + std::to_string(x) + " " + std::to_string(y) + " " +
                                 std::to_string(z) + " is outside the size " + std::to_string(cells.width) +
                                 " x " + std::to_string(cells.height) + " x " + std::to_string(cells.length));
        }
        if (state < 0 || static_cast<uint64_t>(state) >= palette.size()) {
            Reject(fileName, where + ": state " + std::to_string(state) + " is not in the palette of " +
                                 std::to_string(palette.size()));
        }
        ++uses[static_cast<size_t>(state)];
        Put(cells, CellOf(cells, x, y, z), palette[static_cast<size_t>(state)].block);
        if (auto* nbt = dynamic_cast<NBTTagCompound*>(block->Find("nbt"))) {
            auto& holder = *static_cast<NBTTagContainer*>(block);
            KeepBlockEntity(cells, holder, nbt, x, y, z);
        }
    }
    CountUnknown(cells, palette, uses);
}

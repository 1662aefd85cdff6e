/*
 * Fills a model from the tags of a structure file, which lists its placed blocks one by one
 * instead of a full grid of cells. The size and palette are read first, then the blocks are
 * checked into a staging list, and only then is the model allocated and filled from that list. A
 * bad block therefore rejects the file before any cell is made. Block entities and entities are
 * moved out of the document into the model as they are met, so the tags are no longer whole
 * afterwards.
 */
#include "world/formats/ReaderSupport.h"

using namespace readers;

void ReadStructure(const NBTTagCompound& root, const std::string& fileName, ModelCells& cells) {
    cells.format = "structure";
    cells.metadata.author = StringAt(root, "author");
    // A list of ints and an int array are held by one class.
    const auto* size = Child<NBTTagIntArray>(root, "size");
    if (size == nullptr || size->value.size() != 3) {
        Reject(fileName, "\"size\" is missing or not three integers");
    }
    const int64_t width = size->value[0], height = size->value[1], length = size->value[2];
    CheckModelSize(width, height, length, fileName);

    const NBTTagContainer* paletteTag = Child<NBTTagContainer>(root, "palette");
    // The single palette wins; a file that has a list of alternative palettes instead is read with
    // the first of them, and the rest are ignored.
    if (paletteTag == nullptr) {
        if (const auto* palettes = Child<NBTTagContainer>(root, "palettes");
            palettes != nullptr && !palettes->value.empty()) {
            paletteTag = dynamic_cast<const NBTTagContainer*>(palettes->value.front());
        }
    }
    if (paletteTag == nullptr) {
        Reject(fileName, "missing \"palette\"");
    }
    cells.dataVersion = DataVersionAt(root, "DataVersion");
    cells.states->SetDataVersion(cells.dataVersion);
    std::vector<PaletteEntry> palette;
    for (const NBTTagBase* entry : paletteTag->value) {
        palette.push_back(Entry(*entry, fileName, "palette entry " + std::to_string(palette.size()), cells));
    }
    std::vector<int64_t> uses(palette.size(), 0);

    auto* blocks = dynamic_cast<NBTTagContainer*>(root.Find("blocks"));
    if (blocks == nullptr) {
        Reject(fileName, "\"blocks\" is not a list");
    }
    // Every block is checked before the model is made.
    struct Placed {
        NBTTagBase* block;
        size_t state;
        int64_t x, y, z;
    };
    std::vector<Placed> placed;
    placed.reserve(blocks->value.size());
    for (NBTTagBase* block : blocks->value) {
        // An accepted block adds one element to placed and a bad one ends the read, so
        // placed.size() is also the block's position in the list.
        const std::string where = "block " + std::to_string(placed.size());
        if (block == nullptr || dynamic_cast<const NBTTagCompound*>(block) == nullptr) {
            Reject(fileName, where + " is not a compound");
        }
        const int64_t state = RequireInteger(*block, "state", fileName, where + ": ");
        const auto* pos = Child<NBTTagIntArray>(*block, "pos");
        if (pos == nullptr || pos->value.size() != 3) {
            Reject(fileName, where + " has no \"pos\" of three integers");
        }
        const int64_t x = pos->value[0], y = pos->value[1], z = pos->value[2];
        if (x < 0 || y < 0 || z < 0 || x >= width || y >= height || z >= length) {
            Reject(fileName, where + " at " + std::to_string(x) + " " + std::to_string(y) + " " +
                                 std::to_string(z) + " is outside the size " + std::to_string(width) + " x " +
                                 std::to_string(height) + " x " + std::to_string(length));
        }
        // The sign is tested before the cast, since a negative state would turn into a huge
        // unsigned number.
        if (state < 0 || static_cast<uint64_t>(state) >= palette.size()) {
            Reject(fileName, where + ": state " + std::to_string(state) + " is not in the palette of " +
                                 std::to_string(palette.size()));
        }
        placed.push_back({block, static_cast<size_t>(state), x, y, z});
    }
    Allocate(cells, width, height, length, fileName);
    std::vector<CellSections::Index> indices;
    for (const PaletteEntry& entry : palette) {
        indices.push_back(IndexOf(cells, entry.state, fileName));
    }
    // Blocks are put in list order, and a position listed twice counts twice in uses.
    for (const Placed& p : placed) {
        ++uses[p.state];
        cells.sections.Put(p.x, p.y, p.z, indices[p.state]);
        // The cast to a container holds because the staging loop let only compounds through.
        if (auto* nbt = dynamic_cast<NBTTagCompound*>(p.block->Find("nbt"))) {
            KeepBlockEntity(cells, *static_cast<NBTTagContainer*>(p.block), nbt, p.x, p.y, p.z);
        }
    }
    CountUnknown(cells, palette, uses);
    // Each entity: where it is ("pos") and its data ("nbt").
    if (auto* list = dynamic_cast<NBTTagContainer*>(root.Find("entities"))) {
        // KeepEntity takes nbt out of the element, not out of this list, so the list can be walked
        // directly. Elements without a three-number position or without data are passed over
        // silently.
        for (NBTTagBase* element : list->value) {
            const auto* pos = element != nullptr ? Child<NBTTagList<double, 6>>(*element, "pos") : nullptr;
            auto* nbt = element != nullptr ? dynamic_cast<NBTTagCompound*>(element->Find("nbt")) : nullptr;
            if (pos != nullptr && pos->value.size() == 3 && nbt != nullptr) {
                KeepEntity(cells, *static_cast<NBTTagContainer*>(element), nbt, pos->value[0], pos->value[1],
                           pos->value[2]);
            }
        }
    }
}

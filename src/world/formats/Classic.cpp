#include <climits>

#include "world/formats/ReaderSupport.h"

using namespace readers;

namespace {

using TileEntityList = NBTTagList<NBTTagBase*, 10>;

// A dimension: any integer tag (programs write shorts, ints or longs) from 1 to 65535. A size of 0
// or below holds no cell: such a file is damaged, not an empty build.
int32_t RequireDimension(const NBTTagCompound& root, const char* key, const std::string& fileName) {
    const int64_t value = RequireInteger(root, key, fileName);
    if (value < 1 || value > 65535) {
        Reject(fileName, Quoted(key) + " is " + std::to_string(value) + ", outside 1 to 65535");
    }
    return static_cast<int32_t>(value);
}

// A tile entity coordinate: any integer tag whose value fits 32 bits.
bool FindCoordinate(const NBTTagBase& compound, const char* key, int32_t& coordinate) {
    int64_t value = 0;
    if (!NBTIntegerValue(compound.Find(key), value) || value < INT32_MIN || value > INT32_MAX) {
        return false;
    }
    coordinate = static_cast<int32_t>(value);
    return true;
}

// The byte array at `key`, which must exist.
NBTTagByteArray& RequireBytes(NBTTagCompound& root, const char* key, const std::string& fileName) {
    return const_cast<NBTTagByteArray&>(Require<NBTTagByteArray>(root, key, "TAG_Byte_Array", fileName));
}

}  // namespace

// The classic ".schematic": the file's own arrays become the model's (moved, not copied).
void ReadClassic(NBTTagCompound& root, const std::string& fileName, ModelCells& cells) {
    cells.format = "classic";
    const int32_t width = RequireDimension(root, "Width", fileName);
    const int32_t height = RequireDimension(root, "Height", fileName);
    const int32_t length = RequireDimension(root, "Length", fileName);
    NBTTagByteArray& blocks = RequireBytes(root, "Blocks", fileName);
    NBTTagByteArray& data = RequireBytes(root, "Data", fileName);

    const int64_t volume = CheckModelSize(width, height, length, fileName);
    for (auto [key, array] : {std::pair{"Blocks", &blocks}, std::pair{"Data", &data}}) {
        if (static_cast<int64_t>(array->value.size()) < volume) {
            Reject(fileName, Quoted(key) + " holds " + std::to_string(array->value.size()) +
                                 " bytes, fewer than the " + std::to_string(width) + " x " +
                                 std::to_string(height) + " x " + std::to_string(length) + " = " +
                                 std::to_string(volume) + " cells");
        }
    }

    // The high four bits of the ids, two cells a byte: the even cell in the low half.
    if (auto* add = dynamic_cast<NBTTagByteArray*>(root.Find("AddBlocks"))) {
        const size_t count = static_cast<size_t>(volume);
        if (add->value.size() < (count + 1) / 2) {
            Reject(fileName, "\"AddBlocks\" holds " + std::to_string(add->value.size()) +
                                 " bytes, fewer than the " + std::to_string((count + 1) / 2) + " its " +
                                 std::to_string(count) + " cells need");
        }
        cells.high.assign(count, 0);
        bool any = false;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t pair = add->value[i / 2];
            cells.high[i] = (i % 2 == 0) ? (pair & 0x0f) : (pair >> 4);
            any = any || cells.high[i] != 0;
        }
        if (!any) {
            std::vector<uint8_t>().swap(cells.high);
        }
    }

    // A missing list, or an empty one of another element type, means no tile entities. So does a
    // list of anything but compounds: the blocks are still worth showing. Keyed by the cell index
    // wrapped to 32 bits, wherever they stand; a later one replaces.
    if (auto* list = dynamic_cast<TileEntityList*>(root.Find("TileEntities"))) {
        for (NBTTagBase*& entity : list->value) {
            int32_t x = 0, y = 0, z = 0;
            if (entity == nullptr || !FindCoordinate(*entity, "x", x) || !FindCoordinate(*entity, "y", y) ||
                !FindCoordinate(*entity, "z", z)) {
                continue;
            }
            // As Schematic::CellIndex computes it.
            const uint64_t index =
                (static_cast<uint64_t>(int64_t{y}) * static_cast<uint64_t>(int64_t{length}) +
                 static_cast<uint64_t>(int64_t{z})) *
                    static_cast<uint64_t>(int64_t{width}) +
                static_cast<uint64_t>(int64_t{x});
            entity->parent = nullptr;
            cells.blockEntities[static_cast<int64_t>(index)] = NBTTagPtr(std::exchange(entity, nullptr));
        }
    }

    cells.width = width;
    cells.height = height;
    cells.length = length;
    cells.low = std::move(blocks.value);
    cells.data = std::move(data.value);
    KeepEntities(cells, dynamic_cast<NBTTagContainer*>(root.Find("Entities")), "Pos", {0, 0, 0});
}

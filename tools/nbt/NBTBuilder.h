#pragma once

// Writes NBT documents byte by byte, for tests, benchmarks, fuzz seeds and sample files. The viewer
// itself never writes NBT; this lives in tools/ for the programs that make its input.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class NBTBuilder {
public:
    // A named tag's header: the type byte and the name. Write its payload next.
    NBTBuilder& Tag(uint8_t type, std::string_view name);
    // Raw payload pieces, big-endian.
    NBTBuilder& U8(uint8_t v);
    NBTBuilder& I16(int16_t v);
    NBTBuilder& I32(int32_t v);
    NBTBuilder& I64(int64_t v);
    NBTBuilder& F32(float v);
    NBTBuilder& F64(double v);
    NBTBuilder& Str(std::string_view text);
    NBTBuilder& Raw(const std::vector<uint8_t>& bytes);
    NBTBuilder& End() { return U8(0); }

    // Whole named tags.
    NBTBuilder& Byte(std::string_view name, uint8_t v) { return Tag(1, name).U8(v); }
    NBTBuilder& Short(std::string_view name, int16_t v) { return Tag(2, name).I16(v); }
    NBTBuilder& Int(std::string_view name, int32_t v) { return Tag(3, name).I32(v); }
    NBTBuilder& Long(std::string_view name, int64_t v) { return Tag(4, name).I64(v); }
    NBTBuilder& Float(std::string_view name, float v) { return Tag(5, name).F32(v); }
    NBTBuilder& Double(std::string_view name, double v) { return Tag(6, name).F64(v); }
    NBTBuilder& String(std::string_view name, std::string_view v) { return Tag(8, name).Str(v); }
    NBTBuilder& ByteArray(std::string_view name, const std::vector<uint8_t>& v);
    NBTBuilder& IntArray(std::string_view name, const std::vector<int32_t>& v);
    NBTBuilder& LongArray(std::string_view name, const std::vector<int64_t>& v);
    NBTBuilder& Compound(std::string_view name) { return Tag(10, name); }  // children, then End()
    // A list header; write `count` payloads of `elementType` next.
    NBTBuilder& List(std::string_view name, uint8_t elementType, int32_t count) {
        return Tag(9, name).U8(elementType).I32(count);
    }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

enum class Compression { Gzip, Zlib };
std::vector<uint8_t> Compress(const std::vector<uint8_t>& raw, Compression kind, int level = 6);
// @throw std::runtime_error when the file cannot be written.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

struct TileEntityLayout {
    int32_t x, y, z;
    std::string id;
    // Named tags of the block entity's own (its "Items", say), written into its compound as each
    // format keeps them (Sponge files under "Data").
    std::vector<uint8_t> payload = {};
};

// A schematic document as the common editors write it: root compound "Schematic" with
// Width/Height/Length, Materials, Blocks, Data, Entities and TileEntities.
struct SchematicLayout {
    int16_t width = 0, height = 0, length = 0;
    std::vector<uint8_t> blocks;  // (y * length + z) * width + x
    std::vector<uint8_t> data;
    std::vector<TileEntityLayout> tileEntities;
};
std::vector<uint8_t> BuildSchematicNBT(const SchematicLayout& layout);

#include "NBTBuilder.h"

#include <bit>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <zlib.h>

namespace {

template <typename T>
void PutBigEndian(std::vector<uint8_t>& out, T value) {
    for (int shift = (sizeof(T) - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> shift));
    }
}

}  // namespace

NBTBuilder& NBTBuilder::Tag(uint8_t type, std::string_view name) {
    return U8(type).Str(name);
}
NBTBuilder& NBTBuilder::U8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
}
NBTBuilder& NBTBuilder::I16(int16_t v) {
    PutBigEndian(bytes_, static_cast<uint16_t>(v));
    return *this;
}
NBTBuilder& NBTBuilder::I32(int32_t v) {
    PutBigEndian(bytes_, static_cast<uint32_t>(v));
    return *this;
}
NBTBuilder& NBTBuilder::I64(int64_t v) {
    PutBigEndian(bytes_, static_cast<uint64_t>(v));
    return *this;
}
NBTBuilder& NBTBuilder::F32(float v) {
    PutBigEndian(bytes_, std::bit_cast<uint32_t>(v));
    return *this;
}
NBTBuilder& NBTBuilder::F64(double v) {
    PutBigEndian(bytes_, std::bit_cast<uint64_t>(v));
    return *this;
}
NBTBuilder& NBTBuilder::Str(std::string_view text) {
    PutBigEndian(bytes_, static_cast<uint16_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
}
NBTBuilder& NBTBuilder::Raw(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}
NBTBuilder& NBTBuilder::ByteArray(std::string_view name, const std::vector<uint8_t>& v) {
    return Tag(7, name).I32(static_cast<int32_t>(v.size())).Raw(v);
}
NBTBuilder& NBTBuilder::IntArray(std::string_view name, const std::vector<int32_t>& v) {
    Tag(11, name).I32(static_cast<int32_t>(v.size()));
    for (int32_t i : v) {
        I32(i);
    }
    return *this;
}

NBTBuilder& NBTBuilder::LongArray(std::string_view name, const std::vector<int64_t>& v) {
    Tag(12, name).I32(static_cast<int32_t>(v.size()));
    for (int64_t i : v) {
        I64(i);
    }
    return *this;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& raw, Compression kind, int level) {
    z_stream z{};
    const int windowBits = kind == Compression::Gzip ? 15 + 16 : 15;
    if (deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::vector<uint8_t> out(deflateBound(&z, raw.size()) + 64);
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate failed");
    }
    return out;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::vector<uint8_t> BuildSchematicNBT(const SchematicLayout& layout) {
    NBTBuilder nbt;
    nbt.Compound("Schematic")
        .Short("Width", layout.width)
        .Short("Height", layout.height)
        .Short("Length", layout.length)
        .String("Materials", "Alpha")
        .ByteArray("Blocks", layout.blocks)
        .ByteArray("Data", layout.data)
        .List("Entities", 10, 0);
    nbt.List("TileEntities", 10, static_cast<int32_t>(layout.tileEntities.size()));
    for (const TileEntityLayout& entity : layout.tileEntities) {
        nbt.String("id", entity.id)
            .Int("x", entity.x)
            .Int("y", entity.y)
            .Int("z", entity.z)
            .Raw(entity.payload)
            .End();
    }
    return nbt.End().Bytes();
}

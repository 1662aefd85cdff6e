/*
 * Lays out a schematic as raw NBT bytes, deflates a byte buffer in one pass, and writes a buffer
 * to disk. The three functions share no state, so a caller chains them by passing byte vectors.
 * Compression and file failures surface as std::runtime_error.
 */
#include "NBTBuilder.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <zlib.h>

std::vector<uint8_t> Compress(const std::vector<uint8_t>& raw, Compression kind, int level) {
    z_stream z{};
    // Adding 16 asks zlib for a gzip wrapper, so 31 gives gzip and 15 a zlib header.
    const int windowBits = kind == Compression::Gzip ? 15 + 16 : 15;
    if (deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // The bound depends on the initialised stream, and it lets a single Z_FINISH call reach the
    // end.
    std::vector<uint8_t> out(deflateBound(&z, raw.size()) + 64);
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    // Freed before the check, so the throw leaks nothing.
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
    // NBT lists carry a count and no end marker, so this must equal the number of compounds the
    // loop closes.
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

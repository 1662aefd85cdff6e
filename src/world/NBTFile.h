#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "world/NBTTag.h"

class wxInputStream;

// Reads an NBT document, gzip- or zlib-compressed or uncompressed with a compound root, into a tag
// tree. Keeps no state between files; one NBTFile is used by one thread at a time.
//
// Every reading function throws NBTError (see LoadError.h) on malformed input: unknown tag types,
// impossible list element types, negative or oversized counts, data that ends early, data that is
// neither gzip, zlib nor a bare compound, and nesting deeper than kMaxDepth. Nothing is allocated for a count
// before the bytes it promises have arrived, so a hostile count costs no more memory than the file holds.
class NBTFile {
public:
    static constexpr int kMaxDepth = 512;

    NBTFile();
    ~NBTFile();
    NBTFile(const NBTFile&) = delete;
    NBTFile& operator=(const NBTFile&) = delete;

    // Reads the file at `path` (bytes as the system passes them; no conversion). Replaces any root
    // held before. @throw LoadError if the file cannot be opened, NBTError if it is malformed.
    void Load(const std::string& path);
    // Reads a compressed document from `compressed`; `fileName` names it in error messages.
    // @throw NBTError
    void Load(wxInputStream& compressed, const std::string& fileName);

    NBTTagBase* Root() const { return root.get(); }
    // Hands the whole tree to the caller.
    NBTTagPtr TakeRoot() { return std::move(root); }

    // The recursive-descent decoder. Valid only while Load runs.
    // @throw NBTError on malformed input or data that ends early.
    NBTTagPtr ReadNamedTag(NBTTagBase* parent, bool named);
    NBTTagPtr ReadPayload(int typeIndex);
    NBTTagPtr ReadList();
    std::string ReadString();
    uint8_t ReadUint8();
    int16_t ReadInt16();
    int32_t ReadInt32();
    int64_t ReadInt64();
    float ReadFloat();
    double ReadDouble();

private:
    wxInputStream* stream = nullptr;  // the inflating stream; not owned, set only during Load
    NBTTagPtr root;                   // owns the whole tree read

    std::string sourceName;
    std::vector<uint8_t> inflatedBytes;  // inflated bytes not yet parsed: [pos, inflatedEnd)
    size_t pos = 0;
    size_t inflatedEnd = 0;
    uint64_t consumed = 0;  // inflated bytes parsed before inflatedBytes[0]
    // The most inflated bytes the input can hold (deflate expands at most 1032 to 1), or 0 when
    // the input's length is unknown.
    uint64_t documentLimit = 0;
    bool documentExact = false;  // documentLimit is the inflated document's own size
    uint64_t inflateLimit = 0;   // the memory budget: inflating stops past it
    int depth = 0;

    void ReadDocument(wxInputStream& compressed);
    [[noreturn]] void Fail(const std::string& fault) const;
    [[noreturn]] void FailEndOfData() const;
    // Makes at least `count` bytes available in the buffer (count <= buffer size) or fails.
    void Require(size_t count);
    // Refills the buffer; returns false when the stream has no more data.
    bool Fill();
    void ReadBytes(void* out, size_t count);
    template <typename T>
    T ReadBigEndian();
    template <typename ListT>
    NBTTagPtr ReadNumberArray(int32_t count, const char* what);
    template <typename ListT, typename ReadElement>
    NBTTagPtr ReadTagList(int32_t count, ReadElement readElement);
    [[noreturn]] void FailCountExceeds(const char* what, int32_t count) const;
    NBTTagPtr ReadCompoundPayload(NBTTagPtr compound);
    uint64_t Offset() const { return consumed + pos; }

    class DepthGuard;
};

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class NBTTagBase;

// The bytes of a document being written.
using NBTBytes = std::vector<uint8_t>;

// Writes an NBT document byte by byte, front to back: a named tag's header, then its payload; a
// compound's children, then End. Trees kept from a file (block entities, entities) are written
// whole (Tree). Any thread, one writer each.
class NBTWriter {
public:
    // A named tag's header: the type byte and the name. Write its payload next.
    NBTWriter& Tag(uint8_t type, std::string_view name);
    // Raw payload pieces, big-endian.
    NBTWriter& U8(uint8_t v);
    NBTWriter& I16(int16_t v);
    NBTWriter& I32(int32_t v);
    NBTWriter& I64(int64_t v);
    NBTWriter& F32(float v);
    NBTWriter& F64(double v);
    // A string's payload: its length, then its bytes (at most 65,535 of them; more are cut).
    NBTWriter& Str(std::string_view text);
    NBTWriter& Raw(const std::vector<uint8_t>& bytes);
    NBTWriter& End() { return U8(0); }

    // Whole named tags.
    NBTWriter& Byte(std::string_view name, uint8_t v) { return Tag(1, name).U8(v); }
    NBTWriter& Short(std::string_view name, int16_t v) { return Tag(2, name).I16(v); }
    NBTWriter& Int(std::string_view name, int32_t v) { return Tag(3, name).I32(v); }
    NBTWriter& Long(std::string_view name, int64_t v) { return Tag(4, name).I64(v); }
    NBTWriter& Float(std::string_view name, float v) { return Tag(5, name).F32(v); }
    NBTWriter& Double(std::string_view name, double v) { return Tag(6, name).F64(v); }
    NBTWriter& String(std::string_view name, std::string_view v) { return Tag(8, name).Str(v); }
    NBTWriter& ByteArray(std::string_view name, const std::vector<uint8_t>& v);
    NBTWriter& IntArray(std::string_view name, const std::vector<int32_t>& v);
    NBTWriter& LongArray(std::string_view name, const std::vector<int64_t>& v);
    NBTWriter& Compound(std::string_view name) { return Tag(10, name); }  // children, then End()
    // A list header; write `count` payloads of `elementType` next.
    NBTWriter& List(std::string_view name, uint8_t elementType, int32_t count) {
        return Tag(9, name).U8(elementType).I32(count);
    }
    // A tree of the tag model, whole, as a named tag of its own type under `name`.
    NBTWriter& Tree(std::string_view name, const NBTTagBase& tag);
    // The payload of a tree of type `type` (a list's element).
    NBTWriter& Payload(const NBTTagBase& tag, int type);

    const std::vector<uint8_t>& Bytes() const { return writtenBytes; }
    // What is written so far, for payloads made in place (a byte array's length set afterwards).
    NBTBytes& Out() { return writtenBytes; }
    NBTBytes Take() { return std::move(writtenBytes); }

private:
    NBTBytes writtenBytes;
};

// The tag type a tree of the tag model is written as: its own id where it has one (a named tag),
// else what its class holds (a list's element). 0 for what cannot be written.
int NBTTypeOf(const NBTTagBase& tag);

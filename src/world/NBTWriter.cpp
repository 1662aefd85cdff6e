/*
 * Turns the tag model, or single values handed in one at a time, into big-endian NBT bytes
 * appended to one growing buffer. Tree picks a tag's type with NBTTypeOf, writes the header and
 * passes the rest to Payload, which calls Tree for the children of a compound and itself for the
 * elements of a list. Numbers go out through PutBigEndian or, for whole vectors, PutNumbers. The
 * order of calls is not checked: a caller working by hand must follow each header with its payload
 * and close each compound with End.
 */
#include "world/NBTWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "world/NBTTag.h"

namespace {

// Shifts the highest byte down first, so the result does not depend on the host's byte order. For
// the 16-bit value 0x1234 the shifts are 8 and 0, which append 0x12 and then 0x34.
template <typename T>
void PutBigEndian(NBTBytes& out, T value) {
    for (int shift = (static_cast<int>(sizeof(T)) - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> shift));
    }
}

// Writes the elements alone; the caller must have written their count first.
template <typename T>
void PutNumbers(NBTWriter& out, const std::vector<T>& values) {
    if constexpr (std::is_integral_v<T> && sizeof(T) >= 4) {
        // Big arrays (a litematic's states): room made once, each number turned in place.
        NBTBytes& bytes = out.Out();
        const size_t at = bytes.size();
        // Resized before the pointer is taken, because growing the vector can move its storage.
        bytes.resize(at + values.size() * sizeof(T));
        uint8_t* to = bytes.data() + at;
        for (const T v : values) {
            const auto raw = static_cast<std::make_unsigned_t<T>>(v);
            // The swap yields big-endian memory on a little-endian host, which this path relies
            // on. The 32-bit number 1 lies in memory as 01 00 00 00 and is written as 00 00 00 01.
            const auto swapped =
                sizeof(T) == 8
                    ? static_cast<std::make_unsigned_t<T>>(__builtin_bswap64(raw))
                    : static_cast<std::make_unsigned_t<T>>(__builtin_bswap32(static_cast<uint32_t>(raw)));
            // Copied with memcpy because names of any length come before the numbers, so the
            // target may not be aligned for T.
            std::memcpy(to, &swapped, sizeof(T));
            to += sizeof(T);
        }
        return;
    }
    for (const T v : values) {
        if constexpr (sizeof(T) == 1) {
            out.U8(static_cast<uint8_t>(v));
        } else if constexpr (std::is_same_v<T, float>) {
            out.F32(v);
        } else if constexpr (std::is_same_v<T, double>) {
            out.F64(v);
        } else if constexpr (sizeof(T) == 2) {
            out.I16(static_cast<int16_t>(v));
        } else if constexpr (sizeof(T) == 4) {
            out.I32(static_cast<int32_t>(v));
        } else {
            out.I64(static_cast<int64_t>(v));
        }
    }
}

// The element type of a list of the tag model.
int ListElementType(const NBTTagBase& tag) {
    if (dynamic_cast<const NBTTagEmptyList*>(&tag) != nullptr) {
        return 0;
    }
    if (dynamic_cast<const NBTTagContainer*>(&tag) != nullptr ||
        dynamic_cast<const NBTTagList<std::string, 8>*>(&tag) != nullptr ||
        dynamic_cast<const NBTTagList<int16_t, 2>*>(&tag) != nullptr ||
        dynamic_cast<const NBTTagList<float, 5>*>(&tag) != nullptr ||
        dynamic_cast<const NBTTagList<double, 6>*>(&tag) != nullptr ||
        dynamic_cast<const NBTTagByteArray*>(&tag) != nullptr ||
        dynamic_cast<const NBTTagIntArray*>(&tag) != nullptr ||
        dynamic_cast<const NBTTagLongArray*>(&tag) != nullptr) {
        // A container whose class does not override ElementType gets the base version, which
        // throws. The list then counts as type 0, and Payload writes it as empty.
        try {
            return tag.ElementType();
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

}  // namespace

int NBTTypeOf(const NBTTagBase& tag) {
    // The stored id comes first because the class alone can be ambiguous: a byte array (7) and a
    // list of bytes (9) are both NBTTagByteArray. List elements have id 0 and go on to the class
    // tests.
    if (tag.id > 0 && tag.id <= 12) {
        return tag.id;
    }
    // Must come before the container test below, since a compound is also an NBTTagContainer and
    // would be taken for a list. A list of compounds has element type 10 but is not an
    // NBTTagCompound, so it still ends as 9.
    if (dynamic_cast<const NBTTagCompound*>(&tag) != nullptr) {
        return 10;
    }
    if (dynamic_cast<const NBTTagByte*>(&tag) != nullptr) {
        return 1;
    }
    if (dynamic_cast<const NBTTagShort*>(&tag) != nullptr) {
        return 2;
    }
    if (dynamic_cast<const NBTTagInt*>(&tag) != nullptr) {
        return 3;
    }
    if (dynamic_cast<const NBTTagLong*>(&tag) != nullptr) {
        return 4;
    }
    if (dynamic_cast<const NBTTagFloat*>(&tag) != nullptr) {
        return 5;
    }
    if (dynamic_cast<const NBTTagDouble*>(&tag) != nullptr) {
        return 6;
    }
    if (dynamic_cast<const NBTTagString*>(&tag) != nullptr) {
        return 8;
    }
    // A list element that is itself a list (lists of arrays are not read).
    if (dynamic_cast<const NBTTagContainer*>(&tag) != nullptr ||
        dynamic_cast<const NBTTagList<std::string, 8>*>(&tag) != nullptr ||
        dynamic_cast<const NBTTagByteArray*>(&tag) != nullptr ||
        dynamic_cast<const NBTTagList<int16_t, 2>*>(&tag) != nullptr ||
        dynamic_cast<const NBTTagIntArray*>(&tag) != nullptr ||
        dynamic_cast<const NBTTagLongArray*>(&tag) != nullptr ||
        dynamic_cast<const NBTTagList<float, 5>*>(&tag) != nullptr ||
        dynamic_cast<const NBTTagList<double, 6>*>(&tag) != nullptr) {
        return 9;
    }
    return 0;
}

NBTWriter& NBTWriter::Tag(uint8_t type, std::string_view name) {
    return U8(type).Str(name);
}
NBTWriter& NBTWriter::U8(uint8_t v) {
    writtenBytes.push_back(v);
    return *this;
}
NBTWriter& NBTWriter::I16(int16_t v) {
    PutBigEndian(writtenBytes, static_cast<uint16_t>(v));
    return *this;
}
NBTWriter& NBTWriter::I32(int32_t v) {
    PutBigEndian(writtenBytes, static_cast<uint32_t>(v));
    return *this;
}
NBTWriter& NBTWriter::I64(int64_t v) {
    PutBigEndian(writtenBytes, static_cast<uint64_t>(v));
    return *this;
}
NBTWriter& NBTWriter::F32(float v) {
    // The bits are written unchanged, so negative zero and NaN patterns survive.
    PutBigEndian(writtenBytes, std::bit_cast<uint32_t>(v));
    return *this;
}
NBTWriter& NBTWriter::F64(double v) {
    PutBigEndian(writtenBytes, std::bit_cast<uint64_t>(v));
    return *this;
}
NBTWriter& NBTWriter::Str(std::string_view text) {
    // The length field has 16 bits. Cutting first keeps the length and the bytes in agreement: a
    // text of 70,000 bytes is written as length 65,535 and that many bytes.
    text = text.substr(0, 65535);
    PutBigEndian(writtenBytes, static_cast<uint16_t>(text.size()));
    writtenBytes.insert(writtenBytes.end(), text.begin(), text.end());
    return *this;
}
// Adds no length of its own; where the format needs one, write it before this call.
NBTWriter& NBTWriter::Raw(const std::vector<uint8_t>& bytes) {
    writtenBytes.insert(writtenBytes.end(), bytes.begin(), bytes.end());
    return *this;
}
NBTWriter& NBTWriter::ByteArray(std::string_view name, const std::vector<uint8_t>& v) {
    return Tag(7, name).I32(static_cast<int32_t>(v.size())).Raw(v);
}
NBTWriter& NBTWriter::IntArray(std::string_view name, const std::vector<int32_t>& v) {
    Tag(11, name).I32(static_cast<int32_t>(v.size()));
    PutNumbers(*this, v);
    return *this;
}
NBTWriter& NBTWriter::LongArray(std::string_view name, const std::vector<int64_t>& v) {
    Tag(12, name).I32(static_cast<int32_t>(v.size()));
    PutNumbers(*this, v);
    return *this;
}

NBTWriter& NBTWriter::Tree(std::string_view name, const NBTTagBase& tag) {
    // Worked out once and used for both header and payload, so the two cannot disagree.
    const int type = NBTTypeOf(tag);
    if (type == 0) {
        return *this;  // nothing the format can hold
    }
    Tag(static_cast<uint8_t>(type), name);
    return Payload(tag, type);
}

// The casts here are unchecked: `type` must fit the tag's real class, as the result of NBTTypeOf
// or the element type of the enclosing list does. Each level of nesting is a level of recursion.
NBTWriter& NBTWriter::Payload(const NBTTagBase& tag, int type) {
    switch (type) {
        case 1:
            return U8(static_cast<const NBTTagByte&>(tag).value);
        case 2:
            return I16(static_cast<const NBTTagShort&>(tag).value);
        case 3:
            return I32(static_cast<const NBTTagInt&>(tag).value);
        case 4:
            return I64(static_cast<const NBTTagLong&>(tag).value);
        case 5:
            return F32(static_cast<const NBTTagFloat&>(tag).value);
        case 6:
            return F64(static_cast<const NBTTagDouble&>(tag).value);
        case 7: {
            const auto& values = static_cast<const NBTTagByteArray&>(tag).value;
            I32(static_cast<int32_t>(values.size()));
            return Raw(values);
        }
        case 8:
            return Str(static_cast<const NBTTagString&>(tag).value);
        case 11: {
            const auto& values = static_cast<const NBTTagIntArray&>(tag).value;
            I32(static_cast<int32_t>(values.size()));
            PutNumbers(*this, values);
            return *this;
        }
        case 12: {
            const auto& values = static_cast<const NBTTagLongArray&>(tag).value;
            I32(static_cast<int32_t>(values.size()));
            PutNumbers(*this, values);
            return *this;
        }
        case 10: {
            // A compound stores no count, so children taken out of the tree can simply be passed
            // over; End marks where it stops.
            for (const NBTTagBase* child : static_cast<const NBTTagCompound&>(tag).value) {
                if (child != nullptr) {
                    Tree(child->name, *child);
                }
            }
            return End();
        }
        // A list needs a second choice, by its element type, made below.
        case 9:
            break;
        default:
            return *this;
    }
    const int element = ListElementType(tag);
    // The list header inside the payload: element type, then count. It must go out before the
    // first element.
    auto elements = [&](const auto& values) {
        U8(static_cast<uint8_t>(element));
        I32(static_cast<int32_t>(values.size()));
    };
    switch (element) {
        case 0:
            return U8(0).I32(0);
        case 1:
            elements(static_cast<const NBTTagByteArray&>(tag).value);
            return Raw(static_cast<const NBTTagByteArray&>(tag).value);
        case 2:
            elements(static_cast<const NBTTagList<int16_t, 2>&>(tag).value);
            PutNumbers(*this, static_cast<const NBTTagList<int16_t, 2>&>(tag).value);
            return *this;
        case 3:
            elements(static_cast<const NBTTagIntArray&>(tag).value);
            PutNumbers(*this, static_cast<const NBTTagIntArray&>(tag).value);
            return *this;
        case 4:
            elements(static_cast<const NBTTagLongArray&>(tag).value);
            PutNumbers(*this, static_cast<const NBTTagLongArray&>(tag).value);
            return *this;
        case 5:
            elements(static_cast<const NBTTagList<float, 5>&>(tag).value);
            PutNumbers(*this, static_cast<const NBTTagList<float, 5>&>(tag).value);
            return *this;
        case 6:
            elements(static_cast<const NBTTagList<double, 6>&>(tag).value);
            PutNumbers(*this, static_cast<const NBTTagList<double, 6>&>(tag).value);
            return *this;
        case 8: {
            const auto& values = static_cast<const NBTTagList<std::string, 8>&>(tag).value;
            elements(values);
            for (const std::string& v : values) {
                Str(v);
            }
            return *this;
        }
        case 9:
        case 10: {
            const auto& values = static_cast<const NBTTagContainer&>(tag).value;
            // Elements taken out of the tree (null) are left out.
            const auto kept =
                std::count_if(values.begin(), values.end(), [](auto* v) { return v != nullptr; });
            // The count has to match the payloads that follow, or a reader would lose its place.
            // With three elements, one of them null, the count written is 2.
            U8(static_cast<uint8_t>(element));
            I32(static_cast<int32_t>(kept));
            for (const NBTTagBase* v : values) {
                if (v != nullptr) {
                    // List elements carry neither type byte nor name, hence Payload and not Tree.
                    // They all share the type given in the list header.
                    Payload(*v, element);
                }
            }
            return *this;
        }
        // Any other element type becomes an empty list, which keeps the bytes after it readable.
        default:
            return U8(0).I32(0);
    }
}

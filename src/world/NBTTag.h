#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// The in-memory NBT tree. Read-only once the reader has built it.
//
// Ownership: a tag of tags (a compound or a list of tags) owns its elements, held as pointers:
// destroying it destroys the tree below it. A child taken out of its tree to be kept leaves null in
// its place (and its parent pointer cleared); NBTTagPtr holds a tree taken out or made alone.

class NBTTagBase {
public:
    NBTTagBase() = default;
    NBTTagBase(const NBTTagBase&) = delete;
    NBTTagBase& operator=(const NBTTagBase&) = delete;

    // Virtual slots, in this order.
    virtual ~NBTTagBase();
    virtual std::string ValueText() const;
    // The element tag id of a list or compound; throws std::exception on any other tag.
    virtual int ElementType() const;
    // "name [TAG_Type] value", or the value text alone when the tag has no name.
    virtual std::string Description() const;

    // Looks a child up by name, or along a dotted path ("a.b.c"). Null when nothing matches or when
    // the tag holds no tags. Never throws.
    NBTTagBase* Find(const std::string& path) const;

    // The value as one unsigned byte: the value of a TAG_Byte, the least significant byte of a
    // TAG_Short, TAG_Int or TAG_Long; a shared zero byte for every other tag.
    const uint8_t& AsUint8() const;

    int32_t id = 0;                // the type the tag was read with; 0 for list elements
    std::string name;              // raw bytes from the file; empty for list elements
    NBTTagBase* parent = nullptr;  // compound that held the tag when read; not an owner

private:
    NBTTagBase* FindChild(const std::string& name) const;
};

// Name of tag type 0 to 12 ("TAG_End" ... "TAG_Long_Array"); "???" for anything else.
const char* NBTTagTypeName(int id);

// Destroys `elements` and every tag below them, without recursion, so that a deep tree cannot
// overflow the stack; leaves `elements` empty.
void DeleteNBTElements(std::vector<NBTTagBase*>& elements) noexcept;

template <typename T>
class NBTTagValue : public NBTTagBase {
public:
    NBTTagValue() = default;
    explicit NBTTagValue(T v) : value(std::move(v)) {}
    ~NBTTagValue() override {
        if constexpr (std::is_same_v<T, std::vector<NBTTagBase*>>) {
            DeleteNBTElements(value);  // a tag of tags owns them
        }
    }
    T value{};
};

template <typename T, int ElementId>
class NBTTagList : public NBTTagValue<std::vector<T>> {
public:
    int ElementType() const override { return ElementId; }
};

class NBTTagCompound : public NBTTagList<NBTTagBase*, 10> {};

// The classes that hold each tag type.
using NBTTagByte = NBTTagValue<uint8_t>;
using NBTTagShort = NBTTagValue<int16_t>;
using NBTTagInt = NBTTagValue<int32_t>;
using NBTTagLong = NBTTagValue<int64_t>;
using NBTTagFloat = NBTTagValue<float>;
using NBTTagDouble = NBTTagValue<double>;
using NBTTagString = NBTTagValue<std::string>;
using NBTTagByteArray = NBTTagList<uint8_t, 1>;
using NBTTagIntArray = NBTTagList<int32_t, 3>;
using NBTTagLongArray = NBTTagList<int64_t, 4>;
// Every tag whose elements are tags (lists of lists, lists of compounds, compounds) derives from this.
using NBTTagContainer = NBTTagValue<std::vector<NBTTagBase*>>;
// An empty list written with element type 0 (TAG_End), as the game writes empty lists.
using NBTTagEmptyList = NBTTagList<NBTTagBase*, 0>;

// The value of an integer tag of any width (byte, short, int, long); false for any other tag or null.
// Bytes count as unsigned, as the tag model keeps them.
bool NBTIntegerValue(const NBTTagBase* tag, int64_t& value);

// Deletes a tag and every tag below it (as deleting the tag does).
void DeleteNBTTree(NBTTagBase* tag) noexcept;

struct NBTTreeDeleter {
    void operator()(NBTTagBase* tag) const noexcept { DeleteNBTTree(tag); }
};
// Owns a whole tree.
using NBTTagPtr = std::unique_ptr<NBTTagBase, NBTTreeDeleter>;

// A copy of the tag and every tag below it (names, types and values; parents within the copy).
// Trees as read are at most 512 deep, so the copy recurses.
NBTTagPtr CloneNBTTree(const NBTTagBase& tag);

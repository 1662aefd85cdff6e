/*
 * Implements the operations shared by every kind of NBT tag: naming types, finding descendants,
 * reading integers, and deleting or copying whole trees. The concrete kind of a tag is discovered
 * with dynamic_cast, and containers are walked through their `value` vector of raw child pointers,
 * where null entries are tolerated. Lookups return pointers into the tree, so they stay valid only
 * while the tag found does. Deletion flattens the tree into a work list, while cloning recurses
 * and hands back a separate tree.
 */
#include "world/NBTTag.h"

#include <typeinfo>

#include <bit>
#include <exception>
#include <sstream>
#include <string_view>

namespace {

// Indexed by type id, so the order matters: entry 10 must stay TAG_Compound.
constexpr const char* kTypeNames[] = {"TAG_End",       "TAG_Byte",  "TAG_Short",    "TAG_Int",
                                      "TAG_Long",      "TAG_Float", "TAG_Double",   "TAG_Byte_Array",
                                      "TAG_String",    "TAG_List",  "TAG_Compound", "TAG_Int_Array",
                                      "TAG_Long_Array"};

const NBTTagContainer* AsContainer(const NBTTagBase* tag) {
    return dynamic_cast<const NBTTagContainer*>(tag);
}

// The least significant byte of an integer, as a reference into the integer itself.
template <typename T>
const uint8_t& LowByte(const T& value) {
    // For a 16-bit 0x1234 the result is 0x34 on either byte order: index 0 on little-endian, index
    // 1 otherwise.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    if constexpr (std::endian::native == std::endian::little) {
        return bytes[0];
    } else {
        return bytes[sizeof(T) - 1];
    }
}

// Has static storage because AsUint8 returns a reference, which must outlive the call.
const uint8_t kZeroByte = 0;

}  // namespace

const char* NBTTagTypeName(int id) {
    // The 13 names cover ids 0 to 12; -1 or 13 yields the placeholder instead of indexing outside
    // the table.
    if (id < 0 || id >= static_cast<int>(std::size(kTypeNames))) {
        return "???";
    }
    return kTypeNames[id];
}

NBTTagBase::~NBTTagBase() = default;

std::string NBTTagBase::ValueText() const {
    return "???";
}

int NBTTagBase::ElementType() const {
    throw std::exception();
}

std::string NBTTagBase::Description() const {
    std::ostringstream text;
    if (!name.empty()) {
        text << name << " [" << NBTTagTypeName(id) << "] ";
    }
    text << ValueText();
    return text.str();
}

// Looks at direct children only. With duplicate names the first one wins, and a tag that is not a
// container gives null.
NBTTagBase* NBTTagBase::FindChild(const std::string& childName) const {
    const NBTTagContainer* container = AsContainer(this);
    if (container == nullptr) {
        return nullptr;
    }
    for (NBTTagBase* child : container->value) {
        if (child != nullptr && child->name == childName) {
            return child;
        }
    }
    return nullptr;
}

// Walks a dotted path one component at a time through FindChild. Empty components are skipped, so
// "a..b" equals "a.b" and "." returns this tag, but an empty path has no dot and looks for a child
// with an empty name. A child whose own name contains a dot cannot be reached.
NBTTagBase* NBTTagBase::Find(const std::string& path) const {
    if (path.find('.') == std::string::npos) {
        return FindChild(path);
    }
    const NBTTagBase* current = this;
    std::string_view rest(path);
    while (!rest.empty()) {
        const size_t dot = rest.find('.');
        const std::string_view component = rest.substr(0, dot);
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
        if (component.empty()) {
            continue;
        }
        current = current->FindChild(std::string(component));
        if (current == nullptr) {
            return nullptr;
        }
    }
    return const_cast<NBTTagBase*>(current);
}

// The reference points into the tag itself, so it must not outlive the tag. Wider integers are
// truncated: an int of 300 reads as 44. Other kinds yield the shared zero.
const uint8_t& NBTTagBase::AsUint8() const {
    if (auto* b = dynamic_cast<const NBTTagByte*>(this)) {
        return b->value;
    }
    if (auto* s = dynamic_cast<const NBTTagShort*>(this)) {
        return LowByte(s->value);
    }
    if (auto* i = dynamic_cast<const NBTTagInt*>(this)) {
        return LowByte(i->value);
    }
    if (auto* l = dynamic_cast<const NBTTagLong*>(this)) {
        return LowByte(l->value);
    }
    return kZeroByte;
}

// Returns false and leaves `value` untouched for a null or non-integer tag, so callers can tell
// that from a real zero.
bool NBTIntegerValue(const NBTTagBase* tag, int64_t& value) {
    if (const auto* b = dynamic_cast<const NBTTagByte*>(tag)) {
        value = b->value;
    } else if (const auto* s = dynamic_cast<const NBTTagShort*>(tag)) {
        value = s->value;
    } else if (const auto* i = dynamic_cast<const NBTTagInt*>(tag)) {
        value = i->value;
    } else if (const auto* l = dynamic_cast<const NBTTagLong*>(tag)) {
        value = l->value;
    } else {
        return false;
    }
    return true;
}

void DeleteNBTElements(std::vector<NBTTagBase*>& elements) noexcept {
    // The elements of every tag of tags below are taken out before it goes, so each destructor
    // finds nothing left to follow.
    std::vector<NBTTagBase*> pending;
    // The caller's vector is empty from here on, so nothing can reach the elements through it
    // while they are deleted.
    pending.swap(elements);
    while (!pending.empty()) {
        NBTTagBase* current = pending.back();
        pending.pop_back();
        if (current == nullptr) {
            continue;
        }
        if (auto* container = const_cast<NBTTagContainer*>(AsContainer(current))) {
            // Children move to the work list before their container is deleted; without the clear
            // they would be reachable twice. Nesting thus grows this vector, not the call stack.
            pending.insert(pending.end(), container->value.begin(), container->value.end());
            container->value.clear();
        }
        delete current;
    }
}

void DeleteNBTTree(NBTTagBase* tag) noexcept {
    delete tag;
}

namespace {

template <typename Tag>
bool CloneAs(const NBTTagBase& tag, NBTTagPtr& copy) {
    // The typeid test demands the exact type, since dynamic_cast also accepts derived classes,
    // whose extra state would be lost in a plain Tag.
    if (const auto* value = dynamic_cast<const Tag*>(&tag);
        value != nullptr && typeid(*value) == typeid(Tag)) {
        auto* made = new Tag;
        made->value = value->value;
        copy.reset(made);
        return true;
    }
    return false;
}

template <typename Tag>
bool CloneTagsAs(const NBTTagBase& tag, NBTTagPtr& copy) {
    const auto* value = dynamic_cast<const Tag*>(&tag);
    if (value == nullptr || typeid(*value) != typeid(Tag)) {
        return false;
    }
    auto* made = new Tag;
    // Ownership passes to `copy` before any child is cloned, so an exception further down does not
    // leak the new container.
    copy.reset(made);
    for (const NBTTagBase* element : value->value) {
        // Null elements are copied as null, keeping every position the same as in the source.
        NBTTagBase* child = element != nullptr ? CloneNBTTree(*element).release() : nullptr;
        if (child != nullptr && element->parent == &tag) {
            child->parent = made;  // a compound's children name it; a list's elements do not
        }
        made->value.push_back(child);
    }
    return true;
}

}  // namespace

NBTTagPtr CloneNBTTree(const NBTTagBase& tag) {
    NBTTagPtr copy;
    // The chain stops at the first helper that matches and fills `copy`. Containers recurse back
    // into this function for each child, so call depth follows nesting depth.
    CloneAs<NBTTagByte>(tag, copy) || CloneAs<NBTTagShort>(tag, copy) || CloneAs<NBTTagInt>(tag, copy) ||
        CloneAs<NBTTagLong>(tag, copy) || CloneAs<NBTTagFloat>(tag, copy) ||
        CloneAs<NBTTagDouble>(tag, copy) || CloneAs<NBTTagString>(tag, copy) ||
        CloneAs<NBTTagByteArray>(tag, copy) || CloneAs<NBTTagIntArray>(tag, copy) ||
        CloneAs<NBTTagLongArray>(tag, copy) || CloneAs<NBTTagList<int16_t, 2>>(tag, copy) ||
        CloneAs<NBTTagList<float, 5>>(tag, copy) || CloneAs<NBTTagList<double, 6>>(tag, copy) ||
        CloneAs<NBTTagList<std::string, 8>>(tag, copy) || CloneTagsAs<NBTTagCompound>(tag, copy) ||
        CloneTagsAs<NBTTagList<NBTTagBase*, 10>>(tag, copy) ||
        CloneTagsAs<NBTTagList<NBTTagBase*, 9>>(tag, copy) || CloneTagsAs<NBTTagEmptyList>(tag, copy);
    if (copy == nullptr) {
        copy.reset(new NBTTagBase);  // a kind this tree does not hold
    }
    // The helpers copy only the payload, so id and name are set here for every kind. The parent is
    // left to the caller, as CloneTagsAs does for its children.
    copy->id = tag.id;
    copy->name = tag.name;
    return copy;
}

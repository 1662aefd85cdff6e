#include <gtest/gtest.h>

#include <exception>
#include <memory>

#include "world/NBTTag.h"

namespace {

// Appends a named child to a compound, as the reader would.
template <typename T, typename... Args>
T* AddChild(NBTTagCompound& parent, const std::string& name, int id, Args&&... args) {
    auto* child = new T(std::forward<Args>(args)...);
    child->name = name;
    child->id = id;
    child->parent = &parent;
    parent.value.push_back(child);
    return child;
}

// root { x:int 1, x:int 2, "":byte 7, a { b:short 5 }, n:int 9 }
struct FindTree {
    NBTTagPtr root{new NBTTagCompound};
    NBTTagCompound& c = static_cast<NBTTagCompound&>(*root);
    NBTTagInt* x1 = AddChild<NBTTagInt>(c, "x", 3, 1);
    NBTTagInt* x2 = AddChild<NBTTagInt>(c, "x", 3, 2);
    NBTTagByte* unnamed = AddChild<NBTTagByte>(c, "", 1, 7);
    NBTTagCompound* a = AddChild<NBTTagCompound>(c, "a", 10);
    NBTTagShort* b = AddChild<NBTTagShort>(*a, "b", 2, 5);
    NBTTagInt* n = AddChild<NBTTagInt>(c, "n", 3, 9);
};

TEST(NBTTagFind, LooksUpNamesAndDottedPaths) {
    FindTree t;
    const struct {
        const char* path;
        NBTTagBase* expected;
    } cases[] = {
        {"x", t.x1},      // the first of two children with one name
        {"", t.unnamed},  // the empty name is a name like any other
        {"a.b", t.b},          {"a..b", t.b},    {".a.b.", t.b}, {"X", nullptr},  // case matters
        {"a.c", nullptr},      {"n.b", nullptr},                                  // through a scalar: nothing
        {"...", t.root.get()},  // no components: the tag itself
        {"b", nullptr},         // not searched below the first level
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.root->Find(c.path), c.expected) << "path '" << c.path << "'";
    }
    EXPECT_EQ(t.n->Find("x"), nullptr);
    EXPECT_EQ(t.n->Find("a.b"), nullptr);
}

TEST(NBTTagFind, SearchesListsOfTagsButNotListsOfValues) {
    NBTTagPtr list(new NBTTagList<NBTTagBase*, 10>);
    auto* element = new NBTTagCompound;  // list elements have no name
    static_cast<NBTTagContainer&>(*list).value.push_back(element);
    EXPECT_EQ(list->Find(""), element);

    NBTTagPtr ints(new NBTTagIntArray);
    static_cast<NBTTagIntArray&>(*ints).value = {1, 2};
    EXPECT_EQ(ints->Find(""), nullptr);
}

TEST(NBTTag, DescriptionNamesTheTypeOnlyForNamedTags) {
    NBTTagShort width(16);
    width.name = "Width";
    width.id = 2;
    EXPECT_EQ(width.Description(), "Width [TAG_Short] ???");
    NBTTagShort element(16);
    EXPECT_EQ(element.Description(), "???");
    EXPECT_EQ(element.ValueText(), "???");
}

TEST(NBTTag, ElementTypeOfListsAndScalars) {
    EXPECT_EQ((NBTTagList<uint8_t, 1>().ElementType()), 1);
    EXPECT_EQ((NBTTagList<int16_t, 2>().ElementType()), 2);
    EXPECT_EQ((NBTTagList<double, 6>().ElementType()), 6);
    EXPECT_EQ((NBTTagList<std::string, 8>().ElementType()), 8);
    EXPECT_EQ((NBTTagList<NBTTagBase*, 9>().ElementType()), 9);
    EXPECT_EQ(NBTTagCompound().ElementType(), 10);
    EXPECT_THROW(NBTTagInt(3).ElementType(), std::exception);
    EXPECT_THROW(NBTTagString("s").ElementType(), std::exception);
}

TEST(NBTTag, AsUint8ReadsTheLowByteInPlace) {
    NBTTagByte byte(0xab);
    NBTTagShort shortTag(0x1234);
    NBTTagInt intTag(-2);
    NBTTagLong longTag(0x1122334455667788);
    EXPECT_EQ(&byte.AsUint8(), &byte.value);
    EXPECT_EQ(shortTag.AsUint8(), 0x34);
    EXPECT_EQ(intTag.AsUint8(), 0xfe);
    EXPECT_EQ(longTag.AsUint8(), 0x88);
    // A reference into the tag: it follows the value.
    const uint8_t& low = intTag.AsUint8();
    intTag.value = 0x105;
    EXPECT_EQ(low, 0x05);
    // Tags without an integer value read as zero instead of failing.
    EXPECT_EQ(NBTTagFloat(3.5f).AsUint8(), 0);
    EXPECT_EQ(NBTTagString("abc").AsUint8(), 0);
    EXPECT_EQ(NBTTagCompound().AsUint8(), 0);
}

// A tag that counts its destruction.
int destroyed = 0;
struct CountedInt : NBTTagInt {
    CountedInt() : NBTTagInt(0) {}
    ~CountedInt() override { ++destroyed; }
};

TEST(NBTTag, ATagOfTagsOwnsItsTreeAndLetsGoOfWhatIsTakenOut) {
    destroyed = 0;
    auto* root = new NBTTagCompound;
    AddChild<CountedInt>(*root, "a", 3);
    NBTTagCompound* inner = AddChild<NBTTagCompound>(*root, "inner", 10);
    AddChild<CountedInt>(*inner, "b", 3);
    CountedInt* kept = AddChild<CountedInt>(*inner, "kept", 3);
    // Taken out of the tree, as the readers keep block entities: null in its place.
    inner->value.back() = nullptr;
    kept->parent = nullptr;
    // A chain far deeper than any file may nest: no recursion to run out of stack.
    NBTTagCompound* deepest = inner;
    for (int i = 0; i < 200000; ++i) {
        deepest = AddChild<NBTTagCompound>(*deepest, "", 10);
    }
    AddChild<CountedInt>(*deepest, "c", 3);
    delete root;
    EXPECT_EQ(destroyed, 3);  // a, b and c
    delete kept;
    EXPECT_EQ(destroyed, 4);
}

TEST(NBTTag, TypeNames) {
    EXPECT_STREQ(NBTTagTypeName(0), "TAG_End");
    EXPECT_STREQ(NBTTagTypeName(7), "TAG_Byte_Array");
    EXPECT_STREQ(NBTTagTypeName(11), "TAG_Int_Array");
    EXPECT_STREQ(NBTTagTypeName(12), "TAG_Long_Array");
    EXPECT_STREQ(NBTTagTypeName(13), "???");
    EXPECT_STREQ(NBTTagTypeName(-1), "???");
}

}  // namespace

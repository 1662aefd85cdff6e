/*
 * Checks the NBT reader from bytes to finished tree. Documents are assembled with NBTBuilder,
 * compressed or left raw, loaded into an NBTFile and then compared as a text dump or searched with
 * Find. The cases cover the tag types, the compression wrappers, a wrong gzip trailer, unusual
 * roots, large arrays, deep nesting and the errors for paths that cannot be read.
 */
#include <gtest/gtest.h>

#include <random>

#include "WorldTestSupport.h"
#include "world/LoadError.h"

namespace {

// One document with every tag type and the awkward cases of each.
std::vector<uint8_t> EveryTypeDocument() {
    // Named tags go into the innermost open compound until End closes it. Tag writes just a type
    // and a name, so the payload bytes after it are given by hand, high byte first.
    NBTBuilder nbt;
    nbt.Compound("root")
        .Byte("byte", 0x80)
        .Tag(2, "short")
        .U8(0xff)
        .U8(0xfe)  // -2
        .Int("int", -123456)
        .Long("long", 0x0102030405060708)
        .Tag(5, "float")
        .U8(0x3f)
        .U8(0x80)
        .U8(0)
        .U8(0)  // 1.0
        .Double("double", -0.5)
        .ByteArray("bytes", {1, 2, 255})
        .String("string", "h\xc3\xa9llo")
        .String("empty", "")
        .Int("", 5)  // a name of length 0
        .IntArray("ints", {1, 256})
        .LongArray("longs", {-1, 0x0102030405060708})
        .Compound("nothing")
        .End()
        .List("noCompounds", 10, 0)
        .List("negativeInts", 3, -5)
        .List("endList", 0, 0)
        .List("shorts", 2, 2)
        .I16(-1)
        .I16(300)
        .List("strings", 8, 2)
        .Str("a")
        .Str("")
        .List("doubles", 6, 1)
        .F64(2.25);
    // Inner lists have no name or type tag of their own, so each is written as element type, count
    // and values: ints {7, 8}, then a byte list of count 0.
    nbt.List("listOfLists", 9, 2).U8(3).I32(2).I32(7).I32(8).U8(1).I32(0);
    // Elements of a compound list start without a header, so the first End closes the element
    // holding "a" and the second is the whole of the empty element.
    nbt.List("compounds", 10, 2).Short("a", 1).End().End();
    return nbt.End().Bytes();
}

TEST(NBTFile, GzipZlibAndUncompressedGiveTheSameTree) {
    const auto raw = EveryTypeDocument();
    NBTFile gzip, zlib, plain;
    LoadNBT(gzip, Compress(raw, Compression::Gzip));
    LoadNBT(zlib, Compress(raw, Compression::Zlib));
    // The raw bytes go through the same call, so the reader has to recognise the wrapper from the
    // content.
    LoadNBT(plain, raw);
    // Three missing roots would also dump alike, so the comparison means something only once a
    // root exists.
    ASSERT_NE(gzip.Root(), nullptr);
    EXPECT_EQ(DumpTree(gzip.Root()), DumpTree(zlib.Root()));
    EXPECT_EQ(DumpTree(gzip.Root()), DumpTree(plain.Root()));
}

// A gzip document inflates whole when its trailer tells its size truly; one whose trailer
// misstates it is read through the stream instead, to the same tree.
TEST(NBTFile, AGzipTrailerThatMisstatesTheSizeStillReads) {
    const auto raw = EveryTypeDocument();
    NBTFile plain;
    LoadNBT(plain, raw);
    // A true size, one byte short, one byte long, and one too large by a gibibyte.
    for (const int64_t error : {0, -1, 1, 1 << 30}) {
        std::vector<uint8_t> gzip = Compress(raw, Compression::Gzip);
        // The trailer field is 32 bits wide and holds the size modulo 2^32, hence the narrowing
        // after the signed addition.
        const uint32_t said = static_cast<uint32_t>(static_cast<int64_t>(raw.size()) + error);
        // The size is the last four bytes of a gzip member, stored low byte first, unlike the
        // numbers inside NBT.
        for (size_t k = 0; k < 4; ++k) {
            gzip[gzip.size() - 4 + k] = static_cast<uint8_t>(said >> (8 * k));
        }
        NBTFile file;
        LoadNBT(file, gzip);
        ASSERT_NE(file.Root(), nullptr) << error;
        EXPECT_EQ(DumpTree(file.Root()), DumpTree(plain.Root())) << error;
    }
}

TEST(NBTFile, ReadsEveryTagType) {
    NBTFile file;
    LoadNBT(file, Compress(EveryTypeDocument(), Compression::Gzip));
    // Each nesting level indents by two spaces. Bytes read as unsigned, so 0x80 shows as 128, and
    // the list declared with -5 elements reads as empty. A list of ints dumps like an int array
    // and differs from it by id 9 instead of 11.
    const std::string expected =
        "id=10 name='root' container<10>(21)\n"
        "  id=1 name='byte' byte(128)\n"
        "  id=2 name='short' short(-2)\n"
        "  id=3 name='int' int(-123456)\n"
        "  id=4 name='long' long(72623859790382856)\n"
        "  id=5 name='float' float(1)\n"
        "  id=6 name='double' double(-0.5)\n"
        "  id=7 name='bytes' bytes[1,2,255,] elem=1\n"
        "  id=8 name='string' string(h\xc3\xa9llo)\n"
        "  id=8 name='empty' string()\n"
        "  id=3 name='' int(5)\n"
        "  id=11 name='ints' ints[1,256,] elem=3\n"
        "  id=12 name='longs' longs[-1,72623859790382856,] elem=4\n"
        "  id=10 name='nothing' container<10>(0)\n"
        "  id=9 name='noCompounds' container<10>(0)\n"
        "  id=9 name='negativeInts' ints[] elem=3\n"
        "  id=9 name='endList' container<0>(0)\n"
        "  id=9 name='shorts' shorts[-1,300,]\n"
        "  id=9 name='strings' strings[a,,]\n"
        "  id=9 name='doubles' doubles[2.25,]\n"
        "  id=9 name='listOfLists' container<9>(2)\n"
        "    id=0 name='' ints[7,8,] elem=3\n"
        "    id=0 name='' bytes[] elem=1\n"
        "  id=9 name='compounds' container<10>(2)\n"
        "    id=0 name='' container<10>(1)\n"
        "      id=2 name='a' short(1)\n"
        "    id=0 name='' container<10>(0)\n";
    // DumpTree marks any parent link that is not the containing compound (or null for list
    // elements) with BAD-PARENT, so this also checks every parent pointer.
    EXPECT_EQ(DumpTree(file.Root()), expected);
}

TEST(NBTFile, AnyRootTypeAndNameIsRead) {
    NBTFile file;
    LoadNBT(file, Compress(NBTBuilder().Int("answer", 42).Bytes(), Compression::Zlib));
    EXPECT_EQ(DumpTree(file.Root()), "id=3 name='answer' int(42)\n");

    // A lone TAG_End is a document without a root.
    LoadNBT(file, Compress(NBTBuilder().End().Bytes(), Compression::Gzip));
    // The same object held "answer" a moment ago, so this also shows that a new load drops the
    // previous tree.
    EXPECT_EQ(file.Root(), nullptr);
}

TEST(NBTFile, ReadsLargeArraysIntact) {
    // The fixed seed gives the same data on each run, and random bytes barely compress, so the
    // compressed stream stays large too.
    std::mt19937 random(7);
    // An odd length is no multiple of an even buffer size, so such a buffer ends partly filled.
    std::vector<uint8_t> bytes(3'000'001);
    for (auto& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    std::vector<int32_t> ints(300'001);
    for (auto& i : ints) {
        i = static_cast<int32_t>(random());
    }
    NBTBuilder nbt;
    nbt.Compound("").ByteArray("b", bytes).IntArray("i", ints).End();
    NBTFile file;
    LoadNBT(file, Compress(nbt.Bytes(), Compression::Gzip, 1));
    // Find returns the base type; the casts hold because "b" and "i" were written above as exactly
    // these array tags.
    EXPECT_EQ(static_cast<NBTTagByteArray*>(file.Root()->Find("b"))->value, bytes);
    EXPECT_EQ(static_cast<NBTTagIntArray*>(file.Root()->Find("i"))->value, ints);
}

TEST(NBTFile, NestingUpTo512LevelsIsRead) {
    NBTBuilder nbt;
    nbt.Compound("");
    // Starts at 1 because the root is already the first level; the loop after it closes kMaxDepth
    // compounds, root included.
    for (int i = 1; i < NBTFile::kMaxDepth; ++i) {
        nbt.Compound("c");
    }
    for (int i = 0; i < NBTFile::kMaxDepth; ++i) {
        nbt.End();
    }
    NBTFile file;
    LoadNBT(file, Compress(nbt.Bytes(), Compression::Gzip));
    const NBTTagBase* tag = file.Root();
    int depth = 1;
    // Find returns null in the innermost compound, which ends the walk. Counting the root as 1,
    // 512 levels take 511 successful steps.
    while ((tag = tag->Find("c")) != nullptr) {
        ++depth;
    }
    EXPECT_EQ(depth, NBTFile::kMaxDepth);
}

TEST(NBTFile, ReadsFromDiskAndReportsFilesItCannotOpen) {
    TempDir dir;
    const std::string path = dir.File("doc.nbt");
    WriteFile(path, Compress(NBTBuilder().Short("s", 3).Bytes(), Compression::Gzip));
    NBTFile file;
    file.Load(path);
    EXPECT_EQ(DumpTree(file.Root()), "id=2 name='s' short(3)\n");

    // A path that does not exist, and the temporary directory itself, which exists but is no
    // regular file. Both messages begin with the path.
    const struct {
        std::string path;
        std::string message;
    } failures[] = {
        {dir.File("missing.nbt"),
         dir.File("missing.nbt") + ": cannot open the file: No such file or directory"},
        {dir.Path(), dir.Path() + ": not a regular file"},
    };
    for (const auto& failure : failures) {
        try {
            file.Load(failure.path);
            // Reached only when Load returns normally; without it, a load that wrongly succeeds
            // would pass unnoticed.
            ADD_FAILURE() << failure.path << " loaded";
        } catch (const LoadError& error) {
            EXPECT_EQ(error.what(), failure.message);
            EXPECT_EQ(error.File(), failure.path);
        }
    }
}

}  // namespace

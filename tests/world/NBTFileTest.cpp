/*
 * Feeds documents written by NBTBuilder to NBTFile and checks the tree that comes out, mostly by
 * comparing text dumps from DumpTree. One document holding the tag types and their edge cases is
 * shared by the tests on compression, checksums, flipped bits and tag types, so a change to it
 * also changes the expected dump. The remaining tests cover unusual roots, large arrays, the
 * nesting limit, and loading by path, where the refusals of folders, pipes and devices are checked
 * by message.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

#include "WorldTestSupport.h"
#include "world/LoadError.h"

namespace {

// One document with every tag type and the awkward cases of each.
std::vector<uint8_t> EveryTypeDocument() {
    NBTBuilder nbt;
    // Tag writes type and name alone, and the U8 calls after it give the value in big-endian
    // order: ff fe is the short -2, 3f 80 00 00 the float 1.0. The list with count -5 has no
    // elements after it and is expected to read as an empty list.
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
    // Inner lists carry an element type and a count but no name: here two ints, 7 and 8, then an
    // empty list of bytes.
    nbt.List("listOfLists", 9, 2).U8(3).I32(2).I32(7).I32(8).U8(1).I32(0);
    nbt.List("compounds", 10, 2).Short("a", 1).End().End();
    return nbt.End().Bytes();
}

TEST(NBTFile, GzipZlibAndUncompressedGiveTheSameTree) {
    const auto raw = EveryTypeDocument();
    NBTFile gzip, zlib, plain;
    LoadNBT(gzip, Compress(raw, Compression::Gzip));
    LoadNBT(zlib, Compress(raw, Compression::Zlib));
    LoadNBT(plain, raw);
    ASSERT_NE(gzip.Root(), nullptr);
    EXPECT_EQ(DumpTree(gzip.Root()), DumpTree(zlib.Root()));
    EXPECT_EQ(DumpTree(gzip.Root()), DumpTree(plain.Root()));
}

// The checksums are checked: a gzip trailer whose CRC-32 or length is not the data's, or a zlib
// stream whose Adler-32 is not, is damage, refused with a message that says so; the true ones read.
TEST(NBTFile, AChecksumOrLengthThatDoesNotMatchIsRefused) {
    const auto raw = EveryTypeDocument();
    NBTFile plain;
    LoadNBT(plain, raw);
    // Positions follow the formats. A gzip file ends with CRC-32 and then length, 4 bytes each,
    // lowest byte first, so 8 is the low byte of the CRC, 4 the low byte of the length and 1 its
    // top byte. zlib ends with Adler-32, highest byte first, so 4 is its top byte and 1 its
    // lowest.
    struct Case {
        const char* name;
        Compression compression;
        size_t fromEnd;  // the byte changed, counted back from the last
        int64_t added;   // to it
    } cases[] = {
        {"gzip as written", Compression::Gzip, 1, 0},
        {"gzip length one short", Compression::Gzip, 4, -1},
        {"gzip length one over", Compression::Gzip, 4, 1},
        {"gzip length's top byte", Compression::Gzip, 1, 64},
        {"gzip CRC-32", Compression::Gzip, 8, 1},
        {"zlib as written", Compression::Zlib, 1, 0},
        {"zlib Adler-32", Compression::Zlib, 1, 1},
        {"zlib Adler-32's first byte", Compression::Zlib, 4, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = Compress(raw, c.compression);
        uint8_t& changed = file[file.size() - c.fromEnd];
        // The cast wraps at 256 (0 - 1 becomes 255), so a nonzero `added` from the table does
        // change the byte.
        changed = static_cast<uint8_t>(changed + c.added);
        NBTFile nbt;
        // Cases that add 0 are the controls: if the untouched file did not load, the refusals
        // would prove nothing.
        if (c.added == 0) {
            LoadNBT(nbt, file);
            EXPECT_EQ(DumpTree(nbt.Root()), DumpTree(plain.Root()));
            continue;
        }
        try {
            LoadNBT(nbt, file, "flip.nbt");
            ADD_FAILURE() << "loaded";
        } catch (const NBTError& e) {
            EXPECT_EQ(
                std::string(e.what()),
                "flip.nbt: the compressed data is damaged: it does not match its checksum or ends early");
        }
    }
}

// No one-bit flip of a real file passes as a different model: each is refused, or reads to the
// very tree of the file (a flip in a header field the format leaves free).
TEST(NBTFile, NoFlippedBitOfARealFileReadsAsAnotherTree) {
    const std::vector<uint8_t> file = Compress(EveryTypeDocument(), Compression::Gzip);
    NBTFile original;
    LoadNBT(original, file);
    const std::string tree = DumpTree(original.Root());
    int refused = 0, same = 0;
    for (size_t bit = 0; bit < file.size() * 8; ++bit) {
        std::vector<uint8_t> flipped = file;
        flipped[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
        NBTFile nbt;
        // The base class is caught and the message left open, because a flip can hit the
        // signature, the deflate data or the trailer and so fail in different ways.
        try {
            LoadNBT(nbt, flipped);
        } catch (const LoadError&) {
            ++refused;
            continue;
        }
        ++same;
        EXPECT_EQ(DumpTree(nbt.Root()), tree) << "bit " << bit;
    }
    // Flips in free fields such as the gzip time stamp may pass, but more must be refused than
    // pass. A reader that ignored the checksums and still built the same tree would fail here.
    EXPECT_GT(refused, same);
}

TEST(NBTFile, ReadsEveryTagType) {
    NBTFile file;
    LoadNBT(file, Compress(EveryTypeDocument(), Compression::Gzip));
    // `id` is the type stored in the file and `elem` the element type of the array: a list of ints
    // has the same ints[] form as TAG_Int_Array but keeps id 9. List elements show id 0 and no
    // name, since the format stores neither for them. The root's 21 is its number of children.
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
    // `file` still held the tree of the previous load, so null also shows that loading replaces
    // it.
    EXPECT_EQ(file.Root(), nullptr);
}

TEST(NBTFile, ReadsLargeArraysIntact) {
    // A fixed seed gives the same data on each run. Random bytes hardly compress, so the
    // compressed stream is megabytes long too.
    std::mt19937 random(7);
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
    EXPECT_EQ(static_cast<NBTTagByteArray*>(file.Root()->Find("b"))->value, bytes);
    EXPECT_EQ(static_cast<NBTTagIntArray*>(file.Root()->Find("i"))->value, ints);
}

TEST(NBTFile, NestingUpTo512LevelsIsRead) {
    NBTBuilder nbt;
    nbt.Compound("");
    // Starts at 1 because the root already counts as a level; the closing loop starts at 0 to
    // include the root.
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

    const struct {
        std::string path;
        std::string message;
    } failures[] = {
        {dir.File("missing.nbt"),
         dir.File("missing.nbt") + ": cannot open the file: No such file or directory"},
        {dir.Path(), dir.Path() + ": not a file but a folder"},
        // Refused at once, not waited on for a writer that never comes.
        {dir.File("pipe"), dir.File("pipe") + ": not a file but a named pipe"},
        {"/dev/zero", "/dev/zero: not a file but a character device"},
    };
    // Opening a pipe for reading normally blocks until a writer appears, so a loader that simply
    // opened it would hang here. /dev/zero would yield bytes without end.
    ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
    for (const auto& failure : failures) {
        try {
            file.Load(failure.path);
            ADD_FAILURE() << failure.path << " loaded";
        } catch (const LoadError& error) {
            EXPECT_EQ(error.what(), failure.message);
            EXPECT_EQ(error.File(), failure.path);
        }
    }
}

}  // namespace

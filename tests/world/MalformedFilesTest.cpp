// Every way a file can be broken, each built in code and each with the message the user gets.
#include <gtest/gtest.h>

#include <functional>

#include <wx/log.h>

#include "WorldTestSupport.h"
#include "world/LoadError.h"

namespace {

// Which class of error a case must raise: NBT when the bytes cannot be read as a tag tree,
// Schematic when the tree reads well but does not describe a schematic.
enum class Expect { NBT, Schematic };

// One broken file and the error it must give. `file` is a function, so the bytes are built when
// the test body calls it, not while the table is initialised. `name` becomes part of the gtest
// test name, so it must be unique and made of letters, digits and underscores.
struct MalformedCase {
    const char* name;
    std::function<std::vector<uint8_t>()> file;  // the file's bytes, as stored on disk
    Expect kind;
    std::string fault;  // the message after "castle.schematic: "
};

// Compresses whatever the builder holds so far and closes nothing. The cases for early ends rely
// on this: they stop in the middle of a tag or leave out the End of a compound.
std::vector<uint8_t> Gz(const NBTBuilder& nbt) {
    return Compress(nbt.Bytes(), Compression::Gzip);
}

// A valid 2 x 1 x 2 schematic with one key changed by `edit` (called in place of that key).
std::vector<uint8_t> SchematicWith(const std::string& key, const std::function<void(NBTBuilder&)>& edit) {
    // Keys go in one by one through `put`, so a case differs from the valid file in a single tag.
    // A key that matches none of the five, such as "", gives the valid file itself.
    NBTBuilder nbt;
    nbt.Compound("Schematic");
    auto put = [&](const std::string& name, const std::function<void(NBTBuilder&)>& normal) {
        (name == key ? edit : normal)(nbt);
    };
    put("Width", [](NBTBuilder& b) { b.Short("Width", 2); });
    put("Height", [](NBTBuilder& b) { b.Short("Height", 1); });
    put("Length", [](NBTBuilder& b) { b.Short("Length", 2); });
    put("Blocks", [](NBTBuilder& b) { b.ByteArray("Blocks", {1, 2, 3, 4}); });
    put("Data", [](NBTBuilder& b) { b.ByteArray("Data", {0, 0, 0, 0}); });
    return Gz(nbt.End());
}

// Writes no tag in place of the key, which is how the Missing cases are made.
const auto kOmit = [](NBTBuilder&) {};

// Compounds inside one another, with the root as the first. Each header takes 4 bytes (type 1,
// name length 2, the letter 1), so the contents of compound 513 start at 513 x 4 = 2052, the byte
// named in the Compounds513Deep message.
std::vector<uint8_t> Nested(int compounds) {
    NBTBuilder nbt;
    for (int i = 0; i < compounds; ++i) {
        nbt.Compound("c");
    }
    for (int i = 0; i < compounds; ++i) {
        nbt.End();
    }
    return Gz(nbt);
}

// Lists inside one another, after a 4-byte header for the outermost. List elements carry no
// header, so a further level costs 5 bytes, its element type and count. The data of list n starts
// at 4 + 5 x (n - 1): for list 513 that is 2564, where Lists600Deep expects the refusal.
std::vector<uint8_t> NestedLists(int lists) {
    NBTBuilder nbt;
    nbt.List("l", 9, 1);
    for (int i = 1; i < lists; ++i) {
        nbt.U8(9).I32(1);
    }
    nbt.U8(1).I32(0);
    return Gz(nbt);
}

// Byte positions count from 0 in the uncompressed data. A tag with a one-letter name has a 4-byte
// header, so a fault in its length or element type is reported at byte 4. An early end gives the
// bytes read in full: in IntCutShort the header makes 4 and the lone byte of the int is not
// counted. Compound "Schematic" (12) and short "Width" (10) make the 22 seen twice.
// LongArrayBeyondFile promises 3 x 8 = 24 bytes and holds 12.
const MalformedCase kCases[] = {
    // Compression.
    {"Empty", [] { return std::vector<uint8_t>{}; }, Expect::NBT, "the file is empty"},
    {"UncompressedNotACompound", [] { return NBTBuilder().Int("Schematic", 1).Bytes(); }, Expect::NBT,
     "not gzip, zlib or uncompressed NBT data"},
    {"OneByte", [] { return std::vector<uint8_t>{0x1f}; }, Expect::NBT,
     "not gzip, zlib or uncompressed NBT data"},
    {"UncompressedCutShort", [] { return NBTBuilder().Compound("Schematic").Short("Width", 1).Bytes(); },
     Expect::NBT, "the data ends early, after 22 bytes"},
    {"GzipCutShort",
     [] {
         auto bytes = SchematicWith("", kOmit);
         // Half of the file leaves the gzip header whole, so it is still recognised as compressed.
         // The 33 bytes in the message are the root header (12), Width (10) and Height (11).
         bytes.resize(bytes.size() / 2);
         return bytes;
     },
     Expect::NBT, "the compressed data is damaged or cut short, after 33 bytes of NBT"},
    {"GzipGarbageBody",
     [] {
         auto bytes = SchematicWith("", kOmit);
         // The first 10 bytes are the fixed gzip header and stay, so the file still counts as
         // gzip. The deflate data then begins with 0xff, whose bits 1 and 2 select the reserved
         // block type 3, so inflating fails before a byte comes out.
         for (size_t i = 10; i < bytes.size(); ++i) {
             bytes[i] = 0xff;
         }
         return bytes;
     },
     Expect::NBT, "the compressed data is damaged or cut short, after 0 bytes of NBT"},
    // Tag types.
    {"RootTypeAbove12", [] { return Gz(NBTBuilder().Tag(13, "x")); }, Expect::NBT,
     "unknown tag type 13 at byte 0"},
    {"ChildTypeAbove12", [] { return Gz(NBTBuilder().Compound("").U8(200)); }, Expect::NBT,
     "unknown tag type 200 at byte 3"},
    {"ListOfByteArrays", [] { return Gz(NBTBuilder().List("l", 7, 1)); }, Expect::NBT,
     "TAG_List of unsupported element type 7 at byte 4"},
    {"ListOfIntArrays", [] { return Gz(NBTBuilder().List("l", 11, 1)); }, Expect::NBT,
     "TAG_List of unsupported element type 11 at byte 4"},
    {"ListOfType12", [] { return Gz(NBTBuilder().List("l", 12, 0)); }, Expect::NBT,
     "TAG_List of unsupported element type 12 at byte 4"},
    {"ListOfEndsWithElements", [] { return Gz(NBTBuilder().List("l", 0, 3)); }, Expect::NBT,
     "TAG_List of 3 elements of type TAG_End at byte 4"},
    // Counts.
    {"NegativeByteArray", [] { return Gz(NBTBuilder().Tag(7, "b").I32(-1)); }, Expect::NBT,
     "TAG_Byte_Array with negative length -1 at byte 4"},
    {"NegativeIntArray", [] { return Gz(NBTBuilder().Tag(11, "i").I32(-7)); }, Expect::NBT,
     "TAG_Int_Array with negative length -7 at byte 4"},
    {"NegativeLongArray", [] { return Gz(NBTBuilder().Tag(12, "l").I32(-2)); }, Expect::NBT,
     "TAG_Long_Array with negative length -2 at byte 4"},
    {"LongArrayBeyondFile", [] { return Gz(NBTBuilder().Tag(12, "l").I32(3).I64(1).I32(0)); }, Expect::NBT,
     "TAG_Long_Array of 3 elements exceeds the file"},
    {"ByteArrayBeyondFile", [] { return Gz(NBTBuilder().Tag(7, "b").I32(2147483647).I32(0)); }, Expect::NBT,
     "TAG_Byte_Array of 2147483647 elements exceeds the file"},
    {"IntArrayBeyondFile", [] { return Gz(NBTBuilder().Tag(11, "i").I32(1000).I32(5)); }, Expect::NBT,
     "TAG_Int_Array of 1000 elements exceeds the file"},
    {"CompoundListBeyondFile", [] { return Gz(NBTBuilder().List("l", 10, 2147483647).End().End()); },
     Expect::NBT, "TAG_List of 2147483647 elements exceeds the file"},
    {"StringListBeyondFile", [] { return Gz(NBTBuilder().List("l", 8, 3).Str("a")); }, Expect::NBT,
     "TAG_List of 3 elements exceeds the file"},
    {"LongListBeyondFile", [] { return Gz(NBTBuilder().List("l", 4, 5).I64(1)); }, Expect::NBT,
     "TAG_List of 5 elements exceeds the file"},
    // Early end.
    {"CompoundWithoutEnd", [] { return Gz(NBTBuilder().Compound("Schematic").Short("Width", 1)); },
     Expect::NBT, "the data ends early, after 22 bytes"},
    {"NameCutShort", [] { return Gz(NBTBuilder().U8(10).I16(50).U8('S')); }, Expect::NBT,
     "the data ends early, after 3 bytes"},
    {"IntCutShort", [] { return Gz(NBTBuilder().Tag(3, "i").U8(1)); }, Expect::NBT,
     "the data ends early, after 4 bytes"},
    // Nesting.
    {"Compounds513Deep", [] { return Nested(513); }, Expect::NBT,
     "nesting deeper than 512 levels at byte 2052"},
    {"Lists600Deep", [] { return NestedLists(600); }, Expect::NBT,
     "nesting deeper than 512 levels at byte 2564"},
    // Schematic structure.
    {"RootNotCompound", [] { return Gz(NBTBuilder().Int("Schematic", 1)); }, Expect::Schematic,
     "the root tag is TAG_Int, not a TAG_Compound"},
    {"NoRoot", [] { return Gz(NBTBuilder().End()); }, Expect::Schematic,
     "the root tag is missing, not a TAG_Compound"},
    {"MissingWidth", [] { return SchematicWith("Width", kOmit); }, Expect::Schematic, "missing \"Width\""},
    {"MissingHeight", [] { return SchematicWith("Height", kOmit); }, Expect::Schematic, "missing \"Height\""},
    {"MissingLength", [] { return SchematicWith("Length", kOmit); }, Expect::Schematic, "missing \"Length\""},
    {"MissingBlocks", [] { return SchematicWith("Blocks", kOmit); }, Expect::Schematic, "missing \"Blocks\""},
    {"MissingData", [] { return SchematicWith("Data", kOmit); }, Expect::Schematic, "missing \"Data\""},
    {"WidthAsIntOutOfRange",
     [] { return SchematicWith("Width", [](NBTBuilder& b) { b.Int("Width", 70000); }); }, Expect::Schematic,
     "\"Width\" is 70000, outside 1 to 65535"},
    {"HeightAsNegativeInt",
     [] { return SchematicWith("Height", [](NBTBuilder& b) { b.Int("Height", -1); }); }, Expect::Schematic,
     "\"Height\" is -1, outside 1 to 65535"},
    // A classic size of 0 or below holds nothing: the file is damaged, not an empty build.
    {"WidthAsShortMinusOne",
     [] { return SchematicWith("Width", [](NBTBuilder& b) { b.Short("Width", -1); }); }, Expect::Schematic,
     "\"Width\" is -1, outside 1 to 65535"},
    {"HeightAsShortZero", [] { return SchematicWith("Height", [](NBTBuilder& b) { b.Short("Height", 0); }); },
     Expect::Schematic, "\"Height\" is 0, outside 1 to 65535"},
    {"LengthAsShortMinimum",
     [] { return SchematicWith("Length", [](NBTBuilder& b) { b.Short("Length", -32768); }); },
     Expect::Schematic, "\"Length\" is -32768, outside 1 to 65535"},
    {"LengthAsString", [] { return SchematicWith("Length", [](NBTBuilder& b) { b.String("Length", "2"); }); },
     Expect::Schematic, "\"Length\" is a TAG_String, not an integer"},
    {"LengthAsFloat",
     [] { return SchematicWith("Length", [](NBTBuilder& b) { b.Tag(5, "Length").I32(0); }); },
     Expect::Schematic, "\"Length\" is a TAG_Float, not an integer"},
    {"BlocksAsIntArray",
     [] { return SchematicWith("Blocks", [](NBTBuilder& b) {
              b.IntArray("Blocks", {1, 2, 3, 4});
          }); },
     Expect::Schematic, "\"Blocks\" is a TAG_Int_Array, not a TAG_Byte_Array"},
    {"DataAsCompound", [] { return SchematicWith("Data", [](NBTBuilder& b) { b.Compound("Data").End(); }); },
     Expect::Schematic, "\"Data\" is a TAG_Compound, not a TAG_Byte_Array"},
    {"BlocksTooShort",
     [] { return SchematicWith("Blocks", [](NBTBuilder& b) {
              b.ByteArray("Blocks", {1, 2, 3});
          }); },
     Expect::Schematic, "\"Blocks\" holds 3 bytes, fewer than the 2 x 1 x 2 = 4 cells"},
    {"DataEmpty", [] { return SchematicWith("Data", [](NBTBuilder& b) { b.ByteArray("Data", {}); }); },
     Expect::Schematic, "\"Data\" holds 0 bytes, fewer than the 2 x 1 x 2 = 4 cells"},
};

// gtest finds this by argument type, which needs it in the namespace of MalformedCase. Without it
// a failure would print the raw bytes of the struct.
void PrintTo(const MalformedCase& c, std::ostream* out) {
    *out << c.name;
}

// Records whatever reaches the toolkit's log: in the viewer every error logged there becomes a
// modal dialog, so a rejected file must leave nothing here.
class RecordingLog : public wxLog {
public:
    std::vector<std::string> messages;

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& text) override {
        messages.push_back(text.ToStdString());
    }
};

// Runs one case with the wx log diverted to a recorder. gtest makes a new fixture for each case,
// so the recorder starts empty and a message is charged to the case that caused it.
class MalformedFile : public testing::TestWithParam<MalformedCase> {
protected:
    void SetUp() override { previousLog = wxLog::SetActiveTarget(&capturedLog); }
    void TearDown() override {
        // Order matters: held-back messages are flushed while the recorder is still the target,
        // then the former target returns before the fixture, and capturedLog with it, is
        // destroyed. wx would otherwise keep a pointer to a dead object.
        wxLog::FlushActive();
        wxLog::SetActiveTarget(previousLog);
        // The streamed part is evaluated on failure only, so front() is not called on an empty
        // list.
        EXPECT_TRUE(capturedLog.messages.empty()) << "the toolkit logged: " << capturedLog.messages.front();
    }
    RecordingLog capturedLog;

private:
    wxLog* previousLog = nullptr;
};

TEST_P(MalformedFile, IsRejectedWithItsFault) {
    const MalformedCase& c = GetParam();
    try {
        LoadSchematic(c.file(), "castle.schematic");
        FAIL() << "loaded";
    } catch (const LoadError& error) {
        // The pointer form of dynamic_cast yields null on a mismatch, where the reference form
        // would throw. An exception outside LoadError is left to gtest, which fails the test.
        const bool nbt = dynamic_cast<const NBTError*>(&error) != nullptr;
        const bool schematic = dynamic_cast<const SchematicError*>(&error) != nullptr;
        EXPECT_TRUE(c.kind == Expect::NBT ? nbt : schematic) << error.what();
        EXPECT_EQ(error.what(), "castle.schematic: " + c.fault);
        EXPECT_EQ(error.File(), "castle.schematic");
        EXPECT_EQ(error.Fault(), c.fault);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, MalformedFile, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

// The same faults through a file on disk, as the viewer and the tool meet them.
TEST(MalformedFileOnDisk, IsRejectedWithThePathInTheMessage) {
    TempDir dir;
    const std::string path = dir.File("broken.schematic");
    WriteFile(path, SchematicWith("Height", kOmit));
    try {
        Schematic schematic(path);
        FAIL() << "loaded";
    } catch (const SchematicError& error) {
        // The message starts with the path as it was passed, folder included.
        EXPECT_EQ(error.what(), path + ": missing \"Height\"");
    }
}

}  // namespace

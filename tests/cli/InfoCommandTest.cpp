/*
 * Builds small NBT files in memory, compresses them into a temporary folder and runs the info
 * command on them inside the test process, comparing exit status, standard output and standard
 * error. The editor-style schematic is shared by the test of a plain report and the one that mixes
 * good and bad files. Two tests read the bundled castle examples instead, and the one for a full
 * output device starts the real program through a shell. The last test checks the string quoting
 * that keeps file names valid in the JSON lines.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "WorldTestSupport.h"
#include "cli/InfoCommand.h"
#include "cli/JsonWriter.h"

namespace {

// A schematic laid out the way the common editors and their plug-ins write one: extra keys before
// and after the ones the viewer reads, entities with nested lists, tile entities with item lists,
// an empty list written with element type TAG_End, and the keys in an unusual order.
std::vector<uint8_t> EditorStyleSchematic() {
    // 5 x 3 x 4 makes 60 cells. Both arrays are indexed as (y * l + z) * w + x, so the first w * l
    // = 20 entries are the whole layer y 0.
    const int w = 5, h = 3, l = 4;
    std::vector<uint8_t> blocks(w * h * l, 0), data(w * h * l, 0);
    for (int i = 0; i < w * l; ++i) {
        blocks[i] = 1;  // a stone floor on y 0
    }
    // Works out as (1 * 4 + 2) * 5 + 3 = 33. The chest and the sign lie above the floor and
    // overwrite none of it, so the build has 20 + 2 = 22 blocks, the number the report is checked
    // against.
    blocks[(1 * l + 2) * w + 3] = 54;  // a chest at (3, 1, 2)
    blocks[(2 * l + 0) * w + 0] = 63;  // a sign at (0, 2, 0)
    data[(2 * l + 0) * w + 0] = 4;
    NBTBuilder nbt;
    nbt.Compound("Schematic")
        .Int("WEOriginX", -12)
        .Int("WEOriginY", 64)
        .Int("WEOriginZ", 7)
        .ByteArray("Blocks", blocks)
        .Short("Height", h)
        .String("Materials", "Alpha")
        .Short("Length", l)
        .ByteArray("Data", data)
        .Short("Width", w);
    // The numbers are the element's tag type and the element count: 10 a compound, 6 a double, 5 a
    // float. A list stops at its count and has no end tag, so the one End here closes the
    // painting's compound; the lists of numbers inside need none.
    nbt.List("Entities", 10, 1)
        .String("id", "Painting")
        .List("Pos", 6, 3)
        .F64(1.5)
        .F64(2)
        .F64(0.5)
        .List("Motion", 6, 3)
        .F64(0)
        .F64(0)
        .F64(0)
        .List("Rotation", 5, 2)
        .F32(90)
        .F32(0)
        .End();
    nbt.List("TileEntities", 10, 2);
    // The first End closes the single item, the second the chest. Leaving one out would make the
    // sign's keys part of the chest.
    nbt.String("id", "Chest")
        .Int("x", 3)
        .Int("y", 1)
        .Int("z", 2)
        .List("Items", 10, 1)
        .Byte("Slot", 0)
        .Short("id", 264)
        .Byte("Count", 3)
        .Short("Damage", 0)
        .End()
        .End();
    nbt.String("id", "Sign")
        .Int("x", 0)
        .Int("y", 2)
        .Int("z", 0)
        .String("Text1", "Welcome")
        .String("Text2", "")
        .String("Text3", "")
        .String("Text4", "")
        .End();
    nbt.List("TileTicks", 0, 0);
    // This End closes the root compound.
    return nbt.End().Bytes();
}

struct InfoRun {
    int status;
    std::string out, err;
};

// The arguments go to the command as they are, so options can stand among the files.
InfoRun RunInfo(const std::vector<std::string>& files) {
    std::ostringstream out, err;
    const int status = RunInfoCommand(files, out, err);
    return {status, out.str(), err.str()};
}

TEST(InfoCommand, ReportsDimensionsBlocksAndTileEntities) {
    TempDir dir;
    const std::string path = dir.File("shed.schematic");
    WriteFile(path, Compress(EditorStyleSchematic(), Compression::Gzip));
    const InfoRun run = RunInfo({path});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The whole output is compared, so key order, spacing and the final newline all count. The
    // path is put in unescaped, which holds as long as it has no character that JSON escapes.
    EXPECT_EQ(run.out, "{\"file\": \"" + path +
                           "\", \"format\": \"classic\", \"width\": 5, \"height\": 3, \"length\": 4, "
                           "\"blocks\": 22, \"tileEntities\": 2, \"entities\": 1}\n");
}

TEST(InfoCommand, CountsOnlyCellsInsideTheCuboid) {
    // Blocks longer than the cuboid, and a tile entity whose index falls outside every cell.
    NBTBuilder nbt;
    nbt.Compound("Schematic").Short("Width", 2).Short("Height", 1).Short("Length", 1);
    // Four bytes for two cells: the 7 in the first cell counts, the 0 is air, and the last two are
    // past the end, leaving one block.
    nbt.ByteArray("Blocks", {7, 0, 7, 7}).ByteArray("Data", {0, 0, 0, 0});
    // The second entry's y of 5 gives index (5 * 1 + 0) * 2 + 0 = 10, beyond the two cells, so one
    // tile entity is reported.
    nbt.List("TileEntities", 10, 2)
        .Int("x", 0)
        .Int("y", 0)
        .Int("z", 0)
        .End()
        .Int("x", 0)
        .Int("y", 5)
        .Int("z", 0)
        .End();
    TempDir dir;
    const std::string path = dir.File("a.schematic");
    WriteFile(path, Compress(nbt.End().Bytes(), Compression::Zlib));
    EXPECT_EQ(RunInfo({path}).out,
              "{\"file\": \"" + path +
                  "\", \"format\": \"classic\", \"width\": 2, \"height\": 1, \"length\": 1, \"blocks\": 1, "
                  "\"tileEntities\": 1, \"entities\": 0}\n");
}

// A file that says which release wrote it: its DataVersion and the release, by the table.
TEST(InfoCommand, NamesTheReleaseAFileWasWrittenBy) {
    // 3701 lies between two releases and is named by the earlier one. The last two rows lie beyond
    // either end of the table, and the answer then names the end that was passed.
    const struct {
        int32_t dataVersion;
        const char* said;
    } cases[] = {{3700, "\"dataVersion\": 3700, \"release\": \"1.20.4\""},
                 {3701, "\"dataVersion\": 3701, \"release\": \"1.20.4\""},
                 {99999, "\"dataVersion\": 99999, \"release\": \"newer than 26.1\""},
                 {1000, "\"dataVersion\": 1000, \"release\": \"older than 1.13\""}};
    TempDir dir;
    for (const auto& c : cases) {
        NBTBuilder nbt;
        // The smallest complete structure: one cell, one palette entry, and one block whose state
        // 0 is the index of that entry.
        nbt.Compound("").Int("DataVersion", c.dataVersion).List("size", 3, 3).I32(1).I32(1).I32(1);
        nbt.List("palette", 10, 1).String("Name", "minecraft:stone").End();
        nbt.List("blocks", 10, 1).Int("state", 0).IntArray("pos", {0, 0, 0}).End();
        const std::string path = dir.File("a.nbt");
        WriteFile(path, Compress(nbt.End().Bytes(), Compression::Gzip));
        const InfoRun run = RunInfo({path});
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    }
}

TEST(InfoCommand, SaysTheNameAndAuthorAFileGives) {
    NBTBuilder nbt;
    nbt.Compound("").Int("DataVersion", 3700).String("author", "Ann \"the builder\"");
    nbt.List("size", 3, 3).I32(1).I32(1).I32(1);
    nbt.List("palette", 10, 1).String("Name", "minecraft:stone").End();
    nbt.List("blocks", 10, 1).Int("state", 0).IntArray("pos", {0, 0, 0}).End();
    TempDir dir;
    const std::string path = dir.File("a.nbt");
    WriteFile(path, Compress(nbt.End().Bytes(), Compression::Gzip));
    const InfoRun run = RunInfo({path});
    // The text searched for runs from the release to the width without a gap, so it fixes the
    // place of the author as well as the escaping of its quotes.
    EXPECT_NE(run.out.find("\"release\": \"1.20.4\", \"author\": \"Ann \\\"the builder\\\"\", \"width\""),
              std::string::npos)
        << run.out;
}

TEST(InfoCommand, GoesOnPastBadFilesAndFailsAtTheEnd) {
    TempDir dir;
    const std::string good = dir.File("good.schematic"), broken = dir.File("broken.schematic"),
                      missing = dir.File("missing.schematic");
    WriteFile(good, Compress(EditorStyleSchematic(), Compression::Gzip));
    WriteFile(broken, {'n', 'o', 'p', 'e'});
    // The good file comes last, so its line shows that neither failure before it ended the run.
    const InfoRun run = RunInfo({broken, missing, good});
    EXPECT_EQ(run.status, 1);
    // Errors come in argument order, each led by its path: one for content that is no NBT, one for
    // a file that cannot be opened.
    EXPECT_EQ(run.err, broken + ": not gzip, zlib or uncompressed NBT data\n" + missing +
                           ": cannot open the file: No such file or directory\n");
    EXPECT_NE(run.out.find("good.schematic\", \"format\": \"classic\", \"width\": 5"), std::string::npos)
        << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
}

// Output that cannot be written is a failure with the system's reason, not a success.
TEST(InfoCommand, AFullStandardOutputIsAnError) {
    // The order of the redirections matters: standard error is first pointed at the pipe, then
    // standard output alone at /dev/full, where every write fails for lack of space. The other way
    // round both would go to the device and the message would be lost.
    const std::string line = "'" + std::string(CUBISCOPE_CLI) + "' info '" + CUBISCOPE_EXAMPLES +
                             "/castle.schematic' 2>&1 > /dev/full";
    FILE* pipe = popen(line.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char buffer[4096];
    // Read to the end before closing, so that the program is not cut off while it still writes its
    // message.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        said.append(buffer, got);
    }
    // pclose gives a wait status, not the bare exit code, so it is only compared with zero.
    EXPECT_NE(pclose(pipe), 0);
    EXPECT_EQ(said, "cubiscope-cli: standard output: No space left on device\n");
}

TEST(InfoCommand, RegionsFollowTheirFilesLine) {
    const std::string litematic = std::string(CUBISCOPE_EXAMPLES) + "/castle.litematic";
    const std::string classic = std::string(CUBISCOPE_EXAMPLES) + "/castle.schematic";
    // The option stands after the first file and still applies to it.
    const InfoRun run = RunInfo({litematic, "--regions", classic});
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string file, lower, upper, other, none;
    std::getline(lines, file);
    std::getline(lines, lower);
    std::getline(lines, upper);
    std::getline(lines, other);
    EXPECT_NE(file.find("\"regions\": 2"), std::string::npos) << file;
    // The regions stack: the lower one fills y 0 to 9 and the upper one starts at y 10.
    EXPECT_EQ(lower,
              "{\"region\": \"lower\", \"x\": 0, \"y\": 0, \"z\": 0, \"width\": 31, \"height\": 10, "
              "\"length\": 31, \"blocks\": 2615}");
    EXPECT_EQ(upper,
              "{\"region\": \"upper\", \"x\": 0, \"y\": 10, \"z\": 0, \"width\": 31, \"height\": 10, "
              "\"length\": 31, \"blocks\": 442}");
    EXPECT_NE(other.find("castle.schematic"), std::string::npos) << other;  // no regions: its line alone
    // Nothing may follow the four lines read above.
    EXPECT_FALSE(std::getline(lines, none));

    // A shortened option name is refused, with status 2 for bad arguments where a file that cannot
    // be read gives 1.
    const InfoRun bad = RunInfo({litematic, "--region"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "cubiscope-cli info: unknown option --region\n");
}

TEST(JsonWriter, QuotesAnyFileNameIntoValidJson) {
    // Valid UTF-8 passes through unchanged, while each byte that belongs to no valid sequence
    // becomes U+FFFD, the bytes ef bf bd. In the sixth case ff can never occur and c3 lacks its
    // second byte, so two replacements are expected.
    const struct {
        std::string text, json;
    } cases[] = {
        {"plain.schematic", "\"plain.schematic\""},
        {"a \"b\" \\c", "\"a \\\"b\\\" \\\\c\""},
        {"tab\there\n", "\"tab\\there\\n\""},
        {"bell\x07", "\"bell\\u0007\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"bad\xff\xc3", "\"bad\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // an encoded surrogate is not UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonWriter::Quote(c.text), c.json);
        // A second opinion from a separate parser, which also rejects invalid UTF-8 inside
        // strings.
        EXPECT_TRUE(nlohmann::json::accept(JsonWriter::Quote(c.text))) << c.json;
    }
}

}  // namespace

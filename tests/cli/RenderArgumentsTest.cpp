/*
 * Checks the render command from its arguments to the pixels it draws. Refusals and load errors
 * are tested by calling RunRenderCommand in this process, which shows the exact exit code and
 * message; the picture tests run the real tool through Render, read the PNG back and measure it.
 * Those measurements rest on DrawnExtent, which tells the build from the plain sky behind it. The
 * library tests also cover folders, shards, parallel jobs and files the user may not read.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ResourceTestSupport.h"
#include "RunCli.h"
#include "WorldTestSupport.h"
#include "cli/Library.h"
#include "cli/RenderCommand.h"
#include "render/PngImage.h"

namespace {

struct BadArguments {
    const char* name;
    std::vector<std::string> args;
    // Only a part of the expected error text, so the rest of the wording may change freely.
    const char* message;
    // GoogleTest finds this by argument lookup and prints the case name when one fails, instead of
    // the raw bytes of the struct.
    friend void PrintTo(const BadArguments& c, std::ostream* out) { *out << c.name; }
};

class RenderArguments : public testing::TestWithParam<BadArguments> {};

// Refused before anything is loaded or drawn: exit code 2 and one line saying why.
TEST_P(RenderArguments, AreRefusedWithAReason) {
    std::ostringstream out, err;
    EXPECT_EQ(RunRenderCommand(GetParam().args, out, err), 2);
    EXPECT_NE(err.str().find(GetParam().message), std::string::npos) << err.str();
    // Standard output stays empty, so a script reading it never takes a refusal for a result.
    EXPECT_TRUE(out.str().empty());
}

// a.schematic need not exist, since the refusal comes before any file is opened. Each case has one
// mistake in otherwise acceptable arguments, so the message can only be about that mistake. Shards
// count from 0, which makes 2/3 the last of three and 3/3 one too many. The function at the end
// turns each name into part of the test name, so names must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderArguments,
    testing::Values(
        BadArguments{"NoSchematic", {"-o", "x.png"}, "no schematic given"},
        BadArguments{"NoOutput", {"a.schematic"}, "no output file given"},
        BadArguments{"OptionWithoutValue", {"a.schematic", "-o"}, "-o needs a value"},
        BadArguments{"SizeNotWxH", {"a.schematic", "-o", "x.png", "--size", "800"}, "--size wants"},
        BadArguments{"SizeTooLarge", {"a.schematic", "-o", "x.png", "--size", "9000x10"}, "--size wants"},
        BadArguments{"YawNotANumber", {"a.schematic", "-o", "x.png", "--yaw", "north"}, "wants a number"},
        BadArguments{
            "PitchOutOfRange", {"a.schematic", "-o", "x.png", "--pitch", "95"}, "between -90 and 90"},
        BadArguments{"NegativeDistance", {"a.schematic", "-o", "x.png", "--distance", "-3"}, "negative"},
        BadArguments{"ZoomTooWide", {"a.schematic", "-o", "x.png", "--zoom", "0.1"}, "--zoom is between"},
        BadArguments{"ZoomTooNarrow", {"a.schematic", "-o", "x.png", "--zoom", "65"}, "--zoom is between"},
        BadArguments{"UnknownOption", {"a.schematic", "-o", "x.png", "--fast"}, "unknown option --fast"},
        BadArguments{
            "TwoSchematicsOnePicture", {"a.schematic", "b.schematic", "-o", "x.png"}, "names a folder"},
        BadArguments{
            "TurntableOfOne", {"a.schematic", "-o", "x.png", "--turntable", "1"}, "--turntable wants"},
        BadArguments{"OutputNotPng", {"a.schematic", "-o", "x.jpg"}, "name the output file *.png"},
        BadArguments{
            "OutputWithoutExtension", {"a.schematic", "-o", "picture"}, "name the output file *.png"},
        BadArguments{"ClipTopZero", {"a.schematic", "-o", "x.png", "--clip-top", "0"}, "--clip-top wants"},
        BadArguments{
            "ClipTopFraction", {"a.schematic", "-o", "x.png", "--clip-top", "2.5"}, "--clip-top wants"},
        BadArguments{"TargetOfTwo", {"a.schematic", "-o", "x.png", "--target", "1,2"}, "--target wants"},
        BadArguments{"TargetOfFour", {"a.schematic", "-o", "x.png", "--target", "1,2,3,4"}, "--target wants"},
        BadArguments{
            "TargetNotWhole", {"a.schematic", "-o", "x.png", "--target", "1,2.5,3"}, "--target wants"},
        BadArguments{
            "ShardPastItsCount", {"a.schematic", "-o", "out", "--shard", "3/3"}, "--shard wants I/N"},
        BadArguments{"ShardNotAPart", {"a.schematic", "-o", "out", "--shard", "half"}, "--shard wants I/N"},
        BadArguments{"NoJobs", {"a.schematic", "-o", "x.png", "--jobs", "0"}, "--jobs wants"},
        BadArguments{
            "OffsetOfTwo", {"a.schematic", "-o", "x.png", "--offset", "1,2"}, "--offset wants X,Y,Z"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the cases above, this needs a schematic that really loads, because its height must be
// known before 500 can be judged. It is still a mistake in the arguments, so the code is 2 and not
// 1.
TEST(RenderCommand, AClipTopAboveTheSchematicIsRefused) {
    std::ostringstream out, err;
    const std::string tiny = std::string(CUBISCOPE_EXAMPLES) + "/tiny.schematic";
    EXPECT_EQ(RunRenderCommand({tiny, "-o", "/tmp/never.png", "--clip-top", "500"}, out, err), 2);
    EXPECT_NE(err.str().find("--clip-top 500 is above the top of"), std::string::npos) << err.str();
}

// The arguments are well formed here and the failure is in the files, hence exit code 1. No
// picture may be left behind, as one drawn without the wanted pack could pass for a good result.
TEST(RenderCommand, APackThatIsMissingOrHoldsNoImagesIsAnError) {
    TempDir folder;
    WriteText(folder.File("notes.zip"), "not a zip at all");
    // A proper zip with no images in it, which must get the same answer as a file that is no zip.
    WriteZip(folder.File("empty.zip"), {{"pack.txt", {'h', 'i'}}});
    const std::string tiny = std::string(CUBISCOPE_EXAMPLES) + "/tiny.schematic";
    const struct {
        std::string pack;
        const char* message;
    } cases[] = {{folder.File("missing.zip"), "no such texture pack"},
                 {folder.File("notes.zip"), "not a texture pack"},
                 {folder.File("empty.zip"), "not a texture pack"}};
    for (const auto& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(RunRenderCommand({tiny, "-o", folder.File("x.png"), "--pack", c.pack}, out, err), 1)
            << c.pack;
        EXPECT_NE(err.str().find(c.pack + ": " + c.message), std::string::npos) << err.str();
        EXPECT_FALSE(std::filesystem::exists(folder.File("x.png")));
    }
}

TEST(RenderCommand, AFileThatDoesNotLoadIsAnErrorNamingIt) {
    std::ostringstream out, err;
    EXPECT_EQ(RunRenderCommand({"/nonexistent/castle.schematic", "-o", "/tmp/never.png"}, out, err), 1);
    EXPECT_NE(err.str().find("castle.schematic"), std::string::npos) << err.str();
}

}  // namespace

namespace {

// The box around the pixels that are not sky.
struct Extent {
    // The start values are an empty box: any first pixel is below 1 << 30 and above -1, so it sets
    // all four sides. A right of -1 after the scan therefore means that nothing was drawn. Right
    // and bottom are inclusive.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

Extent DrawnExtent(const RgbaImage& image) {
    Extent e;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // The cast comes before the multiplication so that the offset is computed in size_t
            // and not in int. Each pixel takes four bytes, with alpha ignored below.
            const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 4];
            // Sums the distance from the sky colour over the three channels and allows 6 for small
            // differences. A pixel of (0x87, 0xcc, 0xeb) is off by 2 and still sky; a mid grey of
            // (128, 128, 128) is off by 5 + 76 + 107 = 188 and counts as drawn.
            if (std::abs(p[0] - 0x85) + std::abs(p[1] - 0xcc) + std::abs(p[2] - 0xeb) > 6) {
                e.left = std::min(e.left, x), e.right = std::max(e.right, x);
                e.top = std::min(e.top, y), e.bottom = std::max(e.bottom, y);
            }
        }
    }
    return e;
}

// Runs the tool as a separate process and reports only success or not, so exit codes 1 and 2 look
// the same here. A test that must tell them apart has to call RunRenderCommand.
bool Render(const std::vector<std::string>& args, std::string* said = nullptr) {
    return RunCli("render", args, said);
}

RgbaImage ReadPicture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RgbaImage image;
    std::string error;
    // A failed decode marks the test as failed but does not stop it; the caller still gets the
    // image as it stands.
    EXPECT_TRUE(DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, error))
        << error;
    return image;
}

}  // namespace

// A solid box of blocks, framed from any side: it fills the picture along one direction but for
// a margin of a few percent, and is centred along both.
TEST(RenderCommand, TheWholeBuildIsFittedToThePictureAndCentredFromAnySide) {
    TempDir folder;
    SchematicLayout layout;
    layout.width = 5, layout.height = 3, layout.length = 9;
    layout.blocks.assign(5 * 3 * 9, 1);
    layout.data.assign(layout.blocks.size(), 0);
    const std::vector<uint8_t> nbt = BuildSchematicNBT(layout);
    // Building the string from a range keeps the zero bytes of the NBT, which a C string would end
    // at.
    WriteText(folder.File("box.schematic"), std::string(nbt.begin(), nbt.end()));
    // The cases cover looking straight down and straight up, from below, level, and pictures both
    // wide and tall, so that each direction gets to be the one that limits the size.
    const struct {
        const char *yaw, *pitch, *size;
    } cases[] = {{"30", "35", "320x200"}, {"0", "90", "320x200"},   {"200", "-20", "200x320"},
                 {"45", "0", "300x300"},  {"300", "60", "400x100"}, {"90", "-90", "100x400"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("yaw ") + c.yaw + ", pitch " + c.pitch + ", " + c.size);
        const std::string picture = folder.File("box.png");
        ASSERT_TRUE(Render({folder.File("box.schematic"), "-o", picture, "--yaw", c.yaw, "--pitch", c.pitch,
                            "--size", c.size}));
        const RgbaImage image = ReadPicture(picture);
        const Extent e = DrawnExtent(image);
        // Stops here on an empty picture, as the start values of the box would make the margins
        // below meaningless.
        ASSERT_GE(e.right, 0) << "nothing drawn";
        // Margins count the sky columns and rows outside the box. With a width of 320 and a last
        // drawn column of 310, the right margin is 320 - 1 - 310 = 9.
        const int left = e.left, right = image.width - 1 - e.right;
        const int top = e.top, bottom = image.height - 1 - e.bottom;
        // The allowance grows with the picture: 2 + 320 / 100 is 5 pixels for a width of 320.
        EXPECT_LE(std::abs(left - right), 2 + image.width / 100) << left << " | " << right;
        EXPECT_LE(std::abs(top - bottom), 2 + image.height / 100) << top << " | " << bottom;
        // Only the tighter direction has to be filled, so the larger share counts. In a 320x200
        // picture a build 200 wide and 190 high gives 0.625 and 0.95, and 0.95 is within the
        // bounds.
        const double fill =
            std::max(double(e.right - e.left + 1) / image.width, double(e.bottom - e.top + 1) / image.height);
        EXPECT_GT(fill, 0.9);
        EXPECT_LT(fill, 0.98);
    }
}

TEST(RenderCommand, ATargetIsInTheMiddleOfThePicture) {
    // A box of stone with one gold block on a top corner.
    TempDir folder;
    SchematicLayout layout;
    layout.width = 5, layout.height = 3, layout.length = 9;
    layout.blocks.assign(5 * 3 * 9, 1);
    // Cells run along x first, then z, then y, so this is cell 90 of 135, in the top one of three
    // layers.
    layout.blocks[(2 * 9 + 0) * 5 + 0] = 41;  // (0, 2, 0)
    layout.data.assign(layout.blocks.size(), 0);
    const std::vector<uint8_t> nbt = BuildSchematicNBT(layout);
    WriteText(folder.File("box.schematic"), std::string(nbt.begin(), nbt.end()));
    const std::string picture = folder.File("box.png");
    // Distance 3 is a close view. With 0 the whole box must be in sight as well, so 0 cannot mean
    // standing at the target itself. The gold block must be in the middle either way.
    for (const char* distance : {"3", "0"}) {
        SCOPED_TRACE(std::string("distance ") + distance);
        ASSERT_TRUE(Render({folder.File("box.schematic"), "-o", picture, "--size", "200x160", "--target",
                            "0,2,0", "--distance", distance, "--yaw", "120"}));
        const RgbaImage image = ReadPicture(picture);
        // Row 80, column 100 of a 200x160 picture: pixel 16100, which starts at byte 64400.
        const uint8_t* middle = &image.pixels[(80 * 200 + 100) * 4];
        // Gold has much more red and green than blue, while grey has all three about equal, so the
        // differences tell them apart under any shading.
        EXPECT_GT(middle[0], middle[2] + 40) << "gold, not grey stone";
        EXPECT_GT(middle[1], middle[2] + 20);
        if (std::string(distance) == "0") {
            // Near enough to see the whole box: some sky on every side.
            const Extent e = DrawnExtent(image);
            EXPECT_GT(e.left, 0);
            EXPECT_GT(e.top, 0);
            EXPECT_LT(e.right, 199);
            EXPECT_LT(e.bottom, 159);
        }
    }
}

TEST(RenderCommand, SeveralFilesGetAPictureEachAndATurntableGoesAround) {
    TempDir folder;
    const std::string examples = CUBISCOPE_EXAMPLES;
    const std::string pictures = folder.File("pictures");
    // A file that does not load is said and skipped; the others are drawn; the status says so.
    EXPECT_FALSE(Render({examples + "/tiny.schematic", folder.File("missing.schematic"),
                         examples + "/looks.schematic", "-o", pictures, "--size", "80x60"}));
    // The picture keeps the whole file name and adds .png, so inputs that differ only in extension
    // do not overwrite each other.
    for (const char* name : {"tiny.schematic.png", "looks.schematic.png"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(pictures + "/" + name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(pictures + "/missing.schematic.png"));

    ASSERT_TRUE(Render({examples + "/tiny.schematic", "-o", folder.File("turn.png"), "--size", "80x60",
                        "--turntable", "4"}));
    std::vector<RgbaImage> turns;
    // The output name becomes a pattern: a two-digit number from 01 goes before the extension, and
    // turn.png itself is not written.
    for (const char* name : {"turn-01.png", "turn-02.png", "turn-03.png", "turn-04.png"}) {
        turns.push_back(ReadPicture(folder.File(name)));
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("turn.png")));
    // Four pictures are 90 degrees apart, so the first and third look from opposite sides.
    EXPECT_NE(turns[0].pixels, turns[2].pixels) << "half a turn shows the other side";
    // One distance for every turn: the build is about as large in each picture.
    for (const RgbaImage& turn : turns) {
        const Extent e = DrawnExtent(turn);
        // The picture is 80 wide, so a difference of 79 would mean the build touches both edges,
        // and 20 or less that it is drawn too small.
        EXPECT_GT(e.right - e.left, 20);
        EXPECT_LT(e.right - e.left, 79);
    }
}

TEST(RenderCommand, ALibraryIsWalkedDrawnInPartsAndKeptUpToDate) {
    TempDir folder;
    const std::string examples = CUBISCOPE_EXAMPLES;
    const std::string library = folder.File("library");
    namespace fs = std::filesystem;
    fs::create_directories(library + "/towers/old");
    fs::create_directories(library + "/houses");
    fs::copy_file(examples + "/tiny.schematic", library + "/towers/tiny.schematic");
    fs::copy_file(examples + "/lighthouse.schem", library + "/towers/old/light");  // known by its bytes
    fs::copy_file(examples + "/cottage.nbt", library + "/houses/cottage.nbt");
    // Starts with the gzip signature but holds no valid data after it, so the walk takes it for a
    // schematic and loading it fails. notes.txt must not even be tried.
    WriteFile(library + "/houses/broken.schematic", {0x1f, 0x8b, 1, 2, 3});
    WriteFile(library + "/notes.txt", {'h', 'i'});
    const std::string pictures = folder.File("pictures");
    // The folders of the library are repeated below the output folder.
    const std::vector<std::string> drawn = {"towers/tiny.schematic.png", "towers/old/light.png",
                                            "houses/cottage.nbt.png"};

    // The broken file is named and fails the run at the end; the others are drawn, in two processes.
    std::string said;
    EXPECT_FALSE(Render({library, "-o", pictures, "--size", "60x40", "--jobs", "2"}, &said));
    for (const std::string& name : drawn) {
        EXPECT_TRUE(fs::is_regular_file(pictures + "/" + name)) << name;
    }
    EXPECT_FALSE(fs::exists(pictures + "/notes.txt.png"));
    EXPECT_NE(said.find("3 drawn, 0 up to date, 1 failed"), std::string::npos) << said;
    EXPECT_NE(said.find("failed: " + library + "/houses/broken.schematic"), std::string::npos) << said;

    // Again: what is up to date is kept; another size draws them again.
    fs::remove(library + "/houses/broken.schematic");
    // The broken file is gone, so this run can succeed. The size must equal that of the first run,
    // or nothing would count as up to date.
    EXPECT_TRUE(Render({library, "-o", pictures, "--size", "60x40"}, &said));
    EXPECT_NE(said.find("0 drawn, 3 up to date, 0 failed"), std::string::npos) << said;
    // One pixel wider is enough to make every kept picture out of date.
    EXPECT_TRUE(Render({library, "-o", pictures, "--size", "61x40", "--jobs", "1"}, &said));
    EXPECT_NE(said.find("3 drawn, 0 up to date"), std::string::npos) << said;

    // Three shards draw each picture once between them.
    const std::string sharded = folder.File("sharded");
    int total = 0;
    for (int shard = 0; shard < 3; ++shard) {
        EXPECT_TRUE(Render(
            {library, "-o", sharded, "--size", "60x40", "--shard", std::to_string(shard) + "/3"}, &said));
        const size_t at = said.find(" drawn");
        ASSERT_NE(at, std::string::npos) << said;
        // Reads the number just before " drawn". In "library: 2 drawn" the word is found at 10 and
        // the space before the number at 8, so the text from 9 on is parsed and atoi stops after
        // the 2. If the number opens the text, rfind gives npos and adding 1 wraps to 0, the right
        // start.
        total += std::atoi(said.substr(said.rfind(' ', at - 1) + 1).c_str());
    }
    // Together with the files checked below this proves the split: three pictures exist and three
    // were drawn, so no shard repeated another's work.
    EXPECT_EQ(total, 3);
    for (const std::string& name : drawn) {
        EXPECT_TRUE(fs::is_regular_file(sharded + "/" + name)) << name;
    }
}

// As a user who may not read everything in it: what cannot be read is named, not passed over, and
// names are printed escaped, a picture a line whatever they hold.
void WalkAsAUser(const std::string& library) {
    // Root may read files whatever their permissions, so the test would prove nothing as root. The
    // group is changed first, because after setuid the process has lost the right to change it.
    // This cannot be undone, which is why it runs in the child of a death test; exit code 2 makes
    // that test fail.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        std::exit(2);
    }
    std::vector<std::string> unreadable;
    std::ostringstream err;
    const std::vector<LibraryTask> tasks = WalkLibrary({library}, "/pictures", {}, err, &unreadable);
    std::ostringstream out;
    // Drawing is replaced by a function that reports success, so only the walk and the printed
    // names are tested.
    RunLibrary(
        tasks, 1, [](const LibraryTask&) { return 0; }, out, err);
    std::string names;
    for (const std::string& path : unreadable) {
        // Cuts off the library path and its slash, so the expected text does not depend on the
        // temporary folder.
        names += path.substr(library.size() + 1) + ";";
    }
    // Goes to standard error because that is the stream EXPECT_EXIT matches. The bars separate the
    // task count, the unreadable names and the printed output.
    std::fprintf(stderr, "%zu tasks|%s|%s", tasks.size(), names.c_str(), out.str().c_str());
    std::exit(0);
}

TEST(RenderCommandDeathTest, ALibraryNamesWhatCannotBeReadAndPrintsNamesEscaped) {
    TempDir folder;
    namespace fs = std::filesystem;
    const std::string library = folder.File("library");
    fs::create_directories(library + "/locked");
    // Just the beginning of a gzip header. That is enough for the walk, and nothing here is
    // loaded.
    const std::vector<uint8_t> schematic = {0x1f, 0x8b, 8, 0};
    WriteFile(library + "/two\nlines.schematic", schematic);
    WriteFile(library + "/secret.schematic", schematic);
    WriteFile(library + "/locked/inside.schematic", schematic);
    // The child may be a different user from the one that made these folders, so both must be open
    // to others or it could not reach the library at all.
    fs::permissions(folder.Path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(library, fs::perms::all, fs::perm_options::add);
    fs::permissions(library + "/secret.schematic", fs::perms::none);
    fs::permissions(library + "/locked", fs::perms::none);
    // Only the file with the line break becomes a task. The locked folder is named once, without
    // the file inside it, which cannot be seen. After C++ and regex escaping, the four backslashes
    // before n match a single one, so the name must be printed with a backslash and an n, not a
    // real line break.
    EXPECT_EXIT(WalkAsAUser(library), testing::ExitedWithCode(0),
                "^1 tasks\\|locked;secret.schematic;\\|\\[1/1\\] /pictures/two\\\\nlines.schematic.png\n$");
    // The folder must be accessible again before its contents can be listed and deleted.
    fs::permissions(library + "/locked", fs::perms::owner_all);
}

TEST(RenderCommand, ACompareMarksWhatWasAddedChangedAndRemoved) {
    TempDir folder;
    // Old: four stone blocks in a row. New: stone, dirt (changed), air (removed), stone, and one
    // more stone beyond (added).
    auto row = [](std::vector<uint8_t> blocks) {
        SchematicLayout layout;
        // The width follows the number of blocks, so the new row is five wide against four, and
        // its last block lies outside the old box.
        layout.width = static_cast<int16_t>(blocks.size()), layout.height = 1, layout.length = 1;
        layout.blocks = std::move(blocks);
        layout.data.assign(layout.blocks.size(), 0);
        return Compress(BuildSchematicNBT(layout), Compression::Gzip);
    };
    const std::string before = folder.File("before.schematic"), after = folder.File("after.schematic");
    WriteFile(before, row({1, 1, 1, 1}));
    WriteFile(after, row({1, 3, 0, 1, 1}));
    struct Tints {
        int green = 0, yellow = 0, red = 0;
    };
    // Counts pixels by which channels stand out, so shading does not matter much. The sky (133,
    // 204, 235) fits none: its blue is above its green and its red is low. Yellow needs g + 60 > r
    // and red needs r > g + 60, so no pixel counts as both.
    auto tints = [](const RgbaImage& image) {
        Tints t;
        for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
            const int r = image.pixels[i], g = image.pixels[i + 1], b = image.pixels[i + 2];
            t.green += g > r + 40 && g > b + 40 ? 1 : 0;
            t.yellow += r > 140 && g > 110 && b + 80 < r && g + 60 > r ? 1 : 0;
            t.red += r > g + 60 && r > b + 60 ? 1 : 0;
        }
        return t;
    };
    std::string said;
    ASSERT_TRUE(
        Render({before, "--compare", after, "-o", folder.File("changes.png"), "--size", "160x120"}, &said));
    EXPECT_NE(said.find("1 added, 1 changed, 1 removed"), std::string::npos) << said;
    const Tints marked = tints(ReadPicture(folder.File("changes.png")));
    EXPECT_GT(marked.green, 20);
    EXPECT_GT(marked.yellow, 20);
    EXPECT_GT(marked.red, 20);
    // A version against itself marks nothing, and with only the differences shows nothing at all.
    ASSERT_TRUE(
        Render({before, "--compare", before, "-o", folder.File("same.png"), "--size", "160x120"}, &said));
    const Tints same = tints(ReadPicture(folder.File("same.png")));
    EXPECT_EQ(same.green + same.yellow + same.red, 0);
    ASSERT_TRUE(Render({before, "--compare", before, "--differences-only", "-o", folder.File("none.png"),
                        "--size", "160x120"},
                       &said));
    const Extent nothing = DrawnExtent(ReadPicture(folder.File("none.png")));
    EXPECT_EQ(nothing.right, -1) << "only sky";
    // Moved by an offset, the same row is all changes: four removed, four added.
    ASSERT_TRUE(
        Render({before, "--compare", before, "--offset", "0,2,0", "-o", folder.File("moved.png")}, &said));
    // The row is one block high, so moving it up by 2 leaves no cell in common: each of the four
    // old blocks is removed and each of the four moved ones added.
    EXPECT_NE(said.find("4 added, 0 changed, 4 removed"), std::string::npos) << said;
}

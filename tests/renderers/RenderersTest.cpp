#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "ResourceFixture.h"
#include "mesh/CubeTable.h"
#include "render/PngImage.h"
#include "resources/PackArchive.h"
#include "world/BlockStates.h"
#include "world/Schematic.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = CUBISCOPE_SOURCE_DIR "/data";
const fs::path kExamples = CUBISCOPE_SOURCE_DIR "/examples";

// The runtime folder's modules and images, copied into the test's working directory (the loader
// writes bytecode files next to the modules).
void CopyRuntimeFolder() {
    for (const auto& entry : fs::directory_iterator(kData)) {
        fs::copy(entry.path(), fs::current_path() / entry.path().filename(), fs::copy_options::recursive);
    }
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Ids the game defined in the numeric era; 253 and 254 were never used.
std::vector<int> DefinedIds() {
    std::vector<int> ids;
    for (int id = 1; id <= 255; ++id) {
        if (id != 253 && id != 254) {
            ids.push_back(id);
        }
    }
    return ids;
}

std::unique_ptr<Schematic> OneBlock(int id, int data) {
    SchematicLayout layout;
    layout.width = layout.height = layout.length = 1;
    layout.blocks = {uint8_t(id)};
    layout.data = {uint8_t(data)};
    return LoadSchematicNBT(BuildSchematicNBT(layout));
}

class BundledModules : public ResourceTest {};

TEST_F(BundledModules, CompileWithoutErrorsOrWarnings) {
    CopyRuntimeFolder();
    DebugCapture messages;
    ResourceHub& hub = MakeHub();
    for (const std::string& line : messages.lines) {
        EXPECT_EQ(line.find(": ERR "), std::string::npos) << line;
        EXPECT_EQ(line.find(": WARN"), std::string::npos) << line;
    }
    ASSERT_NE(hub.Cubes(), nullptr);
    EXPECT_NE(hub.Cubes()->Find(Block{1, 0}), nullptr) << messages.All();
    EXPECT_TRUE(hub.HasRenderer(81)) << messages.All();  // the cactus
    // Grass is a cube with a look of its own under snow.
    const CubeShape* grass = hub.Cubes()->Find(Block{2, 0});
    ASSERT_NE(grass, nullptr);
    EXPECT_NE(&hub.Cubes()->ShapeUnder(Block{2, 0}, *grass, Block{78, 0}), grass);
    EXPECT_EQ(&hub.Cubes()->ShapeUnder(Block{2, 0}, *grass, Block{1, 0}), grass);
}

TEST_F(BundledModules, EveryDefinedIdHasARendererThatDrawsAFace) {
    CopyRuntimeFolder();
    ResourceHub& hub = MakeHub();
    for (int id : DefinedIds()) {
        ASSERT_TRUE(hub.HasRenderer(id) || hub.Cubes()->Find(Block{id, 0}) != nullptr) << "id " << id;
        auto schematic = OneBlock(id, 0);
        const auto faces = DrawBlock(hub, *renderer, *schematic, Block{id, 0});
        EXPECT_FALSE(faces.empty()) << "id " << id << " draws nothing";
    }
}

TEST_F(BundledModules, EveryImageTheBlockTableNamesIsInTheRuntimeFolder) {
    const std::string table = ReadText(kData / "renderers/base/BlockTable.as");
    // Every quoted text ending in ".png".
    std::set<std::string> names;
    for (size_t end = table.find(".png\""); end != std::string::npos; end = table.find(".png\"", end + 1)) {
        const size_t start = table.rfind('"', end) + 1;
        names.insert(table.substr(start, end + 4 - start));
    }
    ASSERT_GT(names.size(), 100u);
    for (const std::string& name : names) {
        EXPECT_TRUE(fs::is_regular_file(kData / name)) << name;
    }
    EXPECT_TRUE(fs::is_regular_file(kData / "terrain.png"));
}

// Runs the command-line renderer on `schematic` in a copy of the runtime folder; returns the image.
RgbaImage Render(const fs::path& schematic, const fs::path& out, const std::string& options) {
    const std::string command = std::string("'") + CUBISCOPE_CLI + "' render '" + schematic.string() +
                                "' -o '" + out.string() + "' " + options + " > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::string bytes = ReadText(out);
    RgbaImage image;
    std::string error;
    EXPECT_TRUE(DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, error))
        << error;
    return image;
}

// The figures `cubiscope-cli bench` prints for `schematic`, by name; -1 for one it lacks.
std::function<double(const std::string&)> BenchFigures(const fs::path& schematic) {
    const std::string command =
        std::string("'") + CUBISCOPE_CLI + "' bench '" + schematic.string() + "' > bench.json";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::string line = ReadText("bench.json");
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    return [line](const std::string& key) {
        const size_t at = line.find("\"" + key + "\": ");
        EXPECT_NE(at, std::string::npos) << key << " in " << line;
        return at == std::string::npos ? -1.0 : std::stod(line.substr(at + key.size() + 4));
    };
}

bool Near(const uint8_t* p, int r, int g, int b, int tolerance) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
           std::abs(p[2] - b) <= tolerance;
}

// The tiny scene (blocks of every kind of shape) and the close-up of see-through and small blocks,
// each against its picture.
TEST_F(BundledModules, TheSmallExamplesMatchTheirGoldenImages) {
    CopyRuntimeFolder();
    for (const char* name : {"tiny", "looks"}) {
        SCOPED_TRACE(name);
        const fs::path golden =
            fs::path(CUBISCOPE_SOURCE_DIR "/tests/renderers/golden") / (std::string(name) + ".png");
        const RgbaImage image = Render(kExamples / (std::string(name) + ".schematic"),
                                       fs::current_path() / (std::string(name) + ".png"), "--size 160x120");
        const std::string bytes = ReadText(golden);
        RgbaImage expected;
        std::string error;
        ASSERT_TRUE(DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), expected, error))
            << error;
        ASSERT_EQ(image.width, expected.width);
        ASSERT_EQ(image.height, expected.height);
        size_t off = 0;
        const size_t pixels = size_t(image.width) * image.height;
        for (size_t i = 0; i < pixels; ++i) {
            const uint8_t* a = &image.pixels[i * 4];
            const uint8_t* b = &expected.pixels[i * 4];
            off += Near(a, b[0], b[1], b[2], 12) ? 0 : 1;
        }
        // Rasterisers may differ by a pixel along an edge, not more.
        EXPECT_LE(off, pixels / 100) << off << " of " << pixels << " pixels differ";
    }
}

// Faces merged into ones that repeat their tile draw the same build: no pixel shows the sky where
// the separate faces covered it (no gap where a merged face's edge meets the corners of smaller
// faces), and what differs is rounding at texel edges.
TEST_F(BundledModules, MergedFacesLeaveNoGapsAndLookAsTheSeparateFacesDid) {
    CopyRuntimeFolder();
    const auto render = [](const fs::path& schematic, const std::string& environment) {
        const std::string command = environment + " '" + CUBISCOPE_CLI + "' render '" + schematic.string() +
                                    "' -o picture.png --size 800x500 > /dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        const std::string bytes = ReadText("picture.png");
        RgbaImage image;
        std::string error;
        EXPECT_TRUE(DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, error))
            << error;
        return image;
    };
    for (const char* name : {"castle.schematic", "gallery.schem"}) {
        SCOPED_TRACE(name);
        const RgbaImage separate = render(kExamples / name, "CUBISCOPE_MERGE_FACES=0");
        const RgbaImage merged = render(kExamples / name, "CUBISCOPE_MERGE_FACES=1");
        ASSERT_EQ(separate.pixels.size(), merged.pixels.size());
        ASSERT_FALSE(separate.pixels.empty());
        const uint8_t* sky = &separate.pixels[0];  // a corner of the picture
        size_t gaps = 0, differ = 0;
        const size_t pixels = separate.pixels.size() / 4;
        for (size_t i = 0; i < pixels; ++i) {
            const uint8_t* a = &separate.pixels[i * 4];
            const uint8_t* b = &merged.pixels[i * 4];
            gaps += std::equal(b, b + 3, sky) && !std::equal(a, a + 3, sky) && a[3] == 255 ? 1 : 0;
            differ += std::equal(a, a + 4, b) ? 0 : 1;
        }
        EXPECT_EQ(gaps, 0u);
        EXPECT_LE(differ, pixels / 20) << differ << " of " << pixels;
    }
}

TEST_F(BundledModules, ARenderThatFailsLeavesNoCacheFilesBehind) {
    CopyRuntimeFolder();
    const fs::path cache = fs::current_path() / "cache";
    const std::string command = "XDG_CACHE_HOME='" + cache.string() + "' '" + CUBISCOPE_CLI + "' render '" +
                                (kExamples / "tiny.schematic").string() +
                                "' -o /nonexistent-folder/tiny.png --size 64x48 > /dev/null 2> err.txt";
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_NE(ReadText("err.txt").find("/nonexistent-folder/tiny.png"), std::string::npos)
        << ReadText("err.txt");
    EXPECT_FALSE(fs::exists(cache / "cubiscope")) << "the chunk cache folder was left behind";
    EXPECT_FALSE(fs::exists("temp")) << "nothing is made in the working folder";
}

TEST_F(BundledModules, EveryExampleShowsBlocksRatherThanSkyOrCheckerboard) {
    CopyRuntimeFolder();
    int examples = 0;
    for (const auto& entry : fs::directory_iterator(kExamples)) {
        if (entry.path().extension() != ".schematic") {
            continue;
        }
        ++examples;
        const RgbaImage image = Render(
            entry.path(), fs::current_path() / (entry.path().stem().string() + ".png"), "--size 200x150");
        size_t sky = 0;
        const size_t pixels = size_t(image.width) * image.height;
        for (size_t i = 0; i < pixels; ++i) {
            sky += Near(&image.pixels[i * 4], 0x85, 0xcc, 0xeb, 3) ? 1 : 0;
        }
        EXPECT_GT(pixels - sky, pixels / 20) << entry.path() << ": almost all sky";
        // The checkerboard of blocks that no renderer draws, counted in the meshes.
        const auto figure = BenchFigures(entry.path());
        EXPECT_GT(figure("faces"), 0) << entry.path();
        EXPECT_LE(figure("fallbackFaces"), figure("faces") / 20) << entry.path();
    }
    EXPECT_GE(examples, 4);
}

}  // namespace

namespace {

// A schematic of `width` x `height` x `length` with the given blocks (index (y * L + z) * W + x).
std::unique_ptr<Schematic> Blocks(int width, int height, int length, const std::vector<uint8_t>& ids,
                                  const std::vector<uint8_t>& data) {
    SchematicLayout layout;
    layout.width = int16_t(width), layout.height = int16_t(height), layout.length = int16_t(length);
    layout.blocks = ids;
    layout.data = data;
    return LoadSchematicNBT(BuildSchematicNBT(layout));
}

struct ShapeCase {
    const char* name;
    int width, height, length;
    std::vector<uint8_t> ids, data;
    Point3i at;        // the block drawn
    size_t faces;      // faces it draws
    float minY, maxY;  // the y range of its corners (box space: 0 is the top of the cell)
    friend void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }
};

class BundledShapes : public ResourceTest, public testing::WithParamInterface<ShapeCase> {};

TEST_P(BundledShapes, DrawWhatTheBlockAndItsNeighboursCallFor) {
    CopyRuntimeFolder();
    ResourceHub& hub = MakeHub();
    const ShapeCase& c = GetParam();
    auto schematic = Blocks(c.width, c.height, c.length, c.ids, c.data);
    GLChunkRenderData mesh(renderer.get(), 0, 0);
    renderer->SetTarget(&mesh, {}, {});
    hub.ExecuteRenderer(*schematic, *renderer, schematic->GetBlock(c.at.X, c.at.Y, c.at.Z), c.at);
    std::vector<FaceRecord> faces;
    for (const auto& batch : mesh.Batches()) {
        faces.insert(faces.end(), batch->faces.begin(), batch->faces.end());
    }
    renderer->SetTarget(nullptr, {0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(faces.size(), c.faces);
    float minY = 1e9f, maxY = -1e9f;
    for (const FaceRecord& f : faces) {
        for (const Point3f& p : f.corners) {
            minY = std::min(minY, p.Y);
            maxY = std::max(maxY, p.Y);
        }
    }
    if (!faces.empty()) {
        EXPECT_FLOAT_EQ(minY, c.minY);
        EXPECT_FLOAT_EQ(maxY, c.maxY);
    }
}

// Stone 1, grass 2, glass 20, water 9, slab 44, fence 85, pane 102, cactus 81, snow layer 78.
INSTANTIATE_TEST_SUITE_P(
    Cases, BundledShapes,
    testing::Values(
        ShapeCase{"LoneStoneShowsSixFaces", 1, 1, 1, {1}, {0}, {0, 0, 0}, 6, 0, 16},
        ShapeCase{"StoneHidesTheSharedFace", 2, 1, 1, {1, 1}, {0, 0}, {0, 0, 0}, 5, 0, 16},
        ShapeCase{"StoneShowsItsFaceToGlass", 2, 1, 1, {1, 20}, {0, 0}, {0, 0, 0}, 6, 0, 16},
        ShapeCase{"GlassHidesTheFaceBetweenPanesOfGlass", 2, 1, 1, {20, 20}, {0, 0}, {0, 0, 0}, 5, 0, 16},
        ShapeCase{"LowerSlab", 1, 1, 1, {44}, {0}, {0, 0, 0}, 6, 8, 16},
        ShapeCase{"UpperSlab", 1, 1, 1, {44}, {8}, {0, 0, 0}, 6, 0, 8},
        ShapeCase{"LoneFenceIsAPost", 1, 1, 1, {85}, {0}, {0, 0, 0}, 6, 0, 16},
        // A post and two bars without their ends in the post or on the next fence's bars.
        ShapeCase{"FenceJoinsAFence", 2, 1, 1, {85, 85}, {0, 0}, {0, 0, 0}, 14, 0, 16},
        // The post's top and bottom, and four arms without their faces on the post.
        ShapeCase{"LonePaneIsACross", 1, 1, 1, {102}, {0}, {0, 0, 0}, 22, 0, 16},
        // The post's top, bottom, north and south, and two arms with neither end.
        ShapeCase{"PaneBetweenPanesRunsAlongThem", 3, 1, 1, {102, 102, 102}, {0, 0, 0}, {1, 0, 0}, 12, 0, 16},
        // The slab less its top under the step, the open half of that top, the step less its bottom.
        ShapeCase{"StairsShowNoFaceBetweenStepAndSlab", 1, 1, 1, {53}, {0}, {0, 0, 0}, 11, 0, 16},
        ShapeCase{"StillWaterIsLowerThanABlock", 1, 1, 1, {9}, {0}, {0, 0, 0}, 6, 2, 16},
        ShapeCase{"WaterUnderWaterIsFull", 1, 2, 1, {9, 9}, {0, 0}, {0, 0, 0}, 5, 0, 16},
        ShapeCase{"SnowLayersByData", 1, 1, 1, {78}, {3}, {0, 0, 0}, 6, 8, 16},
        ShapeCase{"CactusSidesAreInset", 1, 1, 1, {81}, {0}, {0, 0, 0}, 6, 0, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// Stairs rising east, alone: the exact quads, each as the box around its corners (box space:
// y grows downward, the cell is 0 to 16 on every axis).
TEST_F(BundledModules, StairsAreExactlyTheirVisibleQuads) {
    CopyRuntimeFolder();
    ResourceHub& hub = MakeHub();
    auto schematic = Blocks(1, 1, 1, {53}, {0});
    using Quad = std::array<float, 6>;  // min x, y, z, max x, y, z
    std::set<Quad> quads;
    for (const FaceRecord& face : DrawBlock(hub, *renderer, *schematic, Block{53, 0})) {
        Quad q{1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};
        for (const Point3f& c : face.corners) {
            q = {std::min(q[0], c.X), std::min(q[1], c.Y), std::min(q[2], c.Z),
                 std::max(q[3], c.X), std::max(q[4], c.Y), std::max(q[5], c.Z)};
        }
        quads.insert(q);
    }
    const std::set<Quad> expected = {
        // The lower slab, y 8 to 16, less its top: four sides and the bottom.
        {0, 8, 0, 16, 16, 0},
        {16, 8, 0, 16, 16, 16},
        {0, 8, 16, 16, 16, 16},
        {0, 8, 0, 0, 16, 16},
        {0, 16, 0, 16, 16, 16},
        // The slab's top where the step is not (x 0 to 8).
        {0, 8, 0, 8, 8, 16},
        // The step, x 8 to 16 and y 0 to 8, less its bottom: four sides and the top.
        {8, 0, 0, 16, 8, 0},
        {16, 0, 0, 16, 8, 16},
        {8, 0, 16, 16, 8, 16},
        {8, 0, 0, 8, 8, 16},
        {8, 0, 0, 16, 0, 16},
    };
    EXPECT_EQ(quads, expected);
}

// Part blocks draw no face twice: no two faces of one block lie on the same four corners (two
// touching boxes would put a pair there, one facing each way).
TEST_F(BundledModules, PartBlocksRecordNoCoincidentFaces) {
    CopyRuntimeFolder();
    ResourceHub& hub = MakeHub();
    const int ids[] = {44, 53, 67, 85, 101, 102, 107, 113, 139, 160, 188};
    for (int id : ids) {
        for (int around : {0, id, 1}) {  // alone, among its own kind, among stone
            for (int data = 0; data < 16; ++data) {
                std::vector<uint8_t> cellIds(27, uint8_t(around)), cellData(27, 0);
                cellIds[13] = uint8_t(id), cellData[13] = uint8_t(data);
                auto schematic = Blocks(3, 3, 3, cellIds, cellData);
                GLChunkRenderData mesh(renderer.get(), 0, 0);
                renderer->SetTarget(&mesh, {}, {});
                hub.ExecuteRenderer(*schematic, *renderer, Block{id, uint8_t(data)}, {1, 1, 1});
                std::set<std::vector<float>> seen;
                for (const auto& batch : mesh.Batches()) {
                    for (const FaceRecord& face : batch->faces) {
                        std::vector<float> corners;
                        for (const Point3f& c : face.corners) {
                            corners.insert(corners.end(), {c.X, c.Y, c.Z});
                        }
                        // The same corners in any order: sort the four points.
                        std::vector<std::array<float, 3>> points;
                        for (size_t i = 0; i < 12; i += 3) {
                            points.push_back({corners[i], corners[i + 1], corners[i + 2]});
                        }
                        std::sort(points.begin(), points.end());
                        std::vector<float> key;
                        for (const auto& point : points) {
                            key.insert(key.end(), point.begin(), point.end());
                        }
                        EXPECT_TRUE(seen.insert(key).second)
                            << "block " << id << ":" << data << " among " << around << " draws a face twice";
                    }
                }
                renderer->SetTarget(nullptr, {0, 0, 0}, {1, 1, 1});
            }
        }
    }
}

}  // namespace

namespace {

class BenchCommand : public ResourceTest {};

TEST_F(BenchCommand, PrintsOneJsonLineOfConsistentFigures) {
    CopyRuntimeFolder();
    const auto number = BenchFigures(kExamples / "tiny.schematic");
    EXPECT_EQ(number("blocks"), 16 + 4 + 6);  // the grass floor, a 2 x 2 stone step, six single blocks
    const double faces = number("faces");
    EXPECT_GT(faces, 0);
    EXPECT_EQ(number("vertices"), 4 * faces);
    EXPECT_GE(number("drawCalls"), 1);
    EXPECT_EQ(number("fallbackFaces"), 0);
    for (const char* key : {"loadMs", "buildMs", "frameMs", "peakBytes", "cacheBytes"}) {
        EXPECT_GE(number(key), 0) << key;
    }
    EXPECT_GT(number("peakBytes"), 0);
}

}  // namespace

namespace {

// Every corner of every face the mesh recorded within [low, high] on each axis, and every
// texture coordinate within the image (the first that is not fails the test); `name` says which
// block a face is for. Returns the faces.
size_t ExpectFacesWithin(const GLChunkRenderData& mesh, float low, float high,
                         const std::function<std::string(const FaceRecord&)>& name) {
    size_t faces = 0;
    for (const auto& batch : mesh.Batches()) {
        for (const FaceRecord& face : batch->faces) {
            ++faces;
            for (int c = 0; c < 4; ++c) {
                for (float v : {face.corners[c].X, face.corners[c].Y, face.corners[c].Z}) {
                    if (!(v >= low && v <= high)) {
                        ADD_FAILURE() << name(face) << ": corner " << v;
                        return faces;  // the first is enough
                    }
                }
                for (float t : face.texCoords[c]) {
                    if (!(t >= 0 && t <= 1)) {
                        ADD_FAILURE() << name(face) << ": texture coordinate " << t;
                        return faces;
                    }
                }
            }
        }
    }
    return faces;
}

// Every id 0-255 with every data value 0-15, alone and surrounded on all 26 sides by each of a
// few neighbours, through the bundled renderers: no script error, and every face inside the block's
// cell and one block around it, with finite texture coordinates inside the image.
struct Surroundings {
    const char* name;
    int id;  // -1: the block itself
    friend void PrintTo(const Surroundings& c, std::ostream* out) { *out << c.name; }
};

class EveryBlock : public ResourceTest, public testing::WithParamInterface<Surroundings> {};

TEST_P(EveryBlock, DrawsWithoutErrorsAndInsideItsReach) {
    CopyRuntimeFolder();
    ResourceHub& hub = MakeHub();
    DebugCapture capture;
    GLChunkRenderData mesh(renderer.get(), 0, 0);
    renderer->SetTarget(&mesh, {}, {});
    std::vector<int> ids;
    for (int id = 0; id < 256; ++id) {
        ids.push_back(id);
    }
    ids.insert(ids.end(), {256, 300, 4095});  // beyond the classic range: the fallback cube
    for (int id : ids) {
        for (int data = 0; data < 16; ++data) {
            const int around = GetParam().id < 0 ? id : GetParam().id;
            std::vector<uint8_t> cellIds(27, uint8_t(around)),
                cellData(27, uint8_t(GetParam().id < 0 ? data : 0));
            cellIds[13] = uint8_t(id), cellData[13] = uint8_t(data);  // the centre
            auto schematic = Blocks(3, 3, 3, cellIds, cellData);
            const size_t before = capture.lines.size();
            renderer->SetBlockPosition({id, data, 0});
            // Ids past 255 do not fit a classic file: the block is handed over as it is.
            hub.ExecuteRenderer(*schematic, *renderer, Block{id, uint8_t(data)}, {1, 1, 1});
            EXPECT_EQ(capture.lines.size(), before)
                << "block " << id << ":" << data << " in " << GetParam().name << ": " << capture.All();
        }
    }
    ExpectFacesWithin(mesh, -16, 32, [&](const FaceRecord& face) {
        return std::to_string(face.blockPosition[0]) + ":" + std::to_string(face.blockPosition[1]) + " in " +
               GetParam().name;
    });
    renderer->SetTarget(nullptr, {0, 0, 0}, {1, 1, 1});
}

INSTANTIATE_TEST_SUITE_P(Neighbours, EveryBlock,
                         testing::Values(Surroundings{"Air", 0}, Surroundings{"Stone", 1},
                                         Surroundings{"Glass", 20}, Surroundings{"Water", 9},
                                         Surroundings{"ItsOwnKind", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The Sponge schematic of `width` x `height` x `length` cells holding the given block states
// (index (y * L + z) * W + x), as a file's bytes.
std::vector<uint8_t> StatesFile(int width, int height, int length, const std::vector<std::string>& cells) {
    std::map<std::string, int> palette;
    std::vector<uint8_t> data;
    for (const std::string& state : cells) {
        int index = palette.emplace(state, int(palette.size())).first->second;
        do {
            data.push_back(uint8_t((index & 0x7f) | (index >= 0x80 ? 0x80 : 0)));
            index >>= 7;
        } while (index != 0);
    }
    NBTBuilder nbt;
    nbt.Compound("Schematic")
        .Int("Version", 2)
        .Short("Width", int16_t(width))
        .Short("Height", int16_t(height));
    nbt.Short("Length", int16_t(length)).Compound("Palette");
    for (const auto& [state, index] : palette) {
        nbt.Int(state, index);
    }
    nbt.End().ByteArray("BlockData", data);
    return Compress(nbt.End().Bytes(), Compression::Gzip);
}

// A Sponge schematic of `size`^3 cells holding the given block states (index (y * L + z) * W + x).
std::unique_ptr<Schematic> StatesCube(int size, const std::vector<std::string>& cells) {
    return LoadSchematic(StatesFile(size, size, size, cells), "states.schem");
}

// The data values a later block has: its states repeat after the last.
int StateCount(int32_t id) {
    const std::string first = BlockStates::Game().StateOf(id, 0);
    int count = 1;
    while (count < 256 && BlockStates::Game().StateOf(id, uint8_t(count)) != first) {
        ++count;
    }
    return count;
}

std::vector<int32_t> LaterIds() {
    std::vector<int32_t> ids;
    for (int32_t id = BlockStates::kFirstLaterId; !BlockStates::Game().StateOf(id, 0).empty(); ++id) {
        ids.push_back(id);
    }
    return ids;
}

TEST_F(BundledModules, EveryLaterBlockHasARendererOrACubeAndItsImages) {
    CopyRuntimeFolder();
    DebugCapture messages;
    ResourceHub& hub = MakeHub();
    const auto ids = LaterIds();
    ASSERT_GT(ids.size(), 600u);
    for (int32_t id : ids) {
        EXPECT_TRUE(hub.HasRenderer(id) || hub.Cubes()->Find(Block{id, 0}) != nullptr)
            << BlockStates::Game().StateOf(id, 0);
    }
    // The tiles the table names are all painted in the image the module draws from.
    const std::string table = ReadText(kData / "renderers/later/LaterTable.as");
    size_t tiles = 0;
    for (size_t at = table.find("t.I(\""); at != std::string::npos; at = table.find("t.I(\"", at + 1)) {
        ++tiles;
    }
    const std::string bytes = ReadText(kData / "textures/later.png");
    RgbaImage atlas;
    std::string error;
    ASSERT_TRUE(DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), atlas, error))
        << error;
    EXPECT_GT(tiles, 500u);
    EXPECT_LE(tiles, size_t(atlas.width / 16) * size_t(atlas.height / 16));
    int painted = 0;  // in the last tile
    for (size_t y = (tiles - 1) / 32 * 16; y < (tiles - 1) / 32 * 16 + 16; ++y) {
        for (size_t x = (tiles - 1) % 32 * 16; x < (tiles - 1) % 32 * 16 + 16; ++x) {
            painted += atlas.pixels[(y * size_t(atlas.width) + x) * 4 + 3] != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(painted, 0);
    EXPECT_EQ(messages.All().find(": ERR "), std::string::npos) << messages.All();
}

// Every state of every later block, alone, among stone, and among its own kind: no script error,
// faces inside the block's reach with texture coordinates inside the image.
TEST_F(BundledModules, EveryLaterBlockStateDrawsWithoutErrorsAndInsideItsReach) {
    CopyRuntimeFolder();
    ResourceHub& hub = MakeHub();
    DebugCapture capture;
    GLChunkRenderData mesh(renderer.get(), 0, 0);
    renderer->SetTarget(&mesh, {}, {});
    auto air = StatesCube(3, std::vector<std::string>(27, "minecraft:air"));
    auto stone = StatesCube(3, std::vector<std::string>(27, "minecraft:stone"));
    size_t states = 0;
    for (int32_t id : LaterIds()) {
        for (int data = 0, count = StateCount(id); data < count; ++data, ++states) {
            const Block block{id, uint8_t(data)};
            auto own =
                StatesCube(3, std::vector<std::string>(27, BlockStates::Game().StateOf(id, uint8_t(data))));
            ASSERT_EQ(own->GetBlock(1, 1, 1).ID, id);
            ASSERT_EQ(own->GetBlock(1, 1, 1).Data, data) << BlockStates::Game().StateOf(id, uint8_t(data));
            for (Schematic* around : {air.get(), stone.get(), own.get()}) {
                const size_t before = capture.lines.size();
                renderer->SetBlockPosition({id, data, 0});
                hub.ExecuteRenderer(*around, *renderer, block, {1, 1, 1});
                EXPECT_EQ(capture.lines.size(), before)
                    << BlockStates::Game().StateOf(id, uint8_t(data)) << ": " << capture.All();
            }
        }
    }
    EXPECT_GT(states, 9000u);
    const size_t faces = ExpectFacesWithin(mesh, 0, 16, [](const FaceRecord& face) {
        return BlockStates::Game().StateOf(face.blockPosition[0], uint8_t(face.blockPosition[1]));
    });
    EXPECT_GT(faces, states);
    renderer->SetTarget(nullptr, {0, 0, 0}, {1, 1, 1});
}

// The built-in pack (data/pack.zip, made by tools/gen-bundled-pack.py from the later module's
// table) draws the later blocks the module draws as boxes as the module draws them: every state
// of each, a cell apart, is the same picture drawn by the module as drawn by the pack alone (the
// module's folder gone), but for texels sampled otherwise far off, where the pack's pictures,
// tiles of their own, have mipmaps of their own rather than the atlas's.
TEST_F(BundledModules, TheBuiltInPackDrawsTheLaterBlocksTheModuleDrawsAsBoxesAsTheModuleDoes) {
    CopyRuntimeFolder();
    PackArchive pack;
    ASSERT_TRUE(pack.Open("pack.zip"));
    std::vector<std::string> states;
    size_t blocks = 0;
    for (int32_t id : LaterIds()) {
        std::string name = BlockStates::Game().StateOf(id, 0);
        name = name.substr(name.find(':') + 1, name.find('[') - name.find(':') - 1);
        if (!pack.Contains("assets/minecraft/blockstates/" + name + ".json")) {
            continue;
        }
        ++blocks;
        // Its first state, its last and one between (the shapes are the table's either way; a
        // picture of every state would show each too small to compare).
        const int count = StateCount(id);
        for (const int data : std::set<int>{0, count / 2, count - 1}) {
            states.push_back(BlockStates::Game().StateOf(id, uint8_t(data)));
        }
    }
    EXPECT_GT(blocks, 300u);
    // A cell of air between any two, so that no neighbour hides a face.
    const int across = static_cast<int>(std::ceil(std::sqrt(double(states.size()))));
    const int side = 2 * across - 1;
    std::vector<std::string> cells(size_t(side) * size_t(side), "minecraft:air");
    for (size_t i = 0; i < states.size(); ++i) {
        cells[size_t(2 * (int(i) / across)) * size_t(side) + size_t(2 * (int(i) % across))] = states[i];
    }
    const std::vector<uint8_t> file = StatesFile(side, 1, side, cells);
    const fs::path here = fs::current_path();
    WriteText((here / "boxes.schem").string(), std::string(file.begin(), file.end()));
    // From above and from below, each by the module and by the pack alone.
    std::vector<RgbaImage> module, packed;
    for (const char* pitch : {"35", "-35"}) {
        module.push_back(Render(here / "boxes.schem", here / "module.png",
                                std::string("--no-game --size 1600x1200 --pitch ") + pitch));
    }
    fs::remove_all(here / "renderers/later");
    for (const char* pitch : {"35", "-35"}) {
        packed.push_back(Render(
            here / "boxes.schem", here / "pack.png",
            "--no-game --pack '" + (here / "pack.zip").string() + "' --size 1600x1200 --pitch " + pitch));
    }
    for (size_t view = 0; view < module.size(); ++view) {
        SCOPED_TRACE(view == 0 ? "from above" : "from below");
        const RgbaImage& a = module[view];
        const RgbaImage& b = packed[view];
        ASSERT_EQ(a.pixels.size(), b.pixels.size());
        ASSERT_FALSE(a.pixels.empty());
        const uint8_t* sky = &a.pixels[0];  // a corner of the picture
        size_t differ = 0, drawn = 0;
        const size_t pixels = a.pixels.size() / 4;
        for (size_t i = 0; i < pixels; ++i) {
            drawn += std::equal(&a.pixels[i * 4], &a.pixels[i * 4] + 3, sky) ? 0 : 1;
            differ += std::equal(&a.pixels[i * 4], &a.pixels[i * 4] + 4, &b.pixels[i * 4]) ? 0 : 1;
        }
        EXPECT_GT(drawn, pixels / 10);
        // What differs is where the edges of texels are sampled: a face turned or mirrored, or a
        // picture of another block, takes three times as many.
        EXPECT_LE(differ, pixels / 50) << differ << " of " << pixels << " pixels differ";
    }
}

}  // namespace

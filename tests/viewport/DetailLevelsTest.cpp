#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ViewportFixture.h"
#include "viewport/ChunkScene.h"
#include "viewport/ChunkScheduler.h"

namespace {

TEST(ChunkSchedulerOrder, LevelsJobThenCoarsestFirstThenNearestFirst) {
    // Full detail 4 x 4 chunks, then 2 x 2 at twice the size, then one at four times.
    ChunkScheduler scheduler;
    scheduler.Reset({{0, 4, 4, 1}, {16, 2, 2, 2}, {20, 1, 1, 4}}, {0, 0, 0}, {64, 8, 64});
    scheduler.SetFocus(60, 60);  // over the far corner: chunk (3, 3) of full detail
    scheduler.Queue(false, 3);
    scheduler.QueueLevels();
    auto take = [&] {
        const std::optional<ChunkScheduler::Job> job = scheduler.Take();
        EXPECT_TRUE(job.has_value());
        EXPECT_EQ(job->state, ChunkBuild);
        scheduler.Finish(*job, true);
        return job->Index();
    };
    EXPECT_EQ(take(), ChunkScheduler::kLevelsJob);
    EXPECT_EQ(take(), 20);
    EXPECT_EQ(take(), 19);  // the coarse chunk under the focus
    take(), take(), take();
    EXPECT_EQ(take(), 15);  // full detail, nearest first
    EXPECT_EQ(take(), 11);  // (3, 2) and (2, 3) are as near: the one queued first
    EXPECT_EQ(take(), 14);
    // The camera moves over the near corner: what is left is taken from there.
    scheduler.SetFocus(0, 0);
    EXPECT_EQ(take(), 0);
    while (scheduler.Take()) {
    }

    // A clip change recompiles the coarsest level first.
    scheduler.Reset({{0, 4, 4, 1}, {16, 2, 2, 2}, {20, 1, 1, 4}}, {0, 0, 0}, {64, 8, 64});
    scheduler.Queue(false, 3);
    while (const std::optional<ChunkScheduler::Job> job = scheduler.Take()) {
        scheduler.Finish(*job, true);
    }
    EXPECT_TRUE(scheduler.HasMesh(20));
    scheduler.Queue(true, 3);
    const std::optional<ChunkScheduler::Job> first = scheduler.Take();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->Index(), 20);
    EXPECT_EQ(first->state, ChunkRecompile);
    // A new grid drops what was queued for the old one.
    scheduler.Reset({{0, 1, 1, 1}}, {0, 0, 0}, {16, 8, 16});
    scheduler.Finish(*first, true);
    EXPECT_TRUE(scheduler.IsIdle());
    EXPECT_FALSE(scheduler.Take().has_value());
}

// Stone (1) red and dirt (3) green, both opaque cubes; glass (20) a blue cube that lets light
// through (so the faces behind it are drawn).
const char* const kCubesModule = R"(
void Init(RendererBase &r) {
  ITexture red = r.GetTexture("red.png");
  ITexture green = r.GetTexture("green.png");
  FullCube glass;
  for (int k = North; k <= Top; ++k) glass.SetFace(k, r.GetTexture("blue.png"), Point2i(0, 0));
  AddCube(20, 0, 0, glass);
  FullCube stone;
  for (int k = North; k <= Top; ++k) stone.SetFace(k, red, Point2i(0, 0));
  stone.Opaque = true;
  AddCube(1, 0, 0, stone);
  FullCube dirt;
  for (int k = North; k <= Top; ++k) dirt.SetFace(k, green, Point2i(0, 0));
  dirt.Opaque = true;
  AddCube(3, 0, 0, dirt);
}
)";

constexpr Rgba kSky{0x85, 0xcc, 0xeb, 0xff};

// Which edges of a coarse chunk have a finer neighbour: those whose neighbour is drawn neither at
// the chunk's level nor from a coarser node holding it; the build's own edge never.
TEST(FinerEdges, AreTheEdgesWhoseNeighbourIsDrawnFromFinerChunks) {
    using Node = std::tuple<int, int, int>;
    const struct {
        int level, x, z;
        std::set<Node> drawn;
        uint8_t edges;  // -x, +x, -z, +z
    } cases[] = {
        {1, 1, 1, {{1, 0, 1}, {1, 2, 1}, {1, 1, 0}, {1, 1, 2}}, 0},  // all four at its level
        {1, 1, 1, {{1, 2, 1}, {1, 1, 0}, {1, 1, 2}}, 0b0001},        // -x drawn finer
        {1, 2, 1, {{2, 0, 0}, {1, 2, 0}, {1, 2, 2}}, 0b0010},        // -x in a coarser node, +x finer
        {1, 0, 0, {{1, 1, 0}, {1, 0, 1}}, 0},                        // the build's corner
        {2, 0, 0, {}, 0b1010},                                       // nothing beyond drawn coarse
    };
    for (const auto& c : cases) {
        const auto drawnAt = [&](int l, int x, int z) { return c.drawn.count({l, x, z}) != 0; };
        EXPECT_EQ(ChunkScene::FinerEdges(c.level, c.x, c.z, 3, drawnAt), c.edges)
            << c.level << " " << c.x << "," << c.z;
    }
}

class DetailLevels : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        WriteZip(DefaultPackFile(), {{"red.png", SolidPng(16, 16, {255, 0, 0, 255})},
                                     {"green.png", SolidPng(16, 16, {0, 255, 0, 255})},
                                     {"blue.png", SolidPng(16, 16, {0, 0, 255, 255})}});
        WriteModule("cubes", "Cubes", "", {{"cubes.as", kCubesModule}});
        MakeHub();
    }

    // 96 x 16 x 96: stone up to a height that steps along x and z (2 to 12), dirt on top.
    static std::unique_ptr<Schematic> Terrain() {
        SchematicLayout layout;
        layout.width = 96, layout.height = 16, layout.length = 96;
        layout.blocks.assign(96 * 16 * 96, 0);
        layout.data.assign(layout.blocks.size(), 0);
        for (int z = 0; z < 96; ++z) {
            for (int x = 0; x < 96; ++x) {
                const int height = 2 + ((x / 3) * 5 + (z / 2) * 3) % 11;
                for (int y = 0; y < height; ++y) {
                    layout.blocks[(size_t(y) * 96 + z) * 96 + x] = y + 1 == height ? 3 : 1;
                }
            }
        }
        return LoadSchematicNBT(BuildSchematicNBT(layout));
    }

    static std::vector<Rgba> Picture(ViewportController& c) {
        HeadlessGLContext& gl = SharedGL();
        gl.BindFramebuffer();
        ApplyInitialGLState();
        c.DrawFrame();
        const std::vector<uint8_t> pixels = gl.ReadPixels();
        std::vector<Rgba> picture;
        for (int y = 0; y < gl.Height(); ++y) {
            for (int x = 0; x < gl.Width(); ++x) {
                picture.push_back(PixelAt(pixels, gl.Width(), x, y));
            }
        }
        return picture;
    }
    // Which pixels show the build rather than the sky.
    static std::vector<bool> Drawn(ViewportController& c) {
        std::vector<bool> drawn;
        for (const Rgba& pixel : Picture(c)) {
            drawn.push_back(!(pixel == kSky));
        }
        return drawn;
    }
};

TEST_F(DetailLevels, CoarseLevelsAreMadeAndBuiltFirstAndCoverTheWholeBuild) {
    HeadlessViewportController c(renderer.get(), 64, 64, false);
    c.SetSchematic(Terrain());
    // 6 x 6 chunks, then 3 x 3, 2 x 2 and one.
    ASSERT_EQ(c.DetailLevels(), 4);
    EXPECT_EQ(c.Level(1).factor, 2);
    EXPECT_EQ(c.Level(3).factor, 8);
    EXPECT_EQ(c.Level(3).chunksX, 1);
    EXPECT_EQ(c.Level(2).columnHeight, 4);
    EXPECT_FALSE(c.IsWhole());
    ASSERT_TRUE(c.BuildNext());  // the levels
    for (int i = 0; i < 9 + 4 + 1; ++i) {
        ASSERT_TRUE(c.BuildNext());
    }
    EXPECT_EQ(c.Stats().coarseChunksBuilt, 14u);
    EXPECT_EQ(c.FullDetailBuilt(), 0);
    EXPECT_TRUE(c.IsWhole());
    while (c.BuildNext()) {
    }
    EXPECT_EQ(c.FullDetailBuilt(), 36);
    EXPECT_EQ(c.Stats().chunksBuilt, 36u);
    EXPECT_TRUE(c.IsIdle());
    // A small build has full detail only.
    c.SetSchematic(SolidSchematic(64, 4, 64));
    EXPECT_EQ(c.DetailLevels(), 1);
}

TEST_F(DetailLevels, NoGapOpensWhereLevelsMeet) {
    HeadlessViewportController c(renderer.get(), 64, 64, false);
    c.SetSchematic(Terrain());
    // Over the near corner: its four chunks are built first, a node of level 1 at full detail;
    // everything else stays coarse.
    c.SetCamera({-8.0f * 96, 400, 8.0f * 96}, 0, 180);
    while (c.Stats().chunksBuilt < 4) {
        ASSERT_TRUE(c.BuildNext());
    }
    const struct { float yaw, down; } views[] = {{30, 35}, {120, 25}, {210, 45}, {300, 30}, {45, 70}};
    for (const auto& view : views) {
        SCOPED_TRACE(std::to_string(view.yaw) + " " + std::to_string(view.down));
        // Close to where the full detail meets level 1, at cell (32, 8, 32).
        c.ForceLevel(0);
        c.Frame(view.yaw, view.down, 16 * 48, Point3i{32, 8, 32});
        const std::vector<bool> mixed = Drawn(c);
        // The same view once everything is at full detail: whatever it covers, the mixed one
        // covers too, coarse cells never lying below the cells they stand for.
        HeadlessViewportController full(renderer.get(), 64, 64, false);
        full.SetSchematic(Terrain());
        while (full.BuildNext()) {
        }
        full.ForceLevel(0);
        full.Frame(view.yaw, view.down, 16 * 48, Point3i{32, 8, 32});
        const std::vector<bool> whole = Drawn(full);
        int gaps = 0, sky = 0;
        for (size_t i = 0; i < whole.size(); ++i) {
            gaps += whole[i] && !mixed[i] ? 1 : 0;
            sky += whole[i] ? 0 : 1;
        }
        EXPECT_EQ(gaps, 0);
        EXPECT_GT(sky, 0) << "the view shows the build's edge";
    }
}

TEST_F(DetailLevels, CutsAndLayersShowTheSameAtEveryLevel) {
    HeadlessViewportController c(renderer.get(), 64, 64, false);
    // Solid stone 96 x 32 x 96, cut at multiples of 16 so that every level's cells meet the cut.
    c.SetSchematic(SolidSchematic(96, 32, 96));
    while (c.BuildNext()) {
    }
    ASSERT_EQ(c.DetailLevels(), 4);
    const struct {
        const char* name;
        Layers layers;
    } cases[] = {
        {"below the top 16", {LayerMode::Below, 1, 0, 15}},
        {"above x 32", {LayerMode::Above, 0, 32, 0}},
        {"z 16 to 79", {LayerMode::Range, 2, 16, 79}},
        {"x up to 47", {LayerMode::Below, 0, 0, 47}},
    };
    for (const auto& cut : cases) {
        SCOPED_TRACE(cut.name);
        c.SetLayers(cut.layers);
        while (c.BuildNext()) {
        }
        c.ForceLevel(0);
        c.Frame(30, 35, 0);
        const std::vector<Rgba> full = Picture(c);
        for (int level = 1; level < c.DetailLevels(); ++level) {
            SCOPED_TRACE(level);
            c.ForceLevel(level);
            const std::vector<Rgba> coarse = Picture(c);
            int differ = 0;
            for (size_t i = 0; i < full.size(); ++i) {
                const Rgba& a = full[i];
                const Rgba& b = coarse[i];
                differ += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24 ? 1 : 0;
            }
            // The same planes reached by another product of floats may round a few pixels along
            // an edge the other way; a cut left open shows hundreds.
            EXPECT_LE(differ, 8);
        }
    }
}

TEST_F(DetailLevels, FromFarOffAFaceABlockBehindAnotherStaysHidden) {
    // 1024 x 2 x 1024: red stone under a layer of blue glass, whose faces do not hide the stone's
    // tops; seen whole from far above at full detail, no red shows through the blue (a depth
    // range from right before the eye to far beyond leaves too little precision for that).
    SchematicLayout layout;
    layout.width = 1024, layout.height = 2, layout.length = 1024;
    layout.blocks.assign(size_t(1024) * 1024, 1);
    layout.blocks.resize(size_t(2) * 1024 * 1024, 20);
    layout.data.assign(layout.blocks.size(), 0);
    HeadlessViewportController c(renderer.get(), 64, 64, false);
    c.SetSchematic(LoadSchematicNBT(BuildSchematicNBT(layout)));
    while (c.BuildNext()) {
    }
    c.ForceLevel(0);
    c.SetZoom(1);
    c.Frame(30, 89, 0);  // from above: no side of the slab shows
    int blue = 0, red = 0;
    for (const Rgba& pixel : Picture(c)) {
        blue += pixel.b > 100 && pixel.r < 50 ? 1 : 0;
        red += pixel.r > 100 && pixel.b < 100 ? 1 : 0;
    }
    EXPECT_GT(blue, 500);
    EXPECT_EQ(red, 0);
}

}  // namespace

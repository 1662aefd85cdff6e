/*
 * Exercises the path from a block to its drawn faces: a script module is written to disk, the hub
 * loads it, and drawing a block either runs the renderer registered for its id or falls back to a
 * cube. Most tests follow the same order: write modules or packs, call MakeHub, draw, then compare
 * the recorded faces, textures and captured messages with numbers worked out by hand. The hub
 * fixture's scripts misbehave on purpose, by throwing, looping, recursing or unbalancing the
 * transform stack, so that the tests can check what survives for the next block. Two tests go
 * further and read back rendered pixels.
 */
#include <gtest/gtest.h>

#include <thread>

#include <algorithm>
#include <cmath>

#include "render/GLView.h"
#include "resources/GameLooks.h"
#include "resources/Placeholder.h"
#include "scripting/ScriptHost.h"
#include "world/BlockStates.h"

#include "ResourceFixture.h"

namespace {

const char* const kProbe = R"(
class Probe : IBlockRenderer {
  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
    Block here = s.GetBlock(p.X, p.Y, p.Z);
    Block outside = s.GetBlock(-1, 0, 0);
    uint8 x = s.GetTileEntity(1, 0, 0).Find("x").AsUint8();
    ITexture t = r.GetTexture("terrain.png");
    r.PushState();
    r.Translate(1, 2, 3);
    Box box(t, Point3i(8, 8, 8), Point3i(4, 4, 4));
    box.SetAll(Point2i(0, 0), Colorb(uint8(here.ID), here.Data, x, outside.IsEmpty() ? 1 : 0));
    r.Draw(box);
    r.PushState();
    r.Rotate(180, 0, 0, 1);
    r.Scale(2, 2, 2);
    Face f(Point3f(0, 0, 0), Point3f(16, 0, 0), Point3f(16, 16, 0), Point3f(0, 16, 0), Colorb_White, t, Point2i(0, 0), 16, 16);
    r.Draw(f);
    r.PopState();
    f.FlipX();
    r.Draw(f, true);
    r.PopState();
    r.ExecuteRenderer(s, Block(99, 0), p);
  }
}
class Thrower : IBlockRenderer {
  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
    Face f(Point3f(0, 0, 0), Point3f(1, 0, 0), Point3f(1, 1, 0), Point3f(0, 1, 0), Colorb_White, ITexture(), Point2i(0, 0), 1, 1);
    r.Draw(f);
    r.Draw(f);
    int[] a;
    a[5] = 1;
    r.Draw(f);
  }
}
class Deep : IBlockRenderer {
  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
    r.Draw(Face(Point3f(0, 0, 0), Point3f(1, 0, 0), Point3f(1, 1, 0), Point3f(0, 1, 0), Colorb_White, ITexture(), Point2i(0, 0), 1, 1));
    r.ExecuteRenderer(s, b, p);
  }
}
class Cube : IBlockRenderer {
  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
    r.Draw(Box(r.GetTexture("cube.png")).SetAll(Point2i(0, 0)));
  }
}
class Pusher : IBlockRenderer {
  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
    r.PushState();
    r.Translate(100, 100, 100);
    r.Rotate(90, 0, 1, 0);
    if (b.Data == 0) {
      int[] a;
      a[5] = 1;  // throws with the state pushed
    }
    if (b.Data == 2) {
      r.PopState();
      r.PopState();
      r.PopState();  // more than it pushed
      r.Scale(3, 3, 3);
    }
  }
}
class Looper : IBlockRenderer {
  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
    r.PushState();
    r.Translate(50, 0, 0);
    int n = 0;
    while (true) { n++; }
  }
}
class States : IBlockRenderer {
  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
    uint8 here = s.GetBlockState(p) == "minecraft:stone" ? 1 : 0;
    uint8 next = s.GetBlockState(Point3i(p.X + 1, p.Y, p.Z)) == "minecraft:grass_block[snowy=false]" ? 1 : 0;
    uint8 outside = s.GetBlockState(Point3i(-1, 0, 0)) == "minecraft:air" ? 1 : 0;
    r.Draw(Face(Point3f(0, 0, 0), Point3f(1, 0, 0), Point3f(1, 1, 0), Point3f(0, 1, 0), Colorb(here, next, outside, 255), ITexture(), Point2i(0, 0), 1, 1));
  }
}
void Init(RendererBase &r) {
  AddRenderer(1, Cube());
  AddRenderer(11, States());
  AddRenderer(10, Pusher());
  AddRenderer(13, Looper());
  AddRenderer(6, Probe());
  AddRenderer(7, Thrower());
  AddRenderer(8, Deep());
}
)";

// Gives each test a pack holding one opaque red 16 x 16 cube.png and the probe module. The hub
// itself is left to the test, so a test can still add modules or change budgets before MakeHub
// loads everything.
class HubTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        WriteZip(DefaultPackFile(), {{"cube.png", SolidPng(16, 16, {255, 0, 0, 255})}});
        WriteModule("probe", "Probe", "", {{"probe.as", kProbe}});
    }
};

// The name of a block as the placeholder colours it: its state without properties.
std::string PlaceholderName(const Block& block) {
    // StateOf may append properties: "minecraft:grass_block[snowy=false]" becomes
    // "minecraft:grass_block". For a state without a bracket, find returns npos and substr keeps
    // the whole string.
    const std::string state = BlockStates::Game().StateOf(block.ID, block.Data);
    return state.substr(0, state.find('['));
}

// A renderer whose n-th texture cannot be made (out of memory).
class FailingRenderer : public HeadlessRenderer {
public:
    // Counts from 1, so 1 makes the very first texture fail.
    explicit FailingRenderer(int failing) : failing(failing) {}
    ITexture* CreateTexture() override {
        // The count goes up before the comparison, so the failing call is counted too and the
        // calls after it succeed again: exactly one creation fails per renderer.
        if (++made == failing) {
            throw std::bad_alloc();
        }
        return HeadlessRenderer::CreateTexture();
    }

private:
    int failing;
    int made = 0;
};

// A hub that cannot be made leaves the renderer without one (which it would delete again), and
// lets go of what it had made: its own textures, those a module's Init asked for.
TEST_F(HubTest, AHubThatCannotBeMadeLeavesTheRendererWithoutOne) {
    // Adds a module whose Init asks for textures, so that construction can also fail while a
    // script is running, after the hub has created textures of its own.
    WriteModule(
        "textures", "Textures", "",
        {{"t.as",
          "void Init(RendererBase &r) { r.GetTexture(\"missing.png\"); r.GetTexture(\"cube.png\"); }"}});
    for (int failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE(failing);
        auto failingRenderer = std::make_unique<FailingRenderer>(failing);
        bool threw = false;
        try {
            LoadTexturePack("", *failingRenderer);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        // Failures 1 and 2 must come out of LoadTexturePack. For 3 and 4 either outcome passes
        // here, since a failure during a module's Init need not stop the hub; the next check then
        // ties the outcome to the renderer: no hub after a throw, a hub otherwise.
        EXPECT_TRUE(threw || failing > 2) << "the hub's own textures";
        EXPECT_EQ(failingRenderer->Hub() == nullptr, threw);
        failingRenderer.reset();
    }
}

TEST_F(HubTest, BlocksThatNothingDrawsAreACubeInTheirNamesColour) {
    ResourceHub& hub = MakeHub();
    auto schematic = TinySchematic();
    std::vector<ITexture*> textures;
    const auto faces = DrawBlock(hub, *renderer, *schematic, Block{42, 3}, &textures);
    ASSERT_EQ(faces.size(), 6u);
    // The data value 3 takes part only through the state's name; properties are cut off before the
    // colour is chosen, so states that differ only in their properties share a colour.
    const Colorb colour = PlaceholderColor(PlaceholderName(Block{42, 3}));
    for (size_t i = 0; i < faces.size(); ++i) {
        EXPECT_EQ(textures[i], hub.PlaceholderTexture());
        EXPECT_EQ(faces[i].color, colour);
        EXPECT_EQ(faces[i].texCoords[0][0], 0);
        EXPECT_EQ(faces[i].texCoords[2][0], 1);  // the whole 16 x 16 image on every face
        EXPECT_EQ(faces[i].texCoords[2][1], 1);
    }
    EXPECT_EQ(faces[0].corners[0], (Point3f{16, 0, 0}));
}

// The same name, the same colour; a mod's blocks share a family of hues, another mod's lie apart.
TEST(Placeholder, ColoursComeFromTheNameAndTheNamespaceGivesTheFamily) {
    // The hue in degrees, from 0 up to 360, by the usual RGB to HSV formula. A grey has no hue and
    // gives 0. When red is highest and blue exceeds green the first term is negative, hence the
    // shift by 360: for (255, 0, 128) it is about -0.5, so -30 degrees becomes 330.
    auto hue = [](const Colorb& c) {
        const double r = c.R / 255.0, g = c.G / 255.0, b = c.B / 255.0;
        const double high = std::max({r, g, b}), low = std::min({r, g, b}), d = high - low;
        if (d <= 0) {
            return 0.0;
        }
        const double h = high == r   ? std::fmod((g - b) / d, 6.0)
                         : high == g ? (b - r) / d + 2
                                     : (r - g) / d + 4;
        return std::fmod(h * 60 + 360, 360);
    };
    // Distance on the colour circle, taking the shorter way round: 350 and 10 are 20 degrees
    // apart, not 340.
    auto apart = [](double a, double b) { return std::min(std::abs(a - b), 360 - std::abs(a - b)); };
    EXPECT_EQ(PlaceholderColor("pipes:copper_pipe"), PlaceholderColor("pipes:copper_pipe"));
    EXPECT_FALSE(PlaceholderColor("pipes:copper_pipe") == PlaceholderColor("pipes:iron_pipe"));
    const std::vector<std::string> names = {"copper_pipe", "iron_pipe", "valve", "tank", "pump", "gauge"};
    for (const std::string& a : names) {
        EXPECT_EQ(PlaceholderColor("pipes:" + a).A, 255);
        for (const std::string& b : names) {
            // Compares each pair of names, so the bound limits the spread of the whole family and
            // not just the distance from some centre.
            EXPECT_LE(apart(hue(PlaceholderColor("pipes:" + a)), hue(PlaceholderColor("pipes:" + b))), 41)
                << a << b;
        }
    }
    // The local name is the same on both sides, so a difference in hue can only come from the
    // namespace. Any distance above zero is enough.
    EXPECT_GT(apart(hue(PlaceholderColor("pipes:tank")), hue(PlaceholderColor("machines:tank"))), 0);
}

// Faces come back in drawing order: 0 to 5 are the box, 6 the scaled and turned face, 7 and 8 the
// two sides of the flipped one, and 9 to 14 the cube of the nested block 99. The first red value
// is 1 and not 6 because the script colours by the block it reads from the schematic, not by the
// one it was asked to draw.
TEST_F(HubTest, AScriptReachesEveryApiFunction) {
    ResourceHub& hub = MakeHub();
    auto schematic = TinySchematic();
    DebugCapture capture;
    std::vector<ITexture*> textures;
    const auto faces = DrawBlock(hub, *renderer, *schematic, Block{6, 0}, &textures);
    ASSERT_EQ(faces.size(), 15u) << capture.All();
    ITexture* terrain = hub.GetTexture("terrain.png");
    EXPECT_NE(terrain, hub.UnknownTexture());  // a texture object of its own, showing the fallback
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(textures[i], terrain) << i;
    }
    for (int i = 9; i < 15; ++i) {
        EXPECT_EQ(textures[i], hub.PlaceholderTexture()) << i;  // the nested block nothing draws
    }
    // The box: block (1, 0) at the position, tile entity x 1, the outside empty; moved by the
    // translation and its own position.
    EXPECT_EQ(faces[0].color, (Colorb{1, 0, 1, 1}));
    // The same corner as (16, 0, 0) of a full cube: a box of size 8 at offset 4 has it at (12, 4,
    // 4), and the translation by (1, 2, 3) makes that (13, 6, 7).
    EXPECT_EQ(faces[0].corners[0], (Point3f{13, 6, 7}));
    // Scaled by 2, turned half way round z, then translated: (16, 0, 0) lands at (-31, 2, 3).
    EXPECT_NEAR(faces[6].corners[1].X, -31, 1e-4);
    EXPECT_NEAR(faces[6].corners[1].Y, 2, 1e-4);
    EXPECT_EQ(faces[6].color, (Colorb{255, 255, 255, 255}));
    // The flipped face, drawn from both sides.
    EXPECT_EQ(faces[7].texCoords[0][0], 1);
    EXPECT_EQ(faces[7].corners[0], (Point3f{1, 2, 3}));
    // The back side lists the corners in reverse, so its first one is the face's last, (0, 16, 0),
    // which the translation moves to (1, 18, 3).
    EXPECT_EQ(faces[8].corners[0], (Point3f{1, 18, 3}));
    // Neither the absent terrain.png nor the nested block without a renderer may produce a message
    // while drawing.
    EXPECT_EQ(capture.All(), "");
}

TEST_F(HubTest, AScriptReadsTheBlockStateOfACell) {
    ResourceHub& hub = MakeHub();
    auto schematic = TinySchematic();  // stone at the origin, grass (data 7) east of it
    DebugCapture capture;
    const auto faces = DrawBlock(hub, *renderer, *schematic, Block{11, 0});
    ASSERT_EQ(faces.size(), 1u) << capture.All();
    // Each channel carries one comparison made by the script, so a 0 tells which lookup went
    // wrong: red for the cell itself, green for its eastern neighbour, blue for the cell outside
    // the schematic, which must read as air.
    EXPECT_EQ(faces[0].color, (Colorb{1, 1, 1, 255}));
}

TEST_F(HubTest, AFailingRenderKeepsWhatItDrewAndIsReportedOnce) {
    ResourceHub& hub = MakeHub();
    auto schematic = TinySchematic();
    DebugCapture capture;
    EXPECT_EQ(DrawBlock(hub, *renderer, *schematic, Block{7, 0}).size(), 2u);
    // The second draw throws again and must still deliver the two faces drawn before the
    // exception; only the message is held back.
    EXPECT_EQ(DrawBlock(hub, *renderer, *schematic, Block{7, 0}).size(), 2u);
    ASSERT_EQ(capture.lines.size(), 1u) << capture.All();
    EXPECT_EQ(capture.lines[0].rfind("renderers/probe/probe.as (31, 5) : ERR  : ", 0), 0u)
        << capture.lines[0];
    EXPECT_NE(capture.lines[0].find("Thrower::Render: Index out of bounds"), std::string::npos)
        << capture.lines[0];
}

// Draws blocks at x = 0, 1, ... as the chunk builder does, each in its own cell.
std::vector<FaceRecord> DrawRow(ResourceHub& hub, RendererBase& renderer, Schematic& schematic,
                                const std::vector<Block>& blocks, GLChunkRenderData& mesh) {
    // Returns only the last block's faces, since the blocks before it are there to disturb the
    // state it is drawn with. The faces are copies, so they stay valid after the mesh is gone.
    renderer.SetTarget(&mesh, {}, {});
    for (size_t x = 0; x < blocks.size(); ++x) {
        renderer.PushState();
        renderer.SetBlockPosition({int(x), 0, 0});
        // A cell is 16 units wide, so block 1 starts at x = 16. This translation lies inside the
        // push above; a script that popped one level too many would take it away.
        renderer.Translate(float(x * 16), 0, 0);
        hub.ExecuteRenderer(schematic, renderer, blocks[x], {int(x), 0, 0});
        renderer.PopState();
    }
    std::vector<FaceRecord> faces;
    for (const auto& batch : mesh.Batches()) {
        for (const FaceRecord& face : batch->faces) {
            // Batches may mix faces of several blocks, so the recorded position picks them out: in
            // a row of two, those with x = 1.
            if (face.blockPosition[0] == int(blocks.size()) - 1) {
                faces.push_back(face);  // the last block's
            }
        }
    }
    // Detaches the renderer from the mesh, which belongs to the caller and may be destroyed before
    // the renderer is used again.
    renderer.SetTarget(nullptr, {0, 0, 0}, {1, 1, 1});
    return faces;
}

TEST_F(HubTest, WhateverARendererLeavesOnTheStackTheNextBlockIsDrawnInItsCell) {
    ResourceHub& hub = MakeHub();
    auto schematic = TinySchematic();
    GLChunkRenderData reference(renderer.get(), 0, 0);
    // The undisturbed case: an ordinary cube in front of the cube that is measured. Its first
    // corner is 16 within the cell plus 16 for the cell, so 32.
    const auto expected = DrawRow(hub, *renderer, *schematic, {Block{1, 0}, Block{1, 0}}, reference);
    ASSERT_EQ(expected.size(), 6u);
    ASSERT_EQ(expected[0].corners[0], (Point3f{32, 0, 0}));
    DebugCapture capture;
    // Data 0 throws after a push, 1 leaves its push behind, 2 pops more than it pushed.
    for (uint8_t data : {0, 1, 2}) {
        GLChunkRenderData mesh(renderer.get(), 0, 0);
        // With data 2 the script pops three levels after pushing one, which would reach DrawRow's
        // own push, and then scales by 3. A leak in any of the three cases would shift, turn or
        // enlarge the second cube.
        const auto faces = DrawRow(hub, *renderer, *schematic, {Block{10, data}, Block{1, 0}}, mesh);
        ASSERT_EQ(faces.size(), expected.size()) << int(data);
        for (size_t i = 0; i < faces.size(); ++i) {
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(faces[i].corners[c], expected[i].corners[c]) << int(data) << " face " << i;
            }
        }
        // Beyond the faces, the mesh itself must end as it began, with an identity transform and
        // no level left on the stack, or the error would build up over a longer row.
        EXPECT_EQ(mesh.Transform(), ChunkMesh::Identity()) << int(data);
        EXPECT_EQ(mesh.StateDepth(), 0u) << int(data);
    }
    EXPECT_NE(capture.All().find("Pusher::Render: Index out of bounds"), std::string::npos) << capture.All();
}

// Budgets for one test: short ones, so a looping script is stopped quickly.
struct ScopedBudgets {
    // The first value limits a single render call, the second the loading of modules. The budgets
    // belong to ScriptHost rather than to a hub, so they apply to whatever runs while this object
    // lives.
    ScopedBudgets(int renderMs, int loadMs) {
        ScriptHost::SetBudgets(std::chrono::milliseconds(renderMs), std::chrono::milliseconds(loadMs));
    }
    // Sets fixed values, one second and ten seconds, and not those found on construction. Nested
    // scopes would therefore not get the outer budgets back.
    ~ScopedBudgets() { ScriptHost::SetBudgets(std::chrono::seconds(1), std::chrono::seconds(10)); }
};

TEST_F(HubTest, ARendererThatNeverReturnsIsStoppedReportedOnceAndDrawnAsTheFallbackCube) {
    // Only the render budget is shortened; loading keeps ten seconds, so a slow machine does not
    // lose the probe module.
    ScopedBudgets budgets(300, 10000);
    ResourceHub& hub = MakeHub();
    auto schematic = TinySchematic();
    DebugCapture capture;
    for (int x = 0; x < 3; ++x) {
        GLChunkRenderData mesh(renderer.get(), 0, 0);
        const auto faces = DrawRow(hub, *renderer, *schematic, {Block{13, 0}, Block{1, 0}}, mesh);
        EXPECT_EQ(faces.size(), 6u);  // the cube after it is where it belongs
        // Uses at() because the size check above does not end the test: with no faces this throws
        // and fails the test, where an index would read past the end.
        EXPECT_EQ(faces.at(0).corners[0], (Point3f{32, 0, 0}));
        std::vector<ITexture*> textures;
        const auto looper = DrawBlock(hub, *renderer, *schematic, Block{13, 0}, &textures);
        ASSERT_EQ(looper.size(), 6u);
        EXPECT_EQ(textures[0], hub.UnknownTexture());
        // Had the script's Translate(50, 0, 0) survived, this corner would lie at x = 66.
        EXPECT_EQ(looper[0].corners[0], (Point3f{16, 0, 0}));  // not moved by the stopped script
    }
    // The looping block was drawn six times, twice in each of three rounds, and one message must
    // cover them. It names the first draw, at the origin.
    ASSERT_EQ(capture.lines.size(), 1u) << capture.All();
    EXPECT_NE(capture.lines[0].find("Looper::Render ran longer than 300 ms on block 13:0 at (0, 0, 0)"),
              std::string::npos)
        << capture.lines[0];
}

TEST_F(HubTest, RenderersNestAtMost32Deep) {
    ResourceHub& hub = MakeHub();
    auto schematic = TinySchematic();
    // Deep draws one face and then runs itself again, so the number of faces equals the number of
    // levels reached. Without the limit the recursion would have no end.
    EXPECT_EQ(DrawBlock(hub, *renderer, *schematic, Block{8, 0}).size(),
              size_t(ResourceHub::kMaxRendererDepth));
}

TEST_F(HubTest, AChunkBuiltThroughTheHubDrawsItsPixels) {
    ResourceHub& hub = MakeHub();
    auto schematic = TinySchematic();  // blocks 1 (a script cube) and 2 (no renderer)
    GLChunkRenderData mesh(renderer.get(), 0, 0);
    renderer->SetTarget(&mesh, {}, {});
    // Repeats the steps of DrawRow, but takes the blocks from the schematic and keeps the mesh for
    // rendering.
    for (int x = 0; x < schematic->Width; ++x) {
        renderer->PushState();
        renderer->SetBlockPosition({x, 0, 0});
        renderer->Translate(float(x * 16), 0, 0);
        hub.ExecuteRenderer(*schematic, *renderer, schematic->GetBlock(x, 0, 0), {x, 0, 0});
        renderer->PopState();
    }
    renderer->SetTarget(nullptr, {0, 0, 0}, {2, 1, 1});
    BeginPixelFrame();
    // Doubles the 16 units of a block to 32 pixels, so in the 64 pixel wide frame block 1 covers x
    // from 0 to 31 and block 2 from 32 to 63, both with y below 32. The samples at (10, 10), (42,
    // 10) and (10, 40) follow from this.
    GLView::ModelView().Scale(2, 2, 1);
    mesh.RenderMesh();
    const auto pixels = SharedGL().ReadPixels();
    EXPECT_EQ(PixelAt(pixels, 64, 10, 10), Lit(Rgba{255, 0, 0, 255}));
    // Block 2 in its name's colour, over the placeholder's light grey.
    const Rgba placeholder = PixelAt(pixels, 64, 42, 10);
    const Colorb colour = PlaceholderColor(PlaceholderName(Block{2, 0}));
    // The texture's grey of 235 darkens each channel of the block's colour: 200 becomes 200 * 235
    // / 255 = 184, rounded down. The comparisons allow a difference of 3 for rounding on the way
    // to the pixel.
    const Rgba expected = Lit(Rgba{uint8_t(colour.R * 235 / 255), uint8_t(colour.G * 235 / 255),
                                   uint8_t(colour.B * 235 / 255), 255});
    EXPECT_NEAR(placeholder.r, expected.r, 3);
    EXPECT_NEAR(placeholder.g, expected.g, 3);
    EXPECT_NEAR(placeholder.b, expected.b, 3);
    EXPECT_EQ(PixelAt(pixels, 64, 10, 40), (Rgba{0, 0, 0, 255}));  // below the blocks: nothing
}

TEST_F(HubTest, TexturesAskedForOnAWorkerAreDecodedThereAndUploadedHere) {
    ResourceHub& hub = MakeHub();
    ITexture* fromWorker = nullptr;
    ITexture* again = nullptr;
    // Asks twice for one name on the same thread, while a second thread asks for another, so that
    // both the reuse of a texture and simultaneous requests are covered.
    std::thread worker([&] {
        fromWorker = hub.GetTexture("cube.png");
        again = hub.GetTexture("cube.png");
    });
    std::thread other([&] { hub.GetTexture("elsewhere.png"); });
    // Both joins must come before the pointers are read: they are plain variables written by the
    // worker, and the join is what makes its writes visible here.
    worker.join();
    other.join();
    ASSERT_NE(fromWorker, nullptr);
    EXPECT_EQ(again, fromWorker);
    // The width is known before anything has been drawn, so it comes from the decoding on the
    // worker. The drawing below then needs the image on the GL side.
    EXPECT_EQ(fromWorker->GetWidth(), 16);
    BeginPixelFrame();
    DrawTexturedQuad(fromWorker, 0, 0, 64, 64);
    EXPECT_EQ(PixelAt(SharedGL().ReadPixels(), 64, 20, 20), Lit(Rgba{255, 0, 0, 255}));
}

}  // namespace

namespace {

// A module of the user's own folder draws the blocks it registers (by id or by name, a mod's
// too) before the packs and the bundled modules; the packs draw what it leaves, before the bundled
// modules.
TEST_F(ResourceTest, AUserModuleDrawsBeforeThePacksAndTheBundledModules) {
    // Gives stone a third candidate. Its red of 10 is expected nowhere below, so seeing it would
    // mean that a bundled module went first.
    WriteModule("bundled", "Bundled", "", {{"R.as", FaceRenderer(1, 10)}});
    const std::string data = dir.File("data");
    // Has to be set before MakeHub, which looks for the user's modules when it loads them.
    ScopedEnv env("XDG_DATA_HOME", data.c_str());
    const std::string mine = data + "/cubiscope/renderers/mine";
    WriteText(
        mine + "/ModuleInfo.as",
        "ModuleInfo GetInfo() { return ModuleInfo(\"Mine\", \"Mine\", \"Me\", \"1\", \"Bundled\"); }\n");
    WriteText(mine + "/Mine.as",
              "class Mine : IBlockRenderer {\n"
              "  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {\n"
              "    r.Draw(Face(Point3f(0, 0, 0), Point3f(16, 0, 0), Point3f(16, 16, 0), Point3f(0, 16, 0),\n"
              "                Colorb(20, 0, 0, 255), ITexture(), Point2i(0, 0), 16, 16));\n"
              "  }\n}\n"
              "void Init(RendererBase &r) { AddRenderer(\"stone\", Mine()); AddRenderer(\"mymod:pipe\", "
              "Mine()); }\n");
    const std::string pack = dir.File("pack");
    // The model has only an upper face, so a block drawn by the pack yields one face, just as the
    // scripts do, while a fallback cube would yield six and fail the size check.
    const std::string cube =
        R"({"textures": {"all": "block/a"}, "elements": [{"from": [0, 0, 0], "to": [16, 16, 16],
        "faces": {"up": {"texture": "#all"}}}]})";
    for (const char* name : {"stone", "dirt"}) {
        WriteText(pack + "/assets/minecraft/blockstates/" + name + ".json",
                  R"({"variants": {"": {"model": "block/cube"}}})");
    }
    WriteText(pack + "/assets/minecraft/models/block/cube.json", cube);
    const auto png = SolidPng(16, 16, {0, 200, 0, 255});
    // The image is binary; building the string from a range keeps its zero bytes, where a C string
    // would end at the first.
    WriteText(pack + "/assets/minecraft/textures/block/a.png", std::string(png.begin(), png.end()));

    ResourceHub& hub = MakeHub();
    std::vector<std::string> errors;
    hub.SetLooks(StackLooks({pack}, {}, "", errors));
    ASSERT_TRUE(errors.empty());
    auto schematic = TinySchematic();
    // The id of a mod's block is not a fixed number, so it is looked up by the name the module
    // registered.
    const int pipe = BlockStates::Game().Find("mymod:pipe", {}).id;
    struct Case {
        const char* what;
        Block block;
        uint8_t red;  // the face's colour; 255 for the pack's white-lit face
    };
    for (const Case& c :
         {Case{"stone: the user's module", Block{1, 0}, 20},
          Case{"a mod's block by name", Block{pipe, 0}, 20}, Case{"dirt: the pack", Block{3, 0}, 255}}) {
        SCOPED_TRACE(c.what);
        std::vector<ITexture*> textures;
        const auto faces = DrawBlock(hub, *renderer, *schematic, c.block, &textures);
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_EQ(faces[0].color.R, c.red);
        // Tells the pack from the scripts a second way: the scripts pass an empty ITexture(), so
        // only the dirt face may carry a texture other than the fallback.
        EXPECT_EQ(textures[0] != nullptr && textures[0] != hub.UnknownTexture(), c.red == 255);
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <limits>

#include <GL/glew.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <tuple>

#include <wx/defs.h>

#include "ViewportFixture.h"
#include "geometry/Frustum.h"
#include "mesh/HiddenBlocks.h"
#include "scripting/ScriptHost.h"
#include "viewport/Picking.h"

namespace {

using Chunk = std::pair<int, int>;

// The chunks that have a mesh.
std::set<Chunk> BuiltChunks(ViewportController& c) {
    std::set<Chunk> built;
    for (int z = 0; z < c.ChunksZ(); ++z) {
        for (int x = 0; x < c.ChunksX(); ++x) {
            if (c.ChunkAt(x, z) != nullptr) {
                built.insert({x, z});
            }
        }
    }
    return built;
}

TEST_F(ViewportTest, GridCoversTheSchematicAndBuildsTheChunkNearestTheCameraFirst) {
    HeadlessViewportController& c = MakeControl(false);
    c.SetSchematic(SolidSchematic(17, 5, 33));
    EXPECT_EQ(c.ChunksX(), 2);
    EXPECT_EQ(c.ChunksZ(), 3);
    EXPECT_EQ(c.ChunkCount(), 6);
    EXPECT_EQ(c.ColumnHeight(), 5);
    EXPECT_EQ(c.ClipMax(), (Point3i{17, 5, 33}));
    EXPECT_TRUE(c.IsTimerRunning());
    // The first view frames the schematic from outside, three-quarters from above.
    EXPECT_EQ(c.Yaw(), ViewportController::kFrameYaw);
    EXPECT_EQ(c.Pitch(), 180 + ViewportController::kFrameDown);

    // Above the west end of the last row of chunks (cells x 0, z 40): eye x + 8 Width = 16 x, and
    // 8 Length - eye z = 16 z.
    c.SetCamera({-8.0f * 17, 100, 8.0f * 33 - 16 * 40}, 0, 180);
    std::vector<Chunk> order;
    std::set<Chunk> before;
    while (c.BuildNext()) {
        const std::set<Chunk> after = BuiltChunks(c);
        for (const Chunk& chunk : after) {
            if (!before.count(chunk)) {
                order.push_back(chunk);
            }
        }
        before = after;
    }
    // By the distance of their middles.
    const std::vector<Chunk> expected{{0, 2}, {0, 1}, {1, 2}, {1, 1}, {0, 0}, {1, 0}};
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(c.IsIdle());
    EXPECT_EQ(c.Stats().chunksBuilt, 6u);
    EXPECT_EQ(c.Stats().blocksRendered, 17u * 5 * 33);
}

TEST_F(ViewportTest, EdgeColumnsHoldOnlyTheBlocksInsideTheSchematic) {
    HeadlessViewportController& c = MakeControl(false);
    c.SetSchematic(SolidSchematic(20, 3, 16));
    ASSERT_EQ(Drain(), 2);
    // The fallback cube: six faces per block.
    EXPECT_EQ(DrawnFaces(c.ChunkAt(1, 0)), 4u * 3 * 16 * 6);
    EXPECT_EQ(DrawnFaces(c.ChunkAt(0, 0)), 16u * 3 * 16 * 6);
    EXPECT_LE(MaxVertexX(c.ChunkAt(1, 0)), 4 * 16.0f);
}

TEST_F(ViewportTest, AnEmptyColumnGetsNoJobAndCountsAsDone) {
    HeadlessViewportController& c = MakeControl(false);
    c.SetSchematic(SolidSchematic(3, 2, 3, 0));
    EXPECT_EQ(Drain(), 0);
    EXPECT_EQ(c.ChunkAt(0, 0), nullptr);
    EXPECT_TRUE(c.IsIdle());
    EXPECT_TRUE(c.IsWhole());
    EXPECT_EQ(c.FullDetailBuilt(), 1);
}

// Work follows what the model holds: of a box of 256 x 256 chunks with one block, the chunk that
// holds it and the coarse chunk above it on each level are built, and nothing else is queued.
TEST_F(ViewportTest, AGiantBoxWithOneBlockBuildsOnlyTheChunksThatHoldIt) {
    HeadlessViewportController& c = MakeControl(false);
    NBTBuilder nbt;
    nbt.Compound("").List("size", 3, 3).I32(4096).I32(2).I32(4096);
    nbt.List("palette", 10, 1).String("Name", "minecraft:stone").End();
    nbt.List("blocks", 10, 1).Int("state", 0).IntArray("pos", {700, 1, 300}).End();
    c.SetSchematic(LoadSchematicNBT(nbt.End().Bytes()));
    // The levels job, the chunk of full detail, and one chunk of each of the four coarse levels.
    EXPECT_EQ(Drain(), 6);
    EXPECT_EQ(c.Stats().chunksBuilt, 1u);
    EXPECT_EQ(c.Stats().coarseChunksBuilt, 4u);
    EXPECT_NE(c.ChunkAt(700 / 16, 300 / 16), nullptr);
    EXPECT_EQ(c.ChunkAt(0, 0), nullptr);
    EXPECT_EQ(c.FullDetailBuilt(), 256 * 256);
    EXPECT_TRUE(c.IsWhole());
    EXPECT_TRUE(c.IsIdle());
}

// A barrier (and the other blocks the game draws nothing for) is meshed as air, its neighbours'
// faces drawn against it, unless hidden blocks are shown.
TEST_F(ViewportTest, BlocksTheGameDrawsNothingForAreDrawnOnlyWhenShown) {
    HeadlessViewportController& c = MakeControl(false);
    c.SetSchematic(SolidSchematic(2, 1, 1, 166));  // two barriers
    Drain();
    EXPECT_EQ(DrawnFaces(c.ChunkAt(0, 0)), 0u);
    SetHiddenBlocksShown(true);
    c.RebuildChunks();
    Drain();
    const size_t shown = DrawnFaces(c.ChunkAt(0, 0));
    SetHiddenBlocksShown(false);
    EXPECT_GT(shown, 0u);
    EXPECT_EQ(c.GetSchematic()->CountBlocks(), 2) << "still blocks of the model";
}

// Built chunks the GL thread has not taken yet past their share hold the workers back: no job is
// taken, the GL thread is asked to take them, and building goes on once it has.
TEST_F(ViewportTest, WorkersTakeNoJobWhileTheirBuiltChunksWaitPastTheirShare) {
    HeadlessViewportController& c = MakeControl(false);
    c.BuildService().SetMostWaitingBytes(1);
    c.SetSchematic(SolidSchematic(48, 2, 16));
    ASSERT_EQ(c.ChunkCount(), 3);
    EXPECT_TRUE(c.BuildNext());
    EXPECT_EQ(c.Stats().chunksBuilt, 1u);
    const uint64_t asked = c.RepaintRequests();
    EXPECT_FALSE(c.BuildNext());
    EXPECT_EQ(c.Stats().chunksBuilt, 1u);
    EXPECT_GT(c.RepaintRequests(), asked);
    // A wait for the build to end is let go at once, for what is built to be taken.
    EXPECT_FALSE(c.WaitUntilIdle(std::chrono::hours(1)));
    for (int taken = 0; taken < 3 && !c.IsIdle(); ++taken) {
        c.ChunkAt(0, 0);  // takes what is finished, as the GL thread does
        EXPECT_TRUE(c.BuildNext());
    }
    EXPECT_EQ(c.Stats().chunksBuilt, 3u);
    c.ChunkAt(0, 0);
    EXPECT_FALSE(c.BuildNext());
    EXPECT_TRUE(c.IsIdle());
}

// Meshes past their budget leave the finer levels unbuilt, said once: the coarse levels (built
// first) draw the rest, so the scene is whole, and a later clip change builds no more of them.
TEST_F(ViewportTest, MeshesPastTheirBudgetAreDrawnCoarserAndSaidOnce) {
    HeadlessViewportController& c = MakeControl(false);
    c.SetSchematic(SolidSchematic(128, 2, 128));
    Drain();
    const uint64_t whole = c.BuildService().MeshBytes();
    ASSERT_EQ(c.Stats().chunksBuilt, 64u);
    EXPECT_EQ(c.BuildNotice(), "");

    c.BuildService().SetMeshBudget(whole / 2);
    c.SetSchematic(SolidSchematic(128, 2, 128));
    Drain();
    const uint64_t built = c.Stats().chunksBuilt - 64;
    EXPECT_GT(built, 0u);
    EXPECT_LT(built, 40u);
    EXPECT_TRUE(c.IsIdle());
    EXPECT_TRUE(c.IsWhole());
    EXPECT_EQ(c.BuildFailure(), "");
    EXPECT_TRUE(
        c.BuildNotice().starts_with("drawn coarser: its meshes would pass their share of the memory limit"))
        << c.BuildNotice();
    EXPECT_LE(c.BuildService().MeshBytes(), whole / 2 + whole / 32);

    c.MouseWheel(-120);
    Drain();
    EXPECT_EQ(c.Stats().chunksBuilt - 64, built) << "no chunk of a stopped level is built again";
    EXPECT_TRUE(c.IsWhole());
}

// A job that throws ends as one that made nothing: the other chunks are built, the service goes
// idle, and the failure is kept for the GL thread to say. Memory that cannot be had ends all of the
// grid's work at once, never leaving it pending.
TEST_F(ViewportTest, AJobThatThrowsEndsWithItsFailureKeptNeverPending) {
    HeadlessViewportController& c = MakeControl(false);
    c.BuildService().SetJobHook([](int index) {
        if (index == 1) {
            throw std::runtime_error("the mesh is broken");
        }
    });
    c.SetSchematic(SolidSchematic(48, 2, 16));
    EXPECT_EQ(Drain(), 3);
    EXPECT_TRUE(c.IsIdle());
    EXPECT_EQ(c.BuildFailure(), "the mesh is broken");
    EXPECT_NE(c.ChunkAt(0, 0), nullptr);
    EXPECT_EQ(c.ChunkAt(1, 0), nullptr);
    EXPECT_NE(c.ChunkAt(2, 0), nullptr);

    int jobs = 0;
    c.BuildService().SetJobHook([&jobs](int) {
        if (++jobs == 2) {
            throw std::bad_alloc();
        }
    });
    c.SetSchematic(SolidSchematic(64, 2, 16));  // a new grid starts without a failure
    EXPECT_EQ(c.BuildFailure(), "");
    EXPECT_EQ(Drain(), 2);  // the third and fourth are never started
    EXPECT_TRUE(c.IsIdle());
    EXPECT_EQ(c.BuildFailure(), "out of memory");
    EXPECT_EQ(c.FullDetailBuilt(), 1);
}

// One turn of the wheel from a given top layer. expectedTop and recompiles differ from a plain
// one-layer step only at the ends of the range and for a rotation of zero.
struct WheelCase {
    const char* name;
    int startTop;  // clipMax.Y before the wheel turns (height 4)
    int rotation;
    int expectedTop;
    bool recompiles;
    friend void PrintTo(const WheelCase& c, std::ostream* out) { *out << c.name; }
};

class WheelTest : public ViewportTest, public testing::WithParamInterface<WheelCase> {};

TEST_P(WheelTest, OneEventMovesTheTopLayerByOneAndRecompilesWithoutScripts) {
    const WheelCase& w = GetParam();
    HeadlessViewportController& c = MakeControl(false);
    c.SetSchematic(SolidSchematic(20, 4, 5));
    Drain();
    while (c.ClipMax().Y > w.startTop) {
        c.MouseWheel(-120);
        Drain();
    }
    const uint64_t blocks = c.Stats().blocksRendered;
    const uint64_t recompiled = c.Stats().chunksRecompiled;
    const uint64_t repaints = c.RepaintRequests();

    c.MouseWheel(w.rotation);
    EXPECT_EQ(c.ClipMax().Y, w.expectedTop);
    EXPECT_EQ(c.RepaintRequests(), repaints + 1);
    EXPECT_EQ(Drain(), w.recompiles ? 2 : 0);
    EXPECT_EQ(c.Stats().chunksRecompiled, recompiled + (w.recompiles ? 2 : 0));
    EXPECT_EQ(c.Stats().blocksRendered, blocks) << "no block renderer runs for a clip change";
    // Each layer of a 16 x 5 footprint shows 16 * 5 blocks of six faces.
    EXPECT_EQ(DrawnFaces(c.ChunkAt(0, 0)), size_t(w.expectedTop) * 16 * 5 * 6);
}

INSTANTIATE_TEST_SUITE_P(Wheel, WheelTest,
                         testing::Values(WheelCase{"DownFromTheTop", 4, -120, 3, true},
                                         WheelCase{"DownBySmallAmount", 4, -1, 3, true},
                                         WheelCase{"DownByManyNotches", 4, -720, 3, true},
                                         WheelCase{"UpFromBelow", 2, 120, 3, true},
                                         WheelCase{"UpAtTheTop", 4, 120, 4, false},
                                         WheelCase{"DownAtZero", 0, -120, 0, false},
                                         WheelCase{"ZeroOnlyRepaints", 3, 0, 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A renderer that turns the wheel while the first chunk it is asked for is being built.
class WheelDuringBuild : public HeadlessRenderer {
public:
    IChunkRenderData* CreateChunkRenderData(const int& x, const int& z) override {
        if (control != nullptr) {
            std::exchange(control, nullptr)->MouseWheel(-120);
        }
        return HeadlessRenderer::CreateChunkRenderData(x, z);
    }
    ViewportController* control = nullptr;
};

TEST_F(ViewportTest, AChunkBuiltWhileTheClipChangesIsCompiledAgainWithTheNewClip) {
    auto builder = std::make_unique<WheelDuringBuild>();
    LoadTexturePack("", *builder);
    control = std::make_unique<HeadlessViewportController>(builder.get(), 64, 64, false);
    control->SetSchematic(SolidSchematic(4, 3, 4));
    builder->control = control.get();
    Drain();
    EXPECT_EQ(control->ClipMax().Y, 2);
    EXPECT_EQ(control->Stats().chunksRecompiled, 1u);
    EXPECT_EQ(DrawnFaces(control->ChunkAt(0, 0)), 2u * 4 * 4 * 6);
    EXPECT_TRUE(control->IsIdle());
    control.reset();
}

TEST_F(ViewportTest, LookDragTurnsAQuarterDegreePerPixelWithLeftOrMiddleOnly) {
    HeadlessViewportController& c = MakeControl(false);
    c.SetSchematic(SolidSchematic(2, 2, 2));
    for (int button : {0, 1}) {
        c.SetCamera({}, 0, 180);
        c.MouseDown({100, 100}, button);
        c.MouseMove({140, 100}, 0);
        EXPECT_FLOAT_EQ(c.Yaw(), 10) << "button " << button;
        EXPECT_EQ(c.LastPointer(), (Point2i{140, 100}));
        c.MouseMove({140, 1000}, 0);
        EXPECT_FLOAT_EQ(c.Pitch(), 270) << "pitch stops at 270";
        c.MouseMove({140, -2000}, 0);
        EXPECT_FLOAT_EQ(c.Pitch(), 90) << "and at 90";
        c.MouseUp({0, 0}, button);
        c.MouseMove({500, 500}, 0);
        EXPECT_FLOAT_EQ(c.Yaw(), 10) << "released";
    }
    c.SetCamera({}, 0, 180);
    c.MouseDown({100, 100}, 2);
    c.MouseMove({140, 140}, 0);
    EXPECT_FALSE(c.IsLookDragging());
    EXPECT_FLOAT_EQ(c.Yaw(), 0);
    EXPECT_FLOAT_EQ(c.Pitch(), 180);
}

// A controller whose keyboard is a set of held keys.
class KeyboardControl : public HeadlessViewportController {
public:
    using HeadlessViewportController::HeadlessViewportController;
    // Replaces the real keyboard state, so a test controls exactly which keys count as down.
    bool IsKeyDown(int key) override { return held.count(key) != 0; }
    std::set<int> held;
};

// The expected values are in the camera's translated space, where rising makes y smaller. One tick
// covers 2.5 units, or 5 with shift held.
struct FlightCase {
    const char* name;
    std::set<int> keys;
    float yaw;
    Point3f expected;  // after one tick from the origin, pitch 180
    friend void PrintTo(const FlightCase& c, std::ostream* out) { *out << c.name; }
};

class FlightTest : public ViewportTest, public testing::WithParamInterface<FlightCase> {};

// Fly reports whether the camera moved, and a repaint is requested only in that case, so holding
// no key causes no redraw.
TEST_P(FlightTest, OneTickMovesByTheHeldArrows) {
    const FlightCase& f = GetParam();
    KeyboardControl c(renderer.get(), 64, 64, false);
    c.SetCamera({}, f.yaw, 180);
    c.held = f.keys;
    const uint64_t repaints = c.RepaintRequests();
    const bool moved = c.Fly();
    // The step is turned by the camera's angles with floating-point arithmetic, so small rounding
    // errors are allowed.
    EXPECT_NEAR(c.Position().X, f.expected.X, 1e-4);
    EXPECT_NEAR(c.Position().Y, f.expected.Y, 1e-4);
    EXPECT_NEAR(c.Position().Z, f.expected.Z, 1e-4);
    const bool expectMove = f.expected.X != 0 || f.expected.Y != 0 || f.expected.Z != 0;
    EXPECT_EQ(moved, expectMove);
    EXPECT_EQ(c.RepaintRequests(), repaints + (expectMove ? 1 : 0));
}

// Pitch 180 is level; at yaw 0 the camera looks down +z of its translated space (back is -z).
INSTANTIATE_TEST_SUITE_P(
    Flight, FlightTest,
    testing::Values(FlightCase{"Nothing", {}, 0, {0, 0, 0}}, FlightCase{"Up", {WXK_UP}, 0, {0, 0, 2.5f}},
                    FlightCase{"ShiftUp", {WXK_SHIFT, WXK_UP}, 0, {0, 0, 5}},
                    FlightCase{"UpWinsOverDown", {WXK_UP, WXK_DOWN}, 0, {0, 0, 2.5f}},
                    FlightCase{"Down", {WXK_DOWN}, 0, {0, 0, -2.5f}},
                    FlightCase{"LeftWinsOverRight", {WXK_LEFT, WXK_RIGHT}, 0, {-2.5f, 0, 0}},
                    FlightCase{"RightTurned90", {WXK_RIGHT}, 90, {0, 0, -2.5f}},
                    FlightCase{"LeftAndUpCombine", {WXK_LEFT, WXK_UP}, 0, {-2.5f, 0, 2.5f}},
                    FlightCase{"WForward", {'W'}, 0, {0, 0, 2.5f}},
                    FlightCase{"ALeft", {'A'}, 0, {-2.5f, 0, 0}},
                    FlightCase{"SBack", {'S'}, 0, {0, 0, -2.5f}},
                    FlightCase{"DRight", {'D'}, 0, {2.5f, 0, 0}},
                    FlightCase{"PageUpRises", {WXK_PAGEUP}, 90, {0, -2.5f, 0}},
                    FlightCase{"PageDownSinks", {WXK_PAGEDOWN}, 0, {0, 2.5f, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewportTest, FlightIsFasterOverALargeSchematic) {
    KeyboardControl c(renderer.get(), 64, 64, false);
    c.SetSchematic(SolidSchematic(512, 2, 16));  // 8 times 64 blocks wide
    c.SetCamera({}, 0, 180);
    c.held = {WXK_UP};
    EXPECT_TRUE(c.Fly());
    EXPECT_NEAR(c.Position().Z, 8 * 2.5f, 1e-4);
}

TEST(FieldOfView, ZoomNarrowsTheViewAndRestoresExactly) {
    EXPECT_DOUBLE_EQ(ViewportController::FieldOfView(1.0f), 90.0);
    EXPECT_NEAR(ViewportController::FieldOfView(2.0f), 2 * std::atan(0.5) * 180 / M_PI, 1e-9);
    EXPECT_NEAR(ViewportController::FieldOfView(0.5f), 2 * std::atan(2.0) * 180 / M_PI, 1e-9);
    EXPECT_EQ(ViewportController::FieldOfView(1e-6f), ViewportController::kMaxFieldOfView);
    EXPECT_EQ(ViewportController::FieldOfView(1e6f), ViewportController::kMinFieldOfView);
    float zoom = 1.0f;
    for (int i = 0; i < 10; ++i) {
        zoom *= 0.5f;
    }
    for (int i = 0; i < 10; ++i) {
        zoom *= 2.0f;
    }
    EXPECT_EQ(zoom, 1.0f);
}

TEST_F(ViewportTest, ZoomStaysWithinWhatTheViewCanShowAndRetracesItsSteps) {
    HeadlessViewportController& c = MakeControl(false);
    const struct {
        const char* name;
        float factor;  // per command: 2 zooms in, 0.5 out
        int times;
        float limit;
    } cases[] = {{"In", 2.0f, 100, ViewportController::kMaxZoom},
                 {"Out", 0.5f, 100, ViewportController::kMinZoom}};
    for (const auto& k : cases) {
        c.SetZoom(1.0f);
        int steps = 0;
        for (int i = 0; i < k.times; ++i) {
            const float before = c.Zoom();
            c.SetZoom(c.Zoom() * k.factor);
            steps += c.Zoom() != before ? 1 : 0;
        }
        EXPECT_EQ(c.Zoom(), k.limit) << k.name;
        for (int i = 0; i < steps; ++i) {
            c.SetZoom(c.Zoom() / k.factor);  // the opposite command, as often as the first moved
        }
        EXPECT_EQ(c.Zoom(), 1.0f) << k.name;
        EXPECT_GT(ViewportController::FieldOfView(k.limit), ViewportController::kMinFieldOfView) << k.name;
        EXPECT_LT(ViewportController::FieldOfView(k.limit), ViewportController::kMaxFieldOfView) << k.name;
    }
    c.SetZoom(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(c.Zoom(), 1.0f);
}

TEST_F(ViewportTest, ClearingTheSchematicLeavesTheControllerIdleAndReleasesTheGrid) {
    HeadlessViewportController& c = MakeControl(false);
    c.SetSchematic(SolidSchematic(40, 2, 40));
    Drain();
    c.SetSchematic(SolidSchematic(40, 2, 40));  // queued, not built
    ASSERT_FALSE(c.IsIdle());
    c.SetSchematic(nullptr);
    EXPECT_TRUE(c.IsIdle());
    EXPECT_TRUE(c.WaitUntilIdle(std::chrono::milliseconds(0)));
    EXPECT_EQ(c.ChunkCount(), 0);
    EXPECT_EQ(c.ChunkAt(0, 0), nullptr);
    EXPECT_EQ(Drain(), 0);
}

TEST_F(ViewportTest, ResultsFinishedForAGridThatIsGoneNeverReachTheNextOne) {
    HeadlessViewportController& c = MakeControl(false);
    // Every chunk of the first grid built and handed over as a result, none taken yet.
    c.SetSchematic(SolidSchematic(40, 2, 20));
    EXPECT_EQ(Drain(), 6);
    c.SetSchematic(SolidSchematic(40, 5, 20));
    for (int z = 0; z < 2; ++z) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(c.ChunkAt(x, z), nullptr) << x << "," << z << ": a mesh of the old grid";
        }
    }
    EXPECT_EQ(c.FullDetailBuilt(), 0);
    EXPECT_EQ(Drain(), 6);
    EXPECT_EQ(DrawnFaces(c.ChunkAt(0, 0)), 16u * 5 * 16 * 6);
    // A recompile's result is published into the mesh the scene holds, not a new one.
    IChunkRenderData* mesh = c.ChunkAt(0, 0);
    c.SetClipTop(3);
    EXPECT_EQ(Drain(), 6);
    EXPECT_EQ(c.ChunkAt(0, 0), mesh);
    EXPECT_EQ(DrawnFaces(mesh), 16u * 3 * 16 * 6);
}

TEST_F(ViewportTest, ARendererThatNeverReturnsDoesNotHoldUpOpeningAnotherFileOrQuitting) {
    ScriptHost::SetBudgets(std::chrono::milliseconds(300), std::chrono::seconds(10));
    WriteModule("loop", "Loop", "",
                {{"l.as",
                  "class L : IBlockRenderer {\n"
                  "  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {\n"
                  "    int n = 0; while (true) { n++; }\n  }\n}\n"
                  "void Init(RendererBase &r) { AddRenderer(1, L()); }\n"}});
    MakeHub();
    DebugCapture capture;
    HeadlessViewportController& c = MakeControl(true);
    c.SetSchematic(SolidSchematic(40, 2, 20));
    ASSERT_TRUE(c.WaitUntilIdle(std::chrono::seconds(60)));
    EXPECT_EQ(DrawnFaces(c.ChunkAt(0, 0)), 16u * 2 * 16 * 6);  // fallback cubes
    c.SetSchematic(SolidSchematic(20, 3, 20));                 // opening another file
    ASSERT_TRUE(c.WaitUntilIdle(std::chrono::seconds(60)));
    EXPECT_EQ(DrawnFaces(c.ChunkAt(1, 1)), 4u * 3 * 4 * 6);
    control.reset();  // quitting
    ScriptHost::SetBudgets(std::chrono::seconds(1), std::chrono::seconds(10));
    ASSERT_EQ(capture.lines.size(), 1u) << capture.All();
    EXPECT_NE(capture.lines[0].find("L::Render ran longer than 300 ms"), std::string::npos) << capture.All();
}

TEST_F(ViewportTest, AChunkIsCulledByWhatItsMeshHoldsNotByItsCell) {
    // Block (0, 0, 0) draws a face four chunks east of its cell, and nothing in its cell.
    WriteModule("far", "Far", "",
                {{"f.as",
                  "class F : IBlockRenderer {\n"
                  "  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {\n"
                  "    r.Translate(1024, 0, 0);\n"
                  "    r.Draw(Box(ITexture(), Point3i(256, 256, 256), Point3i(0, -240, 0)));\n  }\n}\n"
                  "void Init(RendererBase &r) { AddRenderer(1, F()); }\n"}});
    MakeHub();
    HeadlessViewportController& c = MakeControl(false);
    HeadlessGLContext& gl = SharedGL();
    gl.BindFramebuffer();
    ApplyInitialGLState();
    c.SetSchematic(SolidSchematic(1, 1, 1));
    Drain();
    // The schematic's one cell is centred on the origin; the box spans x 1016 to 1272 units and z
    // -248 to 8 there. Look at it from in front, where the cell itself is out of view.
    c.SetCamera({1144, 0, -400}, 0, 180);
    c.DrawFrame();
    const Rgba seen = PixelAt(gl.ReadPixels(), gl.Width(), gl.Width() / 2, gl.Height() / 2);
    EXPECT_FALSE(std::abs(seen.r - 0x85) < 3 && std::abs(seen.g - 0xcc) < 3 && std::abs(seen.b - 0xeb) < 3)
        << "the far box is culled: " << seen;
}

TEST_F(ViewportTest, TheWorkerBuildsEveryChunkAndReplacingTheSchematicKeepsOnlyTheNewGrid) {
    HeadlessViewportController& c = MakeControl(true);
    // Replace the schematic while the worker is busy with the previous one (making its coarse
    // levels, or building).
    c.SetSchematic(SolidSchematic(96, 8, 96));
    c.SetSchematic(SolidSchematic(40, 3, 20));
    ASSERT_TRUE(c.WaitUntilIdle(std::chrono::seconds(60)));
    ASSERT_EQ(c.ChunkCount(), 6);
    for (int z = 0; z < 2; ++z) {
        for (int x = 0; x < 3; ++x) {
            ASSERT_NE(c.ChunkAt(x, z), nullptr);
            const int w = x < 2 ? 16 : 8;
            const int l = z < 1 ? 16 : 4;
            EXPECT_EQ(DrawnFaces(c.ChunkAt(x, z)), size_t(w) * 3 * l * 6) << x << "," << z;
        }
    }
    EXPECT_GT(c.RepaintRequests(), 0u);
    // A wheel notch through the running worker, then a schematic cleared away.
    c.MouseWheel(-1);
    ASSERT_TRUE(c.WaitUntilIdle(std::chrono::seconds(60)));
    EXPECT_EQ(DrawnFaces(c.ChunkAt(0, 0)), 16u * 2 * 16 * 6);
    c.SetSchematic(nullptr);
    EXPECT_EQ(c.GetSchematic(), nullptr);
}

TEST_F(ViewportTest, DestroyingTheControllerDuringABuildEndsTheWorker) {
    HeadlessViewportController& c = MakeControl(true);
    c.SetSchematic(SolidSchematic(96, 16, 96));
    control.reset();  // joins the worker after at most one chunk
    SUCCEED();
}

TEST_F(ViewportTest, TheSceneShowsBuiltChunksOnTheSkyAndNothingWithoutASchematic) {
    HeadlessViewportController& c = MakeControl(false);
    HeadlessGLContext& gl = SharedGL();
    gl.BindFramebuffer();
    ApplyInitialGLState();
    const Rgba sky{0x85, 0xcc, 0xeb, 0xff};
    auto centre = [&] {
        c.DrawFrame();
        return PixelAt(gl.ReadPixels(), gl.Width(), gl.Width() / 2, gl.Height() / 2);
    };
    auto near = [](Rgba a, Rgba b) {
        return std::abs(a.r - b.r) < 3 && std::abs(a.g - b.g) < 3 && std::abs(a.b - b.b) < 3;
    };
    EXPECT_TRUE(near(centre(), sky)) << centre();

    c.SetSchematic(SolidSchematic(4, 4, 4));
    EXPECT_TRUE(near(centre(), sky)) << "nothing is built yet";
    Drain();
    // From the centre of the cube the camera sees the inside of its faces, which are culled; step
    // back along -z to see the front.
    c.SetCamera({0, 0, -100}, 0, 180);
    const Rgba block = centre();
    EXPECT_FALSE(near(block, sky)) << block;
    c.SetCamera({0, 0, -100}, 180, 180);
    EXPECT_TRUE(near(centre(), sky)) << "looking away";
}

}  // namespace

namespace {

// A box given by its lowest and highest corner, and whether the frustum test has to keep it.
struct ViewCase {
    const char* name;
    Point3f min, max;
    bool visible;
    friend void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.name; }
};

class BoxInViewTest : public testing::TestWithParam<ViewCase> {};

// A 90-degree perspective (aspect 1, near 1, far 100) looking down -z from the origin.
TEST_P(BoxInViewTest, OnlyBoxesWhollyOutsideOnePlaneAreSkipped) {
    const float n = 1, f = 100;
    // The matrix is stored by columns, as GL does it, and gives w = -z. A point is inside when its
    // x and y lie between z and -z, so at z = -10 the view reaches from -10 to 10.
    const float clip[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n),
                            0};
    EXPECT_EQ(BoxInView(clip, GetParam().min, GetParam().max), GetParam().visible);
}

// FarLeft ends at x = -20, where even the far side of the box at z = -10 sees only to -10.
// StraddlingTheRightEdge starts at x = 5, which is inside, so it is kept.
INSTANTIATE_TEST_SUITE_P(Frustum, BoxInViewTest,
                         testing::Values(ViewCase{"Ahead", {-1, -1, -10}, {1, 1, -5}, true},
                                         ViewCase{"Behind", {-1, -1, 5}, {1, 1, 10}, false},
                                         ViewCase{"AroundTheCamera", {-1, -1, -1}, {1, 1, 1}, true},
                                         ViewCase{"FarLeft", {-50, -1, -10}, {-20, 1, -5}, false},
                                         ViewCase{"StraddlingTheRightEdge", {5, -1, -10}, {20, 1, -5}, true},
                                         ViewCase{"Above", {-1, 30, -10}, {1, 40, -5}, false},
                                         ViewCase{"BeyondFar", {-1, -1, -300}, {1, 1, -200}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Every chunk's compiled batches: texture and vertices.
using ChunkPicture = std::vector<std::pair<ITexture*, std::vector<MeshVertex>>>;

std::vector<ChunkPicture> BuildWithWorkers(RendererBase& renderer, const char* workers,
                                           std::unique_ptr<Schematic> schematic) {
    ScopedEnv env("CUBISCOPE_WORKERS", workers);
    HeadlessViewportController control(&renderer, 64, 64, true);
    EXPECT_EQ(control.Workers(), std::atoi(workers));
    control.SetSchematic(std::move(schematic));
    EXPECT_TRUE(control.WaitUntilIdle(std::chrono::seconds(120)));
    std::vector<ChunkPicture> pictures;
    for (int z = 0; z < control.ChunksZ(); ++z) {
        for (int x = 0; x < control.ChunksX(); ++x) {
            ChunkPicture picture;
            if (auto* mesh = static_cast<GLChunkRenderData*>(control.ChunkAt(x, z))) {
                for (const auto& batch : mesh->DrawBatches()) {
                    picture.emplace_back(batch.texture, batch.vertices);
                }
            }
            pictures.push_back(std::move(picture));
        }
    }
    return pictures;
}

bool SameVertices(const std::vector<MeshVertex>& a, const std::vector<MeshVertex>& b) {
    // The sizes are compared first, so memcmp never reads past the shorter vector. The match is
    // byte for byte, with no tolerance.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(MeshVertex)) == 0;
}

// Stone (1) an opaque cube, glass (20) a see-through one, 4 a script that draws nothing.
const char* const kCutModule = R"(
class Nothing : IBlockRenderer {
  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {}
}
void Init(RendererBase &r) {
  ITexture t = r.GetTexture("cube.png");
  FullCube stone;
  for (int k = North; k <= Top; ++k) stone.SetFace(k, t, Point2i(0, 0));
  stone.Opaque = true;
  AddCube(1, 0, 0, stone);
  FullCube glass;
  for (int k = North; k <= Top; ++k) glass.SetFace(k, t, Point2i(0, 0));
  AddCube(20, 0, 0, glass);
  AddRenderer(4, Nothing());
}
)";

class CutTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        // The texture pack and the module are written before MakeHub, which loads them.
        WriteZip(DefaultPackFile(), {{"cube.png", SolidPng(16, 16, {255, 0, 0, 255})}});
        WriteModule("cubes", "Cubes", "", {{"cubes.as", kCutModule}});
        MakeHub();
    }

    // Compiled faces of chunk (0, 0) with QuadFacing `facing` in the plane across its axis at
    // `plane`.
    static size_t FacesAt(ViewportController& c, int facing, float plane) {
        size_t faces = 0;
        for (const auto& batch : static_cast<GLChunkRenderData*>(c.ChunkAt(0, 0))->DrawBatches()) {
            for (size_t i = 0; i + 3 < batch.vertices.size(); i += 4) {
                Point3f corners[4];
                for (size_t k = 0; k < 4; ++k) {
                    const MeshVertex& v = batch.vertices[i + k];
                    const float units = batch.positionUnits;
                    corners[k] = {v.x / units, v.y / units, v.z / units};
                }
                const float at = facing / 2 == 0   ? corners[0].X
                                 : facing / 2 == 1 ? corners[0].Y
                                                   : corners[0].Z;
                faces += QuadFacing(corners) == facing && at == plane ? 1 : 0;
            }
        }
        return faces;
    }
    // Facing up: -y in the mesh.
    static size_t UpFacesAt(ViewportController& c, float y) { return FacesAt(c, 2, y); }
};

TEST_F(CutTest, TheTopsOfTheBlocksRightUnderTheCutCloseItWithoutAScriptRun) {
    // 3 x 3 x 3: stone, glass in the middle of the top layer, the script block at (0, 1, 0).
    SchematicLayout layout;
    layout.width = 3, layout.height = 3, layout.length = 3;
    layout.blocks.assign(27, 1);
    layout.blocks[(2 * 3 + 1) * 3 + 1] = 20;
    layout.blocks[(1 * 3 + 0) * 3 + 0] = 4;
    layout.data.assign(27, 0);
    HeadlessViewportController c(renderer.get(), 64, 64, false);
    c.SetSchematic(LoadSchematicNBT(BuildSchematicNBT(layout)));
    while (c.BuildNext()) {
    }
    const uint64_t blocks = c.Stats().blocksRendered;
    // The top of layer L lies in the plane 16 (3 - L). Uncut: the top layer's nine, and the stone
    // under the glass shows its top through it.
    EXPECT_EQ(UpFacesAt(c, 16), 9u);
    EXPECT_EQ(UpFacesAt(c, 32), 1u);
    const struct {
        int top;
        float plane;
        size_t faces;
    } cuts[] = {
        {2, 32, 8},  // every block of layer 1 but the script block, the enclosed middle one too
        {1, 48, 9},  // layer 0: all stone
        {3, 32, 1},  // back to the whole: the cap is gone again
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.top);
        c.SetClipTop(cut.top);
        while (c.BuildNext()) {
        }
        EXPECT_EQ(UpFacesAt(c, cut.plane), cut.faces);
        EXPECT_EQ(UpFacesAt(c, cut.plane - 16), cut.top == 3 ? 9u : 0u) << "nothing above the cut";
    }
    EXPECT_EQ(c.Stats().blocksRendered, blocks) << "no block renderer runs for a cut";

    // Cut along x after the cells x = 1: their faces towards +x (the plane x = 32) close it, the
    // glass's too, stone and glass covered by the stone beyond.
    c.SetLayers({LayerMode::Below, 0, 0, 1});
    while (c.BuildNext()) {
    }
    const size_t east = FacesAt(c, 1, 32);  // facing +x
    EXPECT_EQ(east, 9u);
    EXPECT_EQ(c.Stats().blocksRendered, blocks);
}

class Workers : public ResourceTest {};

// Guards against results that depend on which worker finishes first: textures, the order of
// batches and the vertices must agree between one worker and four.
TEST_F(Workers, TheMeshesAreTheSameWhateverTheNumberOfWorkers) {
    // The bundled modules and images.
    const std::filesystem::path data = CUBISCOPE_SOURCE_DIR "/data";
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
        std::filesystem::copy(entry.path(), std::filesystem::current_path() / entry.path().filename(),
                              std::filesystem::copy_options::recursive);
    }
    ResourceHub& hub = MakeHub();
    // Every classic id with random data values, a quarter of the cells air, over 3 x 3 chunks.
    auto mixed = [] {
        SchematicLayout layout;
        layout.width = 40, layout.height = 12, layout.length = 40;
        // The seed is fixed, so both calls of mixed produce the same schematic. Two are needed
        // because each build takes ownership of its own.
        std::mt19937 random(7);
        for (int i = 0; i < 40 * 12 * 40; ++i) {
            layout.blocks.push_back(random() % 4 == 0 ? 0 : uint8_t(random() % 256));
            layout.data.push_back(uint8_t(random() % 16));
        }
        return LoadSchematicNBT(BuildSchematicNBT(layout));
    };
    const auto one = BuildWithWorkers(*renderer, "1", mixed());
    const auto four = BuildWithWorkers(*renderer, "4", mixed());
    ASSERT_EQ(one.size(), 9u);
    ASSERT_EQ(four.size(), one.size());
    size_t vertices = 0;
    for (size_t i = 0; i < one.size(); ++i) {
        ASSERT_EQ(four[i].size(), one[i].size()) << "chunk " << i;
        for (size_t b = 0; b < one[i].size(); ++b) {
            // Both runs share the renderer, so the same image has to give the same texture
            // pointer, in the same batch position.
            EXPECT_EQ(four[i][b].first, one[i][b].first) << "chunk " << i << " batch " << b;
            EXPECT_TRUE(SameVertices(four[i][b].second, one[i][b].second)) << "chunk " << i << " batch " << b;
            vertices += one[i][b].second.size();
        }
    }
    // Two empty results would also compare equal, so there must be more than 19200 vertices, one
    // for each cell.
    EXPECT_GT(vertices, 40u * 12 * 40);
    EXPECT_GE(hub.ScriptSetCount(), 1u);
}

}  // namespace

namespace {

TEST(FirstCellAlong, WalksTheCellsInOrderFromWhereTheRayEntersTheBox) {
    // A 4 x 4 x 4 box; filled cells as listed.
    const std::set<std::tuple<int, int, int>> filled = {{3, 1, 1}, {1, 2, 1}, {0, 0, 0}};
    auto isFilled = [&](const Point3i& c) { return filled.count({c.X, c.Y, c.Z}) > 0; };
    // A cell covers the space from its index to the index plus one, so a ray at y = z = 1.5 passes
    // through cells with y = z = 1. The diagonal enters at (4, 4, 4) and meets (3, 3, 3), (2, 2,
    // 2) and (1, 1, 1) before the filled corner.
    const struct {
        const char* name;
        double origin[3], direction[3];
        std::optional<Point3i> cell;
    } cases[] = {
        {"along +x from outside", {-5, 1.5, 1.5}, {1, 0, 0}, Point3i{3, 1, 1}},
        {"along -x from outside", {9, 1.5, 1.5}, {-1, 0, 0}, Point3i{3, 1, 1}},
        {"down onto a cell", {1.5, 9, 1.5}, {0, -1, 0}, Point3i{1, 2, 1}},
        {"a diagonal to the corner cell", {6, 6, 6}, {-1, -1, -1}, Point3i{0, 0, 0}},
        {"starting in a filled cell", {1.5, 2.5, 1.5}, {0, 1, 0}, Point3i{1, 2, 1}},
        {"away from the box", {-5, 1.5, 1.5}, {-1, 0, 0}, std::nullopt},
        {"past the box", {-5, 9, 1.5}, {1, 0, 0}, std::nullopt},
        {"through empty cells only", {1.5, 0.5, -3}, {0, 0, 1}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirstCellAlong(c.origin, c.direction, {0, 0, 0}, {4, 4, 4}, isFilled), c.cell) << c.name;
    }
    // Cells outside the box given are never found, though filled.
    const double origin[3] = {-5, 1.5, 1.5}, along[3] = {1, 0, 0};
    // The upper corner is exclusive: with 3 as the limit along x, the filled cell (3, 1, 1) is
    // just outside.
    EXPECT_EQ(FirstCellAlong(origin, along, {0, 0, 0}, {3, 4, 4}, isFilled), std::nullopt);
}

TEST_F(ViewportTest, ThePointerPicksTheBlockDrawnUnderItAmongTheLayersShown) {
    // A 5 x 3 x 9 box of stone with a block of another kind on a top corner.
    SchematicLayout layout;
    layout.width = 5, layout.height = 3, layout.length = 9;
    layout.blocks.assign(5 * 3 * 9, 1);
    layout.blocks[(2 * 9 + 8) * 5 + 4] = 41;  // (4, 2, 8)
    layout.data.assign(layout.blocks.size(), 0);
    HeadlessViewportController& c = MakeControl(false);
    c.SetSchematic(LoadSchematicNBT(BuildSchematicNBT(layout)));
    const Point2i middle{32, 32};  // of the 64 x 64 view
    for (const auto& [yaw, pitch] :
         std::vector<std::pair<float, float>>{{30, 35}, {200, 60}, {-70, 10}, {0, 89}}) {
        SCOPED_TRACE(std::to_string(yaw) + ", " + std::to_string(pitch));
        c.Frame(yaw, pitch, 6 * 16, Point3i{4, 2, 8});
        EXPECT_EQ(c.PickCell(middle), (Point3i{4, 2, 8}));
    }
    // Over the sky: nothing. With the top layer hidden the ray goes on to the layer below.
    c.Frame(30, 35, 0);
    EXPECT_EQ(c.PickCell({0, 0}), std::nullopt);
    c.Frame(0, 89, 6 * 16, Point3i{4, 2, 8});
    c.SetClipTop(2);
    EXPECT_EQ(c.PickCell(middle), (Point3i{4, 1, 8}));
}

}  // namespace

namespace {

// Each mode along y and x, and where a wheel notch down then two up move its limit, on a
// 20 x 4 x 5 box; the clip box as (min, max).
TEST_F(ViewportTest, LayerModesSetTheClipBoxAndTheWheelMovesTheirLimitWithoutAScriptRun) {
    HeadlessViewportController& c = MakeControl(false);
    c.SetSchematic(SolidSchematic(20, 4, 5));
    Drain();
    const uint64_t blocks = c.Stats().blocksRendered;
    struct Case {
        const char* name;
        Layers layers;
        Point3i min, max;          // after SetLayers
        Point3i minDown, maxDown;  // after a notch down
        Point3i minUp, maxUp;      // after two notches up (clamped at the end)
    } const cases[] = {
        {"single y",
         {LayerMode::Single, 1, 0, 2},
         {0, 2, 0},
         {20, 3, 5},
         {0, 1, 0},
         {20, 2, 5},
         {0, 3, 0},
         {20, 4, 5}},
        {"below y",
         {LayerMode::Below, 1, 0, 1},
         {0, 0, 0},
         {20, 2, 5},
         {0, 0, 0},
         {20, 1, 5},
         {0, 0, 0},
         {20, 3, 5}},
        {"above y",
         {LayerMode::Above, 1, 1, 0},
         {0, 1, 0},
         {20, 4, 5},
         {0, 0, 0},
         {20, 4, 5},
         {0, 2, 0},
         {20, 4, 5}},
        {"range y",
         {LayerMode::Range, 1, 1, 2},
         {0, 1, 0},
         {20, 3, 5},
         {0, 1, 0},
         {20, 2, 5},
         {0, 1, 0},
         {20, 4, 5}},
        {"single x",
         {LayerMode::Single, 0, 0, 19},
         {19, 0, 0},
         {20, 4, 5},
         {18, 0, 0},
         {19, 4, 5},
         {19, 0, 0},
         {20, 4, 5}},
        {"all x",
         {LayerMode::All, 0, 0, 0},
         {0, 0, 0},
         {20, 4, 5},
         {0, 0, 0},
         {19, 4, 5},
         {0, 0, 0},
         {20, 4, 5}},
        {"below z, clamped",
         {LayerMode::Below, 2, 0, 99},
         {0, 0, 0},
         {20, 4, 5},
         {0, 0, 0},
         {20, 4, 4},
         {0, 0, 0},
         {20, 4, 5}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.SetLayers(k.layers);
        Drain();
        EXPECT_EQ(c.ClipMin(), k.min);
        EXPECT_EQ(c.ClipMax(), k.max);
        c.MouseWheel(-120);
        Drain();
        EXPECT_EQ(c.ClipMin(), k.minDown);
        EXPECT_EQ(c.ClipMax(), k.maxDown);
        c.MouseWheel(120);
        c.MouseWheel(120);
        Drain();
        EXPECT_EQ(c.ClipMin(), k.minUp);
        EXPECT_EQ(c.ClipMax(), k.maxUp);
    }
    c.SetLayers({LayerMode::All, 1, 0, 0});
    Drain();
    EXPECT_EQ(c.ClipMax(), (Point3i{20, 4, 5}));
    EXPECT_EQ(c.Stats().blocksRendered, blocks) << "no block renderer runs for a layer change";
}

}  // namespace

namespace {

// Each batch's vertices, byte for byte.
template <class Batches>
std::vector<std::string> VerticesOf(const Batches& batches) {
    std::vector<std::string> all;
    for (const CompiledBatch& batch : batches) {
        all.emplace_back(reinterpret_cast<const char*>(batch.vertices.data()),
                         batch.vertices.size() * sizeof(MeshVertex));
    }
    return all;
}

// A chunk that no script drew keeps no faces past its first compile, in memory or in the cache:
// its first recompile records them again, and from then on they are kept as any other chunk's
// (its cubes' faces in memory, where they take a few bytes each). Every compile draws what a
// chunk built anew for that clip box draws.
TEST_F(ResourceTest, AChunkNoScriptDrewIsRecordedAgainForItsFirstRecompileAndKeptFromThen) {
    // Records go to the cache at their first compile here, whatever fits in memory.
    struct Written {
        Written() { ChunkMesh::SetKeptRecordsBudget(0); }
        ~Written() { ChunkMesh::SetKeptRecordsBudget(ChunkMesh::kKeptRecordsBudget); }
    } written;
    WriteZip(DefaultPackFile(), {{"cube.png", SolidPng(16, 16, {255, 0, 0, 255})}});
    WriteModule("cubes", "Cubes", "", {{"cubes.as", kCutModule}});
    MakeHub();
    // 32 x 4 x 16 of stone: chunk (0, 0) all of it, chunk (1, 0) with a script block on top (one
    // that draws nothing, but runs).
    SchematicLayout layout;
    layout.width = 32, layout.height = 4, layout.length = 16;
    layout.blocks.assign(32 * 4 * 16, 1);
    layout.blocks[(3 * 16 + 8) * 32 + 24] = 4;
    layout.data.assign(layout.blocks.size(), 0);
    HeadlessViewportController c(renderer.get(), 64, 64, false);
    for (int x : {0, 1}) {
        std::filesystem::remove(ChunkCache::FileName(x, 0));
    }
    c.SetSchematic(LoadSchematicNBT(BuildSchematicNBT(layout)));
    while (c.BuildNext()) {
    }
    EXPECT_FALSE(std::filesystem::exists(ChunkCache::FileName(0, 0)));
    EXPECT_TRUE(std::filesystem::exists(ChunkCache::FileName(1, 0))) << "a script drew it";
    const auto drawn = [&](int x) {
        return VerticesOf(static_cast<GLChunkRenderData*>(c.ChunkAt(x, 0))->DrawBatches());
    };
    const auto anew = [&](int x) {
        return VerticesOf(c.BuildService().BuildApart(x, 0, c.ClipMin(), c.ClipMax()));
    };
    const uint64_t blocks = c.Stats().blocksRendered;
    for (const int wheel : {-120, -120, 120, 120}) {
        c.MouseWheel(wheel);
        while (c.BuildNext()) {
        }
        SCOPED_TRACE(c.ClipMax().Y);
        EXPECT_EQ(c.Stats().chunksRecordedAgain, 1u) << "chunk 0, at its first recompile alone";
        for (int x : {0, 1}) {
            const auto now = drawn(x);
            ASSERT_FALSE(now.empty());
            EXPECT_EQ(now, anew(x)) << "chunk " << x;
        }
    }
    EXPECT_EQ(c.ClipMax().Y, 4);
    EXPECT_EQ(c.Stats().blocksRendered, blocks) << "a chunk recorded again is not counted again";
}

}  // namespace

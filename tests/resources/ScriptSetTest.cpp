#include <gtest/gtest.h>

#include <angelscript.h>

#include <shared_mutex>
#include <thread>

#include "render/BuildRenderer.h"

#include "ResourceFixture.h"

namespace {

// A renderer that counts the blocks it drew in a member and shows the count as the red of its
// face; one that always throws. The description's module also has a line the compiler warns about.
const char* const kCounting = R"(
class Counter : IBlockRenderer {
  int drawn = 0;
  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
    drawn++;
    r.Draw(Face(Point3f(0, 0, 0), Point3f(1, 0, 0), Point3f(1, 1, 0), Point3f(0, 1, 0), Colorb(uint8(drawn), 0, 0, 255), ITexture(), Point2i(0, 0), 1, 1));
  }
}
class Thrower : IBlockRenderer {
  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
    int[] a;
    a[3] = 1;
  }
}
void Init(RendererBase &r) {
  int8 narrow = 1000;
  AddRenderer(1, Counter());
  AddRenderer(2, Thrower());
}
)";

class ScriptSetTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        WriteModule("count", "Count", "", {{"count.as", kCounting}});
    }
};

// The red of the one face `block` draws through a build renderer of this thread's own.
int Draw(ResourceHub& hub, RendererBase& owner, Schematic& schematic, int id) {
    BuildRenderer builder(owner);
    GLChunkRenderData mesh(&owner, 0, 0);
    builder.SetTarget(&mesh, {}, {});
    hub.ExecuteRenderer(schematic, builder, Block{id, 0}, {0, 0, 0});
    int red = -1;
    for (const auto& batch : mesh.Batches()) {
        for (const FaceRecord& face : batch->faces) {
            red = face.color.R;
        }
    }
    builder.SetTarget(nullptr, {0, 0, 0}, {1, 1, 1});
    return red;
}

TEST_F(ScriptSetTest, ThreadsThatBuildAtOnceRunScriptObjectsOfTheirOwnLoadedWithoutAWord) {
    DebugCapture capture;
    ResourceHub& hub = MakeHub();
    const size_t loadLines = capture.lines.size();
    ASSERT_GE(loadLines, 1u) << "the warning of the first load";
    auto schematic = TinySchematic();
    int first = 0, second = 0, otherThread = 0;
    {
        BuildHold hold = hub.HoldBuilds();
        first = Draw(hub, *renderer, *schematic, 1);
        second = Draw(hub, *renderer, *schematic, 1);
        // Another thread builds while this one holds: a second set, whose counter starts afresh.
        std::thread other([&] {
            {
                BuildHold its = hub.HoldBuilds();
                otherThread = Draw(hub, *renderer, *schematic, 1);
                EXPECT_EQ(Draw(hub, *renderer, *schematic, 2), -1);  // throws: reported once for all sets
            }
            asThreadCleanup();  // the engine's data for this thread, as a worker does at its end
        });
        other.join();
        EXPECT_EQ(Draw(hub, *renderer, *schematic, 2), -1);
    }
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(otherThread, 1);
    EXPECT_EQ(hub.ScriptSetCount(), 2u);
    // Sets are reused: two more builds one after the other make none.
    for (int i = 0; i < 2; ++i) {
        std::thread([&] { BuildHold its = hub.HoldBuilds(); }).join();
    }
    EXPECT_EQ(hub.ScriptSetCount(), 2u);
    // The second set's load said nothing; the thrower was reported once.
    ASSERT_EQ(capture.lines.size(), loadLines + 1) << capture.All();
    EXPECT_NE(capture.lines.back().find("Thrower::Render"), std::string::npos) << capture.All();
}

// A build whose script set cannot be made (no memory) fails alone: the gate is let go, and a later
// build makes its set. A build that runs no script takes no set.
TEST_F(ScriptSetTest, ABuildWhoseSetCannotBeMadeLetsTheGateGoAndOneThatRunsNoScriptTakesNone) {
    ResourceHub& hub = MakeHub();
    auto schematic = TinySchematic();
    hub.SetScriptSetHook([] { throw std::bad_alloc(); });
    {
        BuildHold hold = hub.HoldBuilds();
        EXPECT_EQ(Draw(hub, *renderer, *schematic, 1), 1);  // the first set, made with the hub
        std::thread other([&] {
            {
                BuildHold its = hub.HoldBuilds();
                EXPECT_THROW(Draw(hub, *renderer, *schematic, 1), std::bad_alloc);
            }
            asThreadCleanup();
        });
        other.join();
        EXPECT_TRUE(hub.BuildsHeld());
    }
    EXPECT_FALSE(hub.BuildsHeld()) << "the failed build let the gate go";
    EXPECT_EQ(hub.ScriptSetCount(), 1u);
    hub.SetScriptSetHook(nullptr);
    {
        BuildHold hold = hub.HoldBuilds();
        EXPECT_EQ(Draw(hub, *renderer, *schematic, 1), 2);
        std::thread([&] {
            {
                BuildHold its = hub.HoldBuilds();
                EXPECT_NE(Draw(hub, *renderer, *schematic, 3), -1);  // a placeholder: no script ran
            }
            asThreadCleanup();
        }).join();
        EXPECT_EQ(hub.ScriptSetCount(), 1u);
        std::thread([&] {
            {
                BuildHold its = hub.HoldBuilds();
                EXPECT_EQ(Draw(hub, *renderer, *schematic, 1), 1);  // a set of its own
            }
            asThreadCleanup();
        }).join();
    }
    EXPECT_EQ(hub.ScriptSetCount(), 2u);
    EXPECT_FALSE(hub.BuildsHeld());
}

TEST(BuildGate, AWaitingWriterLetsNoNewBuilderIn) {
    BuildGate gate;
    gate.lock_shared();
    EXPECT_TRUE(gate.try_lock_shared());  // builders share it
    gate.unlock_shared();
    std::atomic<bool> wrote{false};
    std::thread writer([&] {
        std::unique_lock<BuildGate> alone(gate);
        wrote = true;
    });
    while (!gate.WriterWaiting()) {
        std::this_thread::yield();
    }
    // A builder holds it and a writer waits: no new builder gets in, and the writer has not written.
    EXPECT_FALSE(gate.try_lock_shared());
    EXPECT_FALSE(wrote.load());
    gate.unlock_shared();
    writer.join();
    EXPECT_TRUE(wrote.load());
    EXPECT_TRUE(gate.try_lock_shared());
    gate.unlock_shared();
}

}  // namespace

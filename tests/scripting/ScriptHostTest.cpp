/*
 * Runs a real AngelScript engine through ScriptHost and checks registration, message format, time
 * budgets, garbage collection and how values cross between native code and scripts. Most tests
 * build a host of their own, turn a short source into a module with Compile and run one function
 * of it, through Call or on a context they acquire, prepare, execute and release in that order.
 * Values come back through Returned, which has to read them while the context is still held. The
 * budgets, slowHost and Colorb_White outlive a single host, so a test that changes the budgets or
 * the colour sets them again at its end.
 */
#include <gtest/gtest.h>

#include <angelscript.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include "FakeTexture.h"
#include "ResourceTestSupport.h"
#include "geometry/Box.h"
#include "geometry/Face.h"
#include "scripting/ScriptHost.h"
#include "scripting/ScriptWatchdog.h"
#include "world/Block.h"

using namespace AngelScript;

namespace {

TEST(ScriptHost, RegistersTheWholeApi) {
    ScriptHost host(nullptr);
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(host.RegistrationErrors().empty()) << host.RegistrationErrors().front();
    asIScriptEngine* engine = host.Engine();
    for (const char* type :
         {"ITexture", "Point2i", "Point3i", "Point3f", "Colorb", "Block", "Box", "Face", "ModuleInfo",
          "NBTTagBase", "Schematic", "RendererBase", "IBlockRenderer", "string"}) {
        EXPECT_NE(engine->GetTypeInfoByName(type), nullptr) << type;
    }
    EXPECT_NE(engine->GetGlobalFunctionByDecl("void AddRenderer(const int &in, IBlockRenderer @)"), nullptr);
    // With this property on, the engine refuses script globals at compile time.
    // GlobalVariablesDoNotCompile shows the effect on a real source.
    EXPECT_EQ(engine->GetEngineProperty(asEP_DISALLOW_GLOBAL_VARS), 1u);
}

TEST(ScriptHost, MessageLinesNameTheirType) {
    // The words are four characters wide, so "ERR " keeps its trailing blank and the finished line
    // reads "ERR  : text" with two blanks. The value 3 is outside the engine's three message types
    // and has to come out as an error.
    const struct {
        asEMsgType type;
        const char* word;
    } cases[] = {{asMSGTYPE_WARNING, "WARN"},
                 {asMSGTYPE_INFORMATION, "INFO"},
                 {asMSGTYPE_ERROR, "ERR "},
                 {static_cast<asEMsgType>(3), "ERR "}};
    for (const auto& c : cases) {
        // The fields are section, row, column, type and text, so 3 is the row and 14 the column in
        // the expected "(3, 14)".
        asSMessageInfo message{"renderers/a/b.as", 3, 14, c.type, "text"};
        EXPECT_EQ(ScriptHost::FormatMessage(message),
                  std::string("renderers/a/b.as (3, 14) : ") + c.word + " : text\n");
    }
}

// Compiles one section into a module of the host's engine; the messages go to `capture`.
asIScriptModule* Compile(ScriptHost& host, const std::string& code, const char* section = "test.as") {
    // The module name is fixed, and asGM_ALWAYS_CREATE discards a module already using it. A
    // second Compile on the same host therefore ends the life of the first module and its
    // functions.
    asIScriptModule* module = host.Engine()->GetModule("test", asGM_ALWAYS_CREATE);
    module->AddScriptSection(section, code.data(), code.size());
    // Build returns a negative code on failure, which becomes null here, so callers test the
    // result before looking up functions.
    return module->Build() >= 0 ? module : nullptr;
}

// Native work a script waits for: 150 ms, on the script's clock or with the clock paused.
ScriptHost* slowHost = nullptr;
// A plain cdecl function receives nothing but its script arguments, so it finds its host through
// slowHost, which must be set before a script calls it.
void SlowNative(bool paused) {
    // The optional lets the pause outlive the if block: when it is filled, it ends as the function
    // returns, after the sleep.
    std::optional<ScriptWatchdog::Pause> pause;
    if (paused) {
        pause.emplace(slowHost->Watchdog());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the work itself, not a wait
}

// Four native calls of 150 ms take 600 ms, twice the 300 ms budget. Paused finishes because that
// time is not counted, Counted is aborted because it is, and Forever shows that pure script code
// is stopped without any native call.
TEST(ScriptWatchdog, StopsCallsPastTheirBudgetButNotForPausedNativeWork) {
    ScriptHost host(nullptr);
    slowHost = &host;
    // Registration has to precede Compile, since the script compiler resolves SlowNative by its
    // declaration while building.
    ASSERT_GE(
        host.Engine()->RegisterGlobalFunction("void SlowNative(bool)", asFUNCTION(SlowNative), asCALL_CDECL),
        0);
    asIScriptModule* module = Compile(host,
                                      "void Paused() { for (int i = 0; i < 4; i++) SlowNative(true); }\n"
                                      "void Counted() { for (int i = 0; i < 4; i++) SlowNative(false); }\n"
                                      "void Forever() { int n = 0; while (true) { n++; } }\n");
    ASSERT_NE(module, nullptr);
    // ExecuteLoadStep is held to the second budget. Counted needs 600 ms, which would still fit
    // into the first one of a second.
    ScriptHost::SetBudgets(std::chrono::seconds(1), std::chrono::milliseconds(300));
    const struct {
        const char* function;
        int result;
    } cases[] = {
        {"Paused", asEXECUTION_FINISHED}, {"Counted", asEXECUTION_ABORTED}, {"Forever", asEXECUTION_ABORTED}};
    for (const auto& c : cases) {
        asIScriptContext* context = host.AcquireContext();
        ASSERT_GE(context->Prepare(module->GetFunctionByName(c.function)), 0);
        EXPECT_EQ(host.ExecuteLoadStep(context), c.result) << c.function;
        host.ReleaseContext(context);
    }
    // The budgets are static and would carry over into later tests of the same process.
    ScriptHost::SetBudgets(std::chrono::seconds(1), std::chrono::seconds(10));
}

// Cycle leaves one Node that holds a handle to itself. Its reference count cannot fall to zero, so
// only the garbage collector can free it, and 5000 calls leave 5000 such objects behind.
TEST(ScriptHost, GarbageIsCollectedBetweenChunksNotAfterEveryCall) {
    ScriptHost host(nullptr);
    asIScriptModule* module =
        Compile(host, "class Node { Node@ next; }\nvoid Cycle() { Node a; @a.next = a; }\n");
    ASSERT_NE(module, nullptr);
    asIScriptFunction* cycle = module->GetFunctionByName("Cycle");
    // The first value GetGCStatistics fills in is the number of objects the collector tracks at
    // the moment.
    auto tracked = [&] {
        asUINT size = 0;
        host.Engine()->GetGCStatistics(&size);
        return size;
    };
    // The engine may track objects of its own, so the later checks are relative to this count.
    const asUINT before = tracked();
    asIScriptContext* context = host.AcquireContext();
    for (int i = 0; i < 5000; ++i) {
        ASSERT_GE(context->Prepare(cycle), 0);
        ASSERT_EQ(context->Execute(), asEXECUTION_FINISHED);
    }
    host.ReleaseContext(context);
    EXPECT_GE(tracked(), before + 5000) << "no collection between calls";
    host.CollectGarbage();  // as after a chunk
    // The margin of 100 asks for nearly all of the 5000 nodes to be gone without requiring the
    // exact starting count.
    EXPECT_LT(tracked(), before + 100);
    host.CollectGarbage();  // below the threshold now: nothing to do
    EXPECT_LT(tracked(), before + 100);
}

TEST(ScriptHost, GlobalVariablesDoNotCompile) {
    ScriptHost host(nullptr);
    // The capture has to exist before Compile, because the messages are sent out while the module
    // is being built.
    DebugCapture capture;
    EXPECT_EQ(Compile(host, "int x = 0;\nint counter = 1;\n", "renderers/m/g.as"), nullptr);
    ASSERT_FALSE(capture.lines.empty());
    // rfind with position 0 can match only at the start of the line, so this is a prefix test. The
    // text after the prefix is the engine's own wording and is left open.
    EXPECT_EQ(capture.lines[0].rfind("renderers/m/g.as (1, 1) : ERR  : ", 0), 0u) << capture.lines[0];
}

// Calls `declaration` in `module` with arguments set by `setup`, then hands the context to
// `check` while its return value is still there.
void Call(ScriptHost& host, asIScriptModule* module, const char* declaration,
          const std::function<void(asIScriptContext*)>& setup,
          const std::function<void(asIScriptContext*)>& check) {
    // The lookup goes by the full declaration, so the parameter types and their &in or &out must
    // agree with the script. A fatal assertion leaves only this helper, and the calling test goes
    // on.
    asIScriptFunction* function = module->GetFunctionByDecl(declaration);
    ASSERT_NE(function, nullptr) << declaration;
    asIScriptContext* context = host.AcquireContext();
    ASSERT_GE(context->Prepare(function), 0);
    // Arguments can be set only after Prepare, which selects the function and lays out the stack
    // they are written to.
    setup(context);
    ASSERT_EQ(context->Execute(), asEXECUTION_FINISHED) << declaration;
    // The return object belongs to the context, so the check has to run before the context is
    // released.
    check(context);
    host.ReleaseContext(context);
}

// Copied out: the engine's stack is only 4-byte aligned.
template <typename T>
T Returned(asIScriptContext* context) {
    // The bytes are copied over a default-constructed value without running a copy constructor, so
    // T must be default-constructible and survive a bytewise copy.
    T value;
    std::memcpy(static_cast<void*>(&value), context->GetReturnObject(), sizeof(T));
    return value;
}

TEST(ScriptHost, EveryValueTypePassesInAndOutIntact) {
    ScriptHost host(nullptr);
    // The functions change or reorder their input, so a value returned untouched or with swapped
    // fields does not pass. Between them they cover passing by value, by &in and by &out.
    asIScriptModule* module = Compile(host, R"(
        Point2i P2(Point2i a, const Point2i &in b) { return Point2i(a.X + b.X, a.Y - b.Y); }
        Point3i P3(Point3i a) { return Point3i(a.Z, a.Y, a.X); }
        Point3f P3f(const Point3f &in a) { return Point3f(a.X * 2, a.Y, -a.Z); }
        Colorb C(Colorb c) { return Colorb(c.A, c.B, c.G, c.R); }
        Block B(const Block &in b) { Block c(b.ID + 1, b.Data); return c; }
        bool E(Block b) { return b.IsEmpty(); }
        ITexture T(ITexture t) { ITexture copy(t); return copy; }
        ITexture T0() { ITexture t; return t; }
        Box X(Box b) { b.SetInset(2, 5); b.Position = Point3i(1, 2, 3); return b; }
        Face F(Face f) { f.FlipX(); return f; }
        void Out(Point3i &out p, Colorb &out c, Block &out b) { p = Point3i(7, 8, 9); c = Colorb(1, 2, 3, 4); b = Block(5, 6); }
    )");
    ASSERT_NE(module, nullptr);
    Point2i a{3, 4}, b{10, 20};
    // SetArgObject hands over a value and SetArgAddress the address for a reference, so b must
    // stay alive during the call. The result is 3 + 10 = 13 and 4 - 20 = -16.
    Call(
        host, module, "Point2i P2(Point2i, const Point2i &in)",
        [&](auto* c) { c->SetArgObject(0, &a), c->SetArgAddress(1, &b); },
        [](auto* c) {
            EXPECT_EQ(Returned<Point2i>(c), (Point2i{13, -16}));
        });
    Point3i p3{1, 2, 3};
    Call(
        host, module, "Point3i P3(Point3i)", [&](auto* c) { c->SetArgObject(0, &p3); },
        [](auto* c) {
            EXPECT_EQ(Returned<Point3i>(c), (Point3i{3, 2, 1}));
        });
    // All of these are exact in binary floating point, so the results 3, -2 and -0.25 can be
    // compared with ==.
    Point3f p3f{1.5f, -2, 0.25f};
    Call(
        host, module, "Point3f P3f(const Point3f &in)", [&](auto* c) { c->SetArgAddress(0, &p3f); },
        [](auto* c) {
            EXPECT_EQ(Returned<Point3f>(c), (Point3f{3, -2, -0.25f}));
        });
    Colorb colour{10, 20, 30, 40};
    Call(
        host, module, "Colorb C(Colorb)", [&](auto* c) { c->SetArgObject(0, &colour); },
        [](auto* c) {
            EXPECT_EQ(Returned<Colorb>(c), (Colorb{40, 30, 20, 10}));
        });
    // The data value 200 does not fit a signed byte, so a sign error on the way would show up.
    Block block{41, 200};
    Call(
        host, module, "Block B(const Block &in)", [&](auto* c) { c->SetArgAddress(0, &block); },
        [](auto* c) {
            EXPECT_EQ(Returned<Block>(c).ID, 42);
            EXPECT_EQ(Returned<Block>(c).Data, 200);
        });
    // The id alone decides emptiness: id 0 with data 5 still counts as empty.
    Block empty{0, 5};
    Call(
        host, module, "bool E(Block)", [&](auto* c) { c->SetArgObject(0, &empty); },
        [](auto* c) { EXPECT_TRUE(c->GetReturnByte()); });
    FakeTexture texture(16, 16);
    // A script's ITexture value is the native pointer itself, so the argument object is the
    // address of a pointer, and the returned object is read back as an ITexture*.
    ITexture* handle = &texture;
    Call(
        host, module, "ITexture T(ITexture)", [&](auto* c) { c->SetArgObject(0, &handle); },
        [&](auto* c) { EXPECT_EQ(Returned<ITexture*>(c), &texture); });
    Call(
        host, module, "ITexture T0()", [](auto*) {},
        [](auto* c) { EXPECT_EQ(Returned<ITexture*>(c), nullptr); });
    // The script changes only one inset and the position. Bounds, texture, texture coordinates and
    // colours must return as they were set here.
    Box box(&texture, {4, 5, 6});
    box.SetAll({7, 8}, {1, 2, 3, 4});
    Call(
        host, module, "Box X(Box)", [&](auto* c) { c->SetArgObject(0, &box); },
        [&](auto* c) {
            const Box out = Returned<Box>(c);
            EXPECT_EQ(static_cast<ITexture*>(out.Texture), &texture);
            EXPECT_EQ(out.Bounds, (Point3i{4, 5, 6}));
            EXPECT_EQ(out.Position, (Point3i{1, 2, 3}));
            EXPECT_EQ(out.Insets[2], 5);
            EXPECT_EQ(out.TexCoords[5], (Point2i{7, 8}));
            EXPECT_EQ(out.Colors[0], (Colorb{1, 2, 3, 4}));
        });
    // The region is 8 x 16 on a 16 x 16 texture, so u runs to 8 / 16 = 0.5 and v to 16 / 16 = 1.
    // FlipX swaps u between the corners, which gives corner 0 the 0.5 and corner 1 the 0.
    Face face({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {9, 9, 9, 9}, &texture, {0, 0}, 8, 16);
    Call(
        host, module, "Face F(Face)", [&](auto* c) { c->SetArgObject(0, &face); },
        [&](auto* c) {
            const Face out = Returned<Face>(c);
            EXPECT_EQ(out.Corners[3], (Point3f{10, 11, 12}));
            EXPECT_EQ(out.TexCoords[0][0], 0.5f);  // flipped
            EXPECT_EQ(out.TexCoords[1][0], 0.0f);
            EXPECT_EQ(out.TexCoords[2][1], 1.0f);
            EXPECT_EQ(static_cast<ITexture*>(out.Texture), &texture);
        });
    Point3i outPoint;
    Colorb outColour;
    Block outBlock;
    Call(
        host, module, "void Out(Point3i &out, Colorb &out, Block &out)",
        [&](auto* c) {
            // The script's &out parameters write through these addresses, so the three locals hold
            // the results once Execute has returned.
            c->SetArgAddress(0, &outPoint), c->SetArgAddress(1, &outColour), c->SetArgAddress(2, &outBlock);
        },
        [&](auto*) {
            EXPECT_EQ(outPoint, (Point3i{7, 8, 9}));
            EXPECT_EQ(outColour, (Colorb{1, 2, 3, 4}));
            EXPECT_EQ(outBlock.ID, 5);
            EXPECT_EQ(outBlock.Data, 6);
        });
}

TEST(ScriptHost, BoxMethodsAndTheSharedWhiteFromScripts) {
    ScriptHost host(nullptr);
    // White is changed before the box is made, so any colour taken by default afterwards is the
    // new one. SetRange gives a colour explicitly, and the North face has to show that one.
    asIScriptModule* module = Compile(host, R"(
        Box Make() {
            Colorb_White = Colorb(9, 8, 7, 6);
            Box b;
            b.Unwrap(Point2i(16, 16)).SetTop(Point2i(1, 2)).SetSidesInset(1).SetRange(0, 1, Point2i(3, 3), Colorb(1, 1, 1, 1));
            return b;
        }
    )");
    ASSERT_NE(module, nullptr);
    Call(
        host, module, "Box Make()", [](auto*) {},
        [](auto* c) {
            const Box b = Returned<Box>(c);
            EXPECT_EQ(b.TexCoords[Box::South], (Point2i{16, 16}));
            EXPECT_EQ(b.TexCoords[Box::Top], (Point2i{1, 2}));
            EXPECT_EQ(b.Colors[Box::Top], (Colorb{9, 8, 7, 6}));  // the default reads the changed white
            EXPECT_EQ(b.Colors[Box::North], (Colorb{1, 1, 1, 1}));
            EXPECT_EQ(b.Insets[Box::West], 1);
        });
    // The assignment in the script reached the native variable itself, not a copy held by the
    // engine.
    EXPECT_EQ(Colorb_White, (Colorb{9, 8, 7, 6}));
    // Without this, later tests in the process would take 9, 8, 7, 6 as their default colour.
    Colorb_White = {255, 255, 255, 255};
}

}  // namespace

/*
 * Checks how script modules are found, ordered, compiled, cached and started. Most tests write
 * small module folders, let MakeHub load them and then see which block ids gained a renderer,
 * which messages were captured and which bytecode files exist. The generated renderers draw a
 * single face whose red value is a tag, so a drawn block tells which module won its id. A
 * recurring rule is that one faulty module costs only itself: what it registered before failing
 * stays, and the modules after it still load.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "ResourceFixture.h"
#include "scripting/ModuleLoader.h"
#include "scripting/ScriptHost.h"

namespace {

namespace fs = std::filesystem;

// Empty pieces at the start or in the middle are kept, those at the end are dropped: "B;;C" gives
// three pieces, "B;;;" one. A value made only of separators still leaves a single empty piece,
// while an empty value gives none.
TEST(ModuleLoader, DependencySplitting) {
    const struct {
        const char* value;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", {}},          {"B", {"B"}},    {"B;C", {"B", "C"}},
        {"B;", {"B"}},     {"B;;;", {"B"}}, {"B;;C", {"B", "", "C"}},
        {";B", {"", "B"}}, {";", {""}},     {";;;", {""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitDependencies(c.value), c.pieces) << "'" << c.value << "'";
    }
}

class ModuleLoaderTest : public ResourceTest {
protected:
    // The tag of the face that the renderer registered for `id` draws, or -1 for the fallback cube.
    int TagOf(ResourceHub& hub, int id) {
        // One face means that a script drew the block. The fallback cube has six faces, so it
        // can't be mistaken for a tag.
        auto schematic = TinySchematic();
        const auto faces = DrawBlock(hub, *renderer, *schematic, Block{id, 0});
        return faces.size() == 1 ? faces[0].color.R : -1;
    }
};

TEST_F(ModuleLoaderTest, DependenciesDecideWhichModulesLoad) {
    // a requires b (both load); c requires x, which does not exist (dropped); d requires e, e
    // requires x: d was examined while e was still listed, so d stays and e goes.
    WriteModule("a", "A", "B", {{"a.as", FaceRenderer(1, 10)}});
    WriteModule("b", "B", "", {{"b.as", FaceRenderer(2, 20)}});
    WriteModule("c", "C", "X", {{"c.as", FaceRenderer(3, 30)}});
    // The trailing separator adds no empty name, so D depends on E alone.
    WriteModule("d", "D", "E;", {{"d.as", FaceRenderer(4, 40)}});
    WriteModule("e", "E", "X", {{"e.as", FaceRenderer(5, 50)}});
    WriteModule("f", "F", "B;;A", {{"f.as", FaceRenderer(6, 60)}});  // needs a module named ""
    ResourceHub& hub = MakeHub();
    EXPECT_EQ(TagOf(hub, 1), 10);
    EXPECT_EQ(TagOf(hub, 2), 20);
    EXPECT_EQ(TagOf(hub, 3), -1);
    // D is drawn although its dependency is not loaded. Repeating the check until nothing changes
    // would drop D as well, so this value pins down the single pass.
    EXPECT_EQ(TagOf(hub, 4), 40);
    EXPECT_EQ(TagOf(hub, 5), -1);
    EXPECT_EQ(TagOf(hub, 6), -1);
}

TEST_F(ModuleLoaderTest, TheFirstFolderKeepsAContestedIdWhateverTheData) {
    // Written first but sorted second, so the result shows that the folder's name decides and not
    // the order of creation.
    WriteModule("m2", "Second", "", {{"r.as", FaceRenderer(5, 2)}});
    WriteModule("m1", "First", "", {{"r.as", FaceRenderer(5, 1)}});
    ResourceHub& hub = MakeHub();
    EXPECT_EQ(TagOf(hub, 5), 1);
    auto schematic = TinySchematic();
    // A registration by id covers the other data values too: data 9 reaches the same renderer as
    // data 0.
    EXPECT_EQ(DrawBlock(hub, *renderer, *schematic, Block{5, 9})[0].color.R, 1);
}

TEST_F(ModuleLoaderTest, IncludesConditionsAndWhichFilesAreCompiled) {
    // main.as and lib/helper.as include each other, so each must be taken in once or their
    // functions would be defined twice. The last three files hold text that can't compile; the
    // module loads only if files in subfolders that nobody includes, files with an upper-case
    // extension and names ending in ModuleInfo.as stay out of the build.
    WriteModule("m", "M", "",
                {{"main.as",
                  "#include \"lib/helper.as\"\n#include \"../shared/common.as\"\n"
                  "#if NOT_DEFINED\nthis does not compile\n#endif\n"
                  "[meta] class R : IBlockRenderer {\n"
                  "  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {\n"
                  "    r.Draw(Face(Point3f(0,0,0), Point3f(1,0,0), Point3f(1,1,0), Point3f(0,1,0),\n"
                  "           Colorb(Helper(), Common(), 0, 255), ITexture(), Point2i(0,0), 1, 1));\n"
                  "  }\n}\nvoid Init(RendererBase &r) { AddRenderer(9, R()); }\n"},
                 {"lib/helper.as", "#include \"../main.as\"\nuint8 Helper() { return 11; }\n"},
                 {"lib/unused.as", "this would not compile\n"},
                 {"UPPER.AS", "nor would this\n"},
                 {"OtherModuleInfo.as", "nor this\n"}});
    WriteText("renderers/shared/common.as", "uint8 Common() { return 22; }\n");  // a folder, no description
    DebugCapture capture;
    ResourceHub& hub = MakeHub();
    auto schematic = TinySchematic();
    const auto faces = DrawBlock(hub, *renderer, *schematic, Block{9, 0});
    ASSERT_EQ(faces.size(), 1u) << capture.All();
    // 11 comes from the helper inside the module, 22 from the file beside the module folders, so
    // both includes were resolved.
    EXPECT_EQ(faces[0].color.R, 11);
    EXPECT_EQ(faces[0].color.G, 22);
    EXPECT_EQ(capture.All().find("renderers/"), std::string::npos) << capture.All();  // no script message
}

TEST_F(ModuleLoaderTest, BrokenModulesAreReportedAndSkipped) {
    // Three ways to fail, one per folder: a script that doesn't compile, a description without
    // GetInfo, and a GetInfo that throws. Each has to leave its own message, and the good module
    // must still load.
    WriteModule("bad", "Bad", "", {{"x.as", "void Init(RendererBase &r) { undefined(); }\n"}});
    WriteText("renderers/noinfo/ModuleInfo.as", "int Nothing() { return 1; }\n");
    WriteText("renderers/throws/ModuleInfo.as",
              "ModuleInfo GetInfo() { int[] a; a[3] = 1; return ModuleInfo(); }\n");
    WriteModule("good", "Good", "", {{"g.as", FaceRenderer(1, 5)}});
    DebugCapture capture;
    ResourceHub& hub = MakeHub();
    EXPECT_EQ(TagOf(hub, 1), 5);
    const std::string all = capture.All();
    EXPECT_NE(all.find("renderers/bad/x.as (1, "), std::string::npos) << all;  // the compiler's own line
    EXPECT_NE(all.find(" : ERR  : "), std::string::npos);
    EXPECT_NE(all.find("renderers/noinfo/ModuleInfo.as : skipped"), std::string::npos) << all;
    EXPECT_NE(all.find("GetInfo failed"), std::string::npos) << all;
    // Bytecode is stored only for a module that compiled, so the broken one leaves no cache file
    // behind.
    EXPECT_FALSE(fs::exists("renderers/bad/__codecache.bin"));
    EXPECT_TRUE(fs::exists("renderers/good/__codecache.bin"));
}

TEST_F(ModuleLoaderTest, InitExceptionsKeepEarlierRegistrationsAndEmptyModulesStillCache) {
    WriteModule("empty", "Empty", "");
    // Keeps the generated class, cuts off the generated Init and appends one that registers first
    // and throws afterwards. The class name R3_7 is made of the id and the tag.
    WriteModule("half", "Half", "",
                {{"h.as", FaceRenderer(3, 7).substr(0, FaceRenderer(3, 7).find("void Init")) +
                              "void Init(RendererBase &r) { AddRenderer(3, R3_7()); r.Draw(Box()); }\n"}});
    DebugCapture capture;
    ResourceHub& hub = MakeHub();
    // A module without any script file is still compiled and cached.
    EXPECT_TRUE(fs::exists("renderers/empty/__codecache.bin"));
    EXPECT_GT(fs::file_size("renderers/half/__codecache.bin"), 0u);
    EXPECT_EQ(TagOf(hub, 3), 7);  // registered before Init threw (drawing without a target)
    EXPECT_NE(capture.All().find("script exception in Init of half"), std::string::npos) << capture.All();
}

// A user who may not write the modules' folder (an installed copy) has their bytecode in the
// cache folder instead, and is told nothing.
void PlaceTheCodeCacheAsAUser(const std::string& cache) {
    // Root could write to any folder, which would hide the case under test, so the process gives
    // up its rights first. The group has to change before the user, because after setuid the
    // process may no longer change its group. Exit code 2 keeps a failure here apart from a wrong
    // path.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        std::exit(2);
    }
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    // Written to stderr because that is the output a death test compares. The first folder is one
    // the user may not write, the second one they may.
    std::fprintf(stderr, "%s|%s", CodeCachePath("/usr/share").c_str(), CodeCachePath(cache).c_str());
    std::exit(0);
}

TEST(ModuleLoaderDeathTest, ACodeCacheThatCannotBeWrittenBesideItsModuleGoesToTheCacheFolder) {
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const fs::path cache = fs::temp_directory_path() / ("cubiscope-cache-" + std::to_string(getpid()));
    fs::create_directories(cache);
    // The folder may have been created by root, and the child process must be able to write to it
    // after giving up its rights.
    fs::permissions(cache, fs::perms::all);
    const std::string c = cache.string();
    // Runs in a child process, so the changed user and environment don't reach the other tests.
    // The module's path becomes a file name by turning each slash into a percent sign: /usr/share
    // gives %usr%share.bin. The writable folder gets its cache file directly inside it.
    EXPECT_EXIT(PlaceTheCodeCacheAsAUser(c), testing::ExitedWithCode(0),
                "^" + c + "/cubiscope/codecache/%usr%share.bin\\|" + c + "/__codecache.bin$");
    fs::remove_all(cache);
}

TEST_F(ModuleLoaderTest, OnlyAnInitThatTakesTheRendererIsCalled) {
    // Init is called only with exactly one parameter that is a RendererBase, by reference or by
    // handle, const handle included.
    const struct {
        const char* parameters;
        bool called;
    } cases[] = {
        {"RendererBase &r", true},
        {"RendererBase @r", true},
        {"const RendererBase @r", true},
        {"Block &out b", false},
        {"array<int>@ a", false},
        {"int x", false},
        {"", false},
        {"int &out n", false},
        {"RendererBase &r, int x", false},
        {"const Block &in b", false},
    };
    const std::string body = FaceRenderer(1, 1).substr(0, FaceRenderer(1, 1).find("void Init"));
    // Each case becomes a module of its own with its own block id: for i = 2 the folder is m12,
    // the id 3 and the class R3_1. Starting at 10 keeps the folder numbers at two digits.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int id = int(i) + 1;
        const std::string cls = "R" + std::to_string(id) + "_1";
        WriteModule("m" + std::to_string(10 + i), "M" + std::to_string(i), "",
                    {{"r.as", FaceRenderer(id, 1).substr(0, FaceRenderer(id, 1).find("void Init")) +
                                  "void Init(" + cases[i].parameters + ") { AddRenderer(" +
                                  std::to_string(id) + ", " + cls + "()); }\n"}});
    }
    DebugCapture capture;
    ResourceHub& hub = MakeHub();
    const std::string all = capture.All();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string folder = "renderers/m" + std::to_string(10 + i);
        EXPECT_EQ(hub.HasRenderer(int(i) + 1), cases[i].called) << cases[i].parameters << "\n" << all;
        // The message and the call exclude each other: a skipped Init is reported, a called one is
        // not.
        EXPECT_EQ(all.find(folder + " : Init skipped") != std::string::npos, !cases[i].called)
            << cases[i].parameters << "\n"
            << all;
        EXPECT_EQ(all.find(folder + "/r.as ("), std::string::npos) << "compiles: " << all;
        // A rejected signature is no compile error, so the module is cached like the others.
        EXPECT_TRUE(fs::exists(folder + "/__codecache.bin")) << folder;
    }
}

TEST_F(ModuleLoaderTest, ADescriptionOrInitThatNeverReturnsIsStoppedAndTheRestLoads) {
    // Shortens only the second budget, the one for loading, which covers GetInfo as well as Init.
    // It must be set before MakeHub, where both run.
    ScriptHost::SetBudgets(std::chrono::seconds(1), std::chrono::milliseconds(300));
    WriteText("renderers/a-loops/ModuleInfo.as",
              "ModuleInfo GetInfo() { while (true) {} return ModuleInfo(); }\n");
    WriteModule(
        "b-loops", "B", "",
        {{"r.as",
          FaceRenderer(3, 7).substr(0, FaceRenderer(3, 7).find("void Init")) +
              "void Init(RendererBase &r) { AddRenderer(3, R3_7()); int n = 0; while (true) { n++; } }\n"}});
    // Comes after both looping folders by name, so its renderer shows that loading went on past
    // them.
    WriteModule("good", "Good", "", {{"g.as", FaceRenderer(1, 5)}});
    DebugCapture capture;
    ResourceHub& hub = MakeHub();
    // Puts back the usual budgets before anything is drawn, as they outlast this test otherwise.
    ScriptHost::SetBudgets(std::chrono::seconds(1), std::chrono::seconds(10));
    const std::string all = capture.All();
    EXPECT_EQ(TagOf(hub, 1), 5);
    EXPECT_EQ(TagOf(hub, 3), 7);  // registered before the loop
    EXPECT_NE(all.find("GetInfo failed, folder skipped: stopped after running longer than 300 ms"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("Init of b-loops: stopped after running longer than 300 ms"), std::string::npos)
        << all;
    // The module compiled, so its bytecode is kept even though its Init was stopped.
    EXPECT_TRUE(fs::exists("renderers/b-loops/__codecache.bin"));
}

}  // namespace

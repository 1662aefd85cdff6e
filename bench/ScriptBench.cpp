// Filling a chunk of 16 x 16 x 128 blocks through a one-Box script renderer against the native
// fallback cube, with execution contexts reused from a pool and made afresh for every block.
//
//   script_bench [--benchmark_* flags]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "NBTBuilder.h"
#include "RatioReporter.h"
#include "render/GLChunkRenderData.h"
#include "render/GLRenderer.h"
#include "resources/ResourceHub.h"
#include "scripting/ScriptHost.h"
#include "world/Schematic.h"

namespace {

constexpr int kHeight = 128;
constexpr int64_t kBlocks = 16 * 16 * kHeight;

// Builds a schematic of one repeated block by way of a temporary file, since Schematic is
// constructed from a path. The file is deleted right after, so the constructor must have read all
// that is needed. Both calls use the same file name and therefore must not overlap.
std::unique_ptr<Schematic> Filled(uint8_t id) {
    SchematicLayout layout;
    layout.width = 16, layout.height = kHeight, layout.length = 16;
    layout.blocks.assign(size_t(kBlocks), id);
    layout.data.assign(size_t(kBlocks), 0);
    const auto file = std::filesystem::temp_directory_path() / "cubiscope-script-bench.schematic";
    WriteFile(file.string(), Compress(BuildSchematicNBT(layout), Compression::Gzip));
    auto schematic = std::make_unique<Schematic>(file.string());
    std::filesystem::remove(file);
    return schematic;
}

// Draws the whole chunk block by block through the hub, which picks the renderer for each block.
// The same loop serves script and native runs, so their difference lies in what ExecuteRenderer
// does.
void Fill(ResourceHub& hub, RendererBase& renderer, Schematic& schematic) {
    GLChunkRenderData mesh(&renderer, 0, 0);
    renderer.SetTarget(&mesh, {}, {});
    for (int y = 0; y < kHeight; ++y) {
        for (int z = 0; z < 16; ++z) {
            for (int x = 0; x < 16; ++x) {
                // Saving and restoring the state around each block keeps the translations from
                // adding up. Higher blocks get a smaller second coordinate: (1, 127, 2) moves to
                // 16, 16, 32, while y 0 moves to 2048.
                renderer.PushState();
                renderer.SetBlockPosition({x, y, z});
                renderer.Translate(float(x * 16), float((kHeight - y) * 16), float(z * 16));
                hub.ExecuteRenderer(schematic, renderer, schematic.GetBlock(x, y, z), {x, y, z});
                renderer.PopState();
            }
        }
    }
    benchmark::DoNotOptimize(mesh.Batches().size());
    // Leave build mode without compiling: only the fill is measured.
    static GLChunkRenderData parked(&renderer, 0, 0);
    // The renderer must not keep pointing at mesh, which is destroyed on return, so the target is
    // a static mesh until the next fill replaces it.
    renderer.SetTarget(&parked, {}, {});
}

// Set by main before the runs start and valid only while its locals live, since registration
// happens before main.
HeadlessRenderer* renderer = nullptr;
Schematic* scripted = nullptr;
Schematic* native = nullptr;

// The schematic decides which path is measured; reuse only switches the script host's context
// pool. The switch stays on the shared host, so each run sets it anew and does not depend on the
// order of runs.
void BM_Fill(benchmark::State& state, bool script, bool reuse) {
    ResourceHub& hub = *HubOf(*renderer);
    hub.Host().SetReuseContexts(reuse);
    for (auto _ : state) {
        Fill(hub, *renderer, script ? *scripted : *native);
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK_CAPTURE(BM_Fill, NativeCube, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Fill, ScriptReusingContexts, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Fill, ScriptFreshContexts, true, false)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const auto root = std::filesystem::temp_directory_path() / "cubiscope-script-bench";
    std::filesystem::create_directories(root / "renderers" / "bench");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything loads it.
    std::ofstream(root / "renderers" / "bench" / "ModuleInfo.as")
        << "ModuleInfo GetInfo() { return ModuleInfo(\"Bench\", \"Bench\", \"\", \"1\", \"\"); }\n";
    // The script registers itself for id 1 alone. That number must match the id used to fill the
    // scripted schematic below.
    std::ofstream(root / "renderers" / "bench" / "box.as")
        << "class Stone : IBlockRenderer {\n"
           "  ITexture t;\n"
           "  Stone(ITexture texture) { t = texture; }\n"
           "  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {\n"
           "    r.Draw(Box(t).SetAll(Point2i(16, 0)));\n"
           "  }\n"
           "}\n"
           "void Init(RendererBase &r) { AddRenderer(1, Stone(r.GetTexture(\"terrain.png\"))); }\n";
    const auto previous = std::filesystem::current_path();
    // The renderer is not given a folder, so the module just written is reached through the
    // working directory, set before the renderer is created.
    std::filesystem::current_path(root);
    {
        HeadlessRenderer shared;
        LoadTexturePack("", shared);
        // Id 1 goes to the script's Stone; id 2 has no renderer in this module and falls back to
        // the native cube.
        auto scriptedBlocks = Filled(1);
        auto nativeBlocks = Filled(2);
        renderer = &shared;
        scripted = scriptedBlocks.get();
        native = nativeBlocks.get();
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        // These are times over times, so above 1 the script is slower: 30 ms against 10 ms prints
        // 3.00.
        reporter.PrintRatio("script (reused contexts) / native", "BM_Fill/ScriptReusingContexts",
                            "BM_Fill/NativeCube");
        reporter.PrintRatio("script (fresh contexts) / native", "BM_Fill/ScriptFreshContexts",
                            "BM_Fill/NativeCube");
        reporter.PrintRatio("fresh / reused contexts", "BM_Fill/ScriptFreshContexts",
                            "BM_Fill/ScriptReusingContexts");
    }
    // By now the inner block has destroyed the renderer and both schematics; leave the folder,
    // then delete it.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(root);
    return 0;
}

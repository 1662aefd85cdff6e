// Meshing a landscape chunk by chunk on one thread, as a worker does (fill, then the first
// compile): blocks per second of the native mesher against block by block through the renderers,
// and the ratio; once for the landscape as it is, and once for its native cubes alone (grass made
// dirt, everything a script draws made air).
//
//   mesher_bench [--benchmark_* flags]
//
// The blocks are drawn by the bundled block renderers of the runtime folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "Landscape.h"
#include "RatioReporter.h"
#include "mesh/ChunkCache.h"
#include "render/GLChunkRenderData.h"
#include "render/GLRenderer.h"
#include "resources/ResourceHub.h"
#include "viewport/ChunkMesher.h"
#include "world/Schematic.h"

namespace {

constexpr int kSize = 64;  // 4 x 4 chunks
constexpr int kHeight = 128;

// The benchmarks are registered before main runs, when these objects do not exist yet. main points
// these at its own locals before starting the runs, and they are valid only while those locals
// live.
HeadlessRenderer* renderer = nullptr;
Schematic* landscape = nullptr;
Schematic* cubes = nullptr;

void BM_Mesh(benchmark::State& state, Schematic*& schematic, bool native, bool compile) {
    Schematic* landscape = schematic;
    const int64_t blocks = landscape->CountBlocks();
    for (auto _ : state) {
        for (int cz = 0; cz < kSize / 16; ++cz) {
            for (int cx = 0; cx < kSize / 16; ++cx) {
                GLChunkRenderData mesh(renderer, cx, cz);
                renderer->SetTarget(&mesh, {0, 0, 0}, {kSize, kHeight, kSize});
                const Point3i origin{16 * cx, 0, 16 * cz}, size{16, kHeight, 16};
                benchmark::DoNotOptimize(native ? FillChunk(*landscape, origin, size, *renderer)
                                                : FillChunkBlockByBlock(*landscape, origin, size, *renderer));
                if (compile) {
                    // As the viewer's first build: what no script drew is not written to the cache.
                    if (!mesh.Recorded()->RenderersRan()) {
                        mesh.Recorded()->DropFacesAfterCompile();
                    }
                    renderer->SetTarget(nullptr, {0, 0, 0}, {kSize, kHeight, kSize});
                } else {
                    static GLChunkRenderData parked(renderer, 0, 0);
                    renderer->SetTarget(&parked, {}, {});
                    renderer->SetTarget(nullptr, {}, {});
                }
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * blocks);
}
BENCHMARK_CAPTURE(BM_Mesh, CubesNativeFill, cubes, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mesh, CubesBlockByBlockFill, cubes, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mesh, CubesNativeFillAndCompile, cubes, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mesh, CubesBlockByBlockFillAndCompile, cubes, false, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mesh, LandscapeNativeFillAndCompile, landscape, true, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mesh, LandscapeBlockByBlockFillAndCompile, landscape, false, true)
    ->Unit(benchmark::kMillisecond);

// A clip change's recompile of every chunk whose faces were kept (read back from the cache), to
// set beside filling and compiling them again: what a chunk that kept no faces costs the first
// time the clip moves.
void BM_RecompileKept(benchmark::State& state, Schematic*& schematic) {
    std::vector<std::unique_ptr<GLChunkRenderData>> meshes;
    for (int cz = 0; cz < kSize / 16; ++cz) {
        for (int cx = 0; cx < kSize / 16; ++cx) {
            auto& mesh = meshes.emplace_back(std::make_unique<GLChunkRenderData>(renderer, cx, cz));
            renderer->SetTarget(mesh.get(), {0, 0, 0}, {kSize, kHeight, kSize});
            FillChunk(*schematic, {16 * cx, 0, 16 * cz}, {16, kHeight, 16}, *renderer);
            renderer->SetTarget(nullptr, {0, 0, 0}, {kSize, kHeight, kSize});
        }
    }
    int top = kHeight;
    for (auto _ : state) {
        top = top == kHeight ? kHeight / 2 : kHeight;
        for (auto& mesh : meshes) {
            benchmark::DoNotOptimize(mesh->Recorded()->Compile({0, 0, 0}, {kSize, top, kSize}));
        }
    }
    state.SetItemsProcessed(state.iterations() * schematic->CountBlocks());
}
BENCHMARK_CAPTURE(BM_RecompileKept, Landscape, landscape)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const auto root = std::filesystem::temp_directory_path() / "cubiscope-mesher-bench";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    for (const auto& entry : std::filesystem::directory_iterator(CUBISCOPE_DATA_DIR)) {
        std::filesystem::copy(entry.path(), root / entry.path().filename(),
                              std::filesystem::copy_options::recursive);
    }
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(root);
    ChunkCache::SetRoot(root.string());
    ChunkMesh::SetMergeTiles(true);  // as the viewer compiles: whole-tile faces merged
    {
        HeadlessRenderer shared;
        LoadTexturePack("", shared);
        const SchematicLayout layout = Landscape(kSize, kHeight, kSize);
        const auto file = root / "landscape.schematic";
        WriteFile(file.string(), Compress(BuildSchematicNBT(layout), Compression::Gzip));
        Schematic schematic(file.string());
        SchematicLayout cubeLayout = layout;
        for (size_t i = 0; i < cubeLayout.blocks.size(); ++i) {
            uint8_t& id = cubeLayout.blocks[i];
            if (id == 2) {
                id = 3;
            } else if (id != 0 &&
                       HubOf(shared)->NativeCube(InternedBlock(id, cubeLayout.data[i])) == nullptr) {
                id = 0;
            }
        }
        const auto cubeFile = root / "cubes.schematic";
        WriteFile(cubeFile.string(), Compress(BuildSchematicNBT(cubeLayout), Compression::Gzip));
        Schematic cubeSchematic(cubeFile.string());
        renderer = &shared;
        landscape = &schematic;
        cubes = &cubeSchematic;
        const BuildHold hold = HubOf(shared)->HoldBuilds();
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.PrintRatio("cubes: native / block by block, fill (blocks per second)",
                            "BM_Mesh/CubesBlockByBlockFill", "BM_Mesh/CubesNativeFill");
        reporter.PrintRatio("cubes: native / block by block, fill and compile",
                            "BM_Mesh/CubesBlockByBlockFillAndCompile", "BM_Mesh/CubesNativeFillAndCompile");
        reporter.PrintRatio("landscape: native / block by block, fill and compile",
                            "BM_Mesh/LandscapeBlockByBlockFillAndCompile",
                            "BM_Mesh/LandscapeNativeFillAndCompile");
        reporter.PrintRatio("landscape: recompile from the cache / fill and compile",
                            "BM_RecompileKept/Landscape", "BM_Mesh/LandscapeNativeFillAndCompile");
        ChunkCache::RemoveAll();
    }
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(root);
    return 0;
}

// Filling and compiling one chunk of 16 x 16 x 128 full boxes (six faces each): faces per second
// for the fill, for the first Compile (which writes the cache file) and for a recompile that reads
// the faces back, and the ratio of the last two.
//
//   mesh_bench [--benchmark_* flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "RatioReporter.h"
#include "geometry/Box.h"
#include "mesh/ChunkCache.h"
#include "render/GLChunkRenderData.h"
#include "render/GLTexture.h"

namespace {

constexpr int kHeight = 128;
constexpr int64_t kFaces = 16 * 16 * kHeight * 6;

// Loaded on a thread that owns no GL context, so the image only waits for an upload that never
// comes: the benchmark needs no GL.
GLTexture& Atlas() {
    static GLTexture texture;
    static const bool loaded = [] {
        const std::vector<unsigned char> pixels(256 * 256 * 4, 128);
        texture.LoadFromPixels(pixels.data(), 256, 256);
        return true;
    }();
    (void)loaded;
    return texture;
}

// The chunk builder's loop: per block, save the state, tag the block, move to its cell, draw.
std::unique_ptr<GLChunkRenderData> Fill() {
    auto mesh = std::make_unique<GLChunkRenderData>(nullptr, 0, 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int z = 0; z < 16; ++z) {
            for (int x = 0; x < 16; ++x) {
                mesh->PushState();
                mesh->SetBlockPosition({x, y, z});
                mesh->Translate(float(x * 16), float((kHeight - y) * 16), float(z * 16));
                mesh->Draw(Box(&Atlas()).SetAll({16, 0}));
                mesh->PopState();
            }
        }
    }
    return mesh;
}

const Point3i kMin{0, 0, 0}, kMax{16, kHeight, 16};

void BM_Fill(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Fill());
    }
    state.SetItemsProcessed(state.iterations() * kFaces);
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);

void BM_FirstCompile(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto mesh = Fill();
        state.ResumeTiming();
        mesh->Compile(kMin, kMax);
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFaces);
}
BENCHMARK(BM_FirstCompile)->Unit(benchmark::kMillisecond);

void BM_RecompileFromFile(benchmark::State& state) {
    auto mesh = Fill();
    mesh->Compile(kMin, kMax);
    for (auto _ : state) {
        mesh->Compile(kMin, kMax);
    }
    state.SetItemsProcessed(state.iterations() * kFaces);
}
BENCHMARK(BM_RecompileFromFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const auto root = std::filesystem::temp_directory_path() / "cubiscope-mesh-bench";
    std::filesystem::create_directories(root);
    ChunkCache::SetRoot(root.string());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("recompile from file / first compile", "BM_RecompileFromFile", "BM_FirstCompile");
    const std::string file = ChunkCache::FileName(0, 0);
    if (std::filesystem::exists(file)) {
        std::printf("cache file: %ju bytes for %jd faces (%.1f bytes per face)\n",
                    std::uintmax_t(std::filesystem::file_size(file)), intmax_t(kFaces),
                    double(std::filesystem::file_size(file)) / kFaces);
    }
    ChunkCache::RemoveAll();
    std::filesystem::remove_all(root);
    return 0;
}

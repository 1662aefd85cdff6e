// Loading a large schematic against the cost of only inflating the same file, and the peak memory
// of loading it and reading every block once; the same for a Sponge file of 5.8 M cells and a
// litematic of 1.9 M cells written from generated landscapes.
//
//   world_bench [--benchmark_* flags]
//
// Prints Google Benchmark's table, then "load / inflate" and the peak resident memory measured in
// a child process, so each figure is from a process that did only that.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>

#include <wx/wfstream.h>
#include <wx/zstream.h>

#include "FormatWriters.h"
#include "Landscape.h"
#include "NBTBuilder.h"
#include "RatioReporter.h"
#include "world/Schematic.h"

namespace {

constexpr int kWidth = 512, kHeight = 128, kLength = 512;

const std::string& LandscapeFile() {
    static const std::string path = [] {
        const std::string file =
            (std::filesystem::temp_directory_path() / "cubiscope-bench-landscape.schematic").string();
        WriteFile(file,
                  Compress(BuildSchematicNBT(Landscape(kWidth, kHeight, kLength)), Compression::Gzip, 6));
        return file;
    }();
    return path;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The floor: read the file and inflate it with zlib through a small reused buffer, keeping nothing.
size_t InflateOnly(const std::string& path) {
    const std::vector<uint8_t> compressed = ReadAll(path);
    z_stream z{};
    inflateInit2(&z, 15 + 32);
    std::vector<uint8_t> out(256 * 1024);
    z.next_in = const_cast<Bytef*>(compressed.data());
    z.avail_in = compressed.size();
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = out.data();
        z.avail_out = out.size();
        result = inflate(&z, Z_NO_FLUSH);
    }
    inflateEnd(&z);
    if (result != Z_STREAM_END) {
        std::fprintf(stderr, "inflate failed\n");
        std::abort();
    }
    return z.total_out;
}

// Inflate into fresh memory that holds the whole output (malloc'd, not zero-filled), as a loader
// that keeps the data must: the floor for "file to memory".
size_t InflateIntoMemory(const std::string& path, size_t inflatedSize) {
    const std::vector<uint8_t> compressed = ReadAll(path);
    std::unique_ptr<uint8_t[]> out(new uint8_t[inflatedSize]);
    z_stream z{};
    inflateInit2(&z, 15 + 32);
    z.next_in = const_cast<Bytef*>(compressed.data());
    z.avail_in = compressed.size();
    z.next_out = out.get();
    z.avail_out = inflatedSize;
    const int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (result != Z_STREAM_END) {
        std::fprintf(stderr, "inflate failed\n");
        std::abort();
    }
    benchmark::DoNotOptimize(out.get());
    return z.total_out;
}

void BM_InflateIntoMemory(benchmark::State& state) {
    const std::string& path = LandscapeFile();
    const size_t inflatedSize = InflateOnly(path);
    for (auto _ : state) {
        benchmark::DoNotOptimize(InflateIntoMemory(path, inflatedSize));
    }
}
BENCHMARK(BM_InflateIntoMemory)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_InflateOnly(benchmark::State& state) {
    const std::string& path = LandscapeFile();
    for (auto _ : state) {
        benchmark::DoNotOptimize(InflateOnly(path));
    }
}
BENCHMARK(BM_InflateOnly)->Unit(benchmark::kMillisecond)->MinTime(3);

// The toolkit's file and zlib streams alone, into a small reused buffer: what reading costs before
// any parsing or keeping.
void BM_InflateThroughToolkitStreams(benchmark::State& state) {
    const std::string& path = LandscapeFile();
    std::vector<uint8_t> out(64 * 1024);
    for (auto _ : state) {
        wxFileInputStream file(path);
        wxZlibInputStream inflater(file, wxZLIB_AUTO);
        size_t total = 0;
        while (inflater.Read(out.data(), out.size()).LastRead() > 0) {
            total += inflater.LastRead();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_InflateThroughToolkitStreams)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_LoadSchematic(benchmark::State& state) {
    const std::string& path = LandscapeFile();
    for (auto _ : state) {
        auto schematic = std::make_unique<Schematic>(path);
        benchmark::DoNotOptimize(schematic->Width);
        state.PauseTiming();  // releasing it is not part of loading
        schematic.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadSchematic)->Unit(benchmark::kMillisecond)->MinTime(3);

// The modern formats, written from landscapes of the sizes of real shared builds.
// Writes `document`, gzip-compressed, to a file of the temporary folder; returns its path.
std::string WriteTemporary(const char* name, const std::vector<uint8_t>& document) {
    const std::string file = (std::filesystem::temp_directory_path() / name).string();
    WriteFile(file, Compress(document, Compression::Gzip, 6));
    return file;
}

const std::string& SpongeFile() {
    static const std::string path =
        WriteTemporary("cubiscope-bench-landscape.schem", SpongeNBT(Landscape(240, 100, 240)));
    return path;
}

const std::string& LitematicFile() {
    static const std::string path =
        WriteTemporary("cubiscope-bench-landscape.litematic", LitematicNBT(Landscape(160, 75, 160)));
    return path;
}

void LoadLoop(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        auto schematic = std::make_unique<Schematic>(path);
        benchmark::DoNotOptimize(schematic->Width);
        state.PauseTiming();
        schematic.reset();
        state.ResumeTiming();
    }
}

void InflateLoop(benchmark::State& state, const std::string& path) {
    const size_t inflatedSize = InflateOnly(path);
    for (auto _ : state) {
        benchmark::DoNotOptimize(InflateIntoMemory(path, inflatedSize));
    }
}

void BM_LoadSponge(benchmark::State& state) {
    LoadLoop(state, SpongeFile());
}
void BM_InflateSponge(benchmark::State& state) {
    InflateLoop(state, SpongeFile());
}
void BM_LoadLitematic(benchmark::State& state) {
    LoadLoop(state, LitematicFile());
}
void BM_InflateLitematic(benchmark::State& state) {
    InflateLoop(state, LitematicFile());
}
BENCHMARK(BM_InflateSponge)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_LoadSponge)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_InflateLitematic)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_LoadLitematic)->Unit(benchmark::kMillisecond)->MinTime(3);

int64_t ReadEveryBlock(Schematic& schematic) {
    int64_t sum = 0;
    for (int z = 0; z < schematic.Length; ++z)
        for (int y = 0; y < schematic.Height; ++y)
            for (int x = 0; x < schematic.Width; ++x)
                sum += schematic.GetBlock(x, y, z).ID;
    return sum;
}

void BM_FirstReadOfEveryBlock(benchmark::State& state) {
    const std::string& path = LandscapeFile();
    for (auto _ : state) {
        state.PauseTiming();
        Schematic schematic(path);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ReadEveryBlock(schematic));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight * kLength);
}
BENCHMARK(BM_FirstReadOfEveryBlock)->Unit(benchmark::kMillisecond);

// Peak resident memory (KiB) of a child that loads the file and reads every block once.
long PeakKiBOfLoadAndRead(const std::string& path) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        Schematic schematic(path);
        benchmark::DoNotOptimize(ReadEveryBlock(schematic));
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const long peak = usage.ru_maxrss;
        (void)!write(pipeFds[1], &peak, sizeof peak);
        _exit(0);
    }
    long peak = -1;
    (void)!read(pipeFds[0], &peak, sizeof peak);
    waitpid(child, nullptr, 0);
    close(pipeFds[0]);
    close(pipeFds[1]);
    return peak;
}

// Loads and bare inflates of one file taken in turns, so that both see the same machine at the same
// moment; the ratio of their medians. Less swayed by a busy neighbour than two separate runs.
double AlternatedRatio(const std::string& path, int rounds) {
    const size_t inflatedSize = InflateOnly(path);
    std::vector<double> loads, inflates;
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(InflateIntoMemory(path, inflatedSize));
        const auto inflated = Clock::now();
        auto schematic = std::make_unique<Schematic>(path);
        const auto loaded = Clock::now();
        benchmark::DoNotOptimize(schematic->Width);
        schematic.reset();
        inflates.push_back(std::chrono::duration<double>(inflated - start).count());
        loads.push_back(std::chrono::duration<double>(loaded - inflated).count());
    }
    const auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    return median(loads) / median(inflates);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::string& path = LandscapeFile();
    std::printf("file: %s, %.1f MiB compressed, %d x %d x %d\n", path.c_str(),
                std::filesystem::file_size(path) / 1048576.0, kWidth, kHeight, kLength);
    // Measured before the benchmarks, in a fresh child, so nothing else has grown the heap.
    const long peakKiB = PeakKiBOfLoadAndRead(path);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("load / inflate (output discarded)", "BM_LoadSchematic/min_time:3.000",
                        "BM_InflateOnly/min_time:3.000");
    reporter.PrintRatio("load / inflate into memory", "BM_LoadSchematic/min_time:3.000",
                        "BM_InflateIntoMemory/min_time:3.000");
    reporter.PrintRatio("Sponge load / inflate into memory", "BM_LoadSponge/min_time:3.000",
                        "BM_InflateSponge/min_time:3.000");
    reporter.PrintRatio("litematic load / inflate into memory", "BM_LoadLitematic/min_time:3.000",
                        "BM_InflateLitematic/min_time:3.000");
    const double cells = double(kWidth) * kHeight * kLength;
    std::printf("peak memory, load + read every block once: %.1f MiB (%.2f bytes per cell)\n",
                peakKiB / 1024.0, peakKiB * 1024.0 / cells);
    for (const std::string* modern : {&SpongeFile(), &LitematicFile()}) {
        const Schematic model(*modern);
        const double n = double(model.Width) * model.Height * model.Length;
        std::printf("%s load / inflate into memory, taken in turns, median of 201: %.2f\n",
                    model.Format().c_str(), AlternatedRatio(*modern, 201));
        std::printf(
            "%s: %.2f M cells; model %.2f bytes per cell; peak memory, load + read every block once: %.1f "
            "MiB\n",
            model.Format().c_str(), n / 1e6, double(model.ModelBytes()) / n,
            PeakKiBOfLoadAndRead(*modern) / 1024.0);
        std::filesystem::remove(*modern);
    }
    std::filesystem::remove(path);
    return 0;
}

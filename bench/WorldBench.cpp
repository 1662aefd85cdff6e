// Loading a large schematic against the cost of only inflating the same file, and the peak memory
// of loading it and reading every block once.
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

#include "NBTBuilder.h"
#include "RatioReporter.h"
#include "Schematic.h"

namespace {

constexpr int kWidth = 512, kHeight = 128, kLength = 512;

// Rolling terrain of stone, dirt and grass with ores and caves, water in the hollows, trees, and
// scattered buildings of planks, glass, wool and brick, with chests and signs: a few dozen ids.
SchematicLayout Landscape() {
    SchematicLayout layout;
    layout.width = kWidth, layout.height = kHeight, layout.length = kLength;
    const size_t volume = size_t(kWidth) * kHeight * kLength;
    layout.blocks.assign(volume, 0);
    layout.data.assign(volume, 0);
    std::mt19937 random(1234);
    auto at = [&](int x, int y, int z) { return (size_t(y) * kLength + z) * kWidth + x; };
    auto set = [&](int x, int y, int z, uint8_t id, uint8_t data = 0) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight && z >= 0 && z < kLength) {
            layout.blocks[at(x, y, z)] = id;
            layout.data[at(x, y, z)] = data;
        }
    };
    const uint8_t ores[] = {14, 15, 16, 21, 56, 73, 13, 82};
    for (int z = 0; z < kLength; ++z) {
        for (int x = 0; x < kWidth; ++x) {
            const int ground =
                48 + int(10 * std::sin(x / 37.0) + 8 * std::cos(z / 23.0) + 4 * std::sin((x + z) / 11.0));
            for (int y = 0; y < ground; ++y) {
                uint8_t id = y == 0 ? 7 : y < ground - 4 ? 1 : y < ground - 1 ? 3 : 2;
                if (id == 1 && random() % 40 == 0) {
                    id = ores[random() % std::size(ores)];
                }
                if (id == 1 && y > 10 && std::sin(x / 7.0) * std::cos(z / 9.0) * std::sin(y / 5.0) > 0.6) {
                    id = 0;  // caves
                }
                set(x, y, z, id);
            }
            for (int y = ground; y < 50; ++y) {
                set(x, y, z, 9);
            }
            if (ground > 50 && random() % 97 == 0) {  // a tree
                const uint8_t species = random() % 3;
                for (int y = ground; y < ground + 5; ++y)
                    set(x, y, z, 17, species);
                for (int dy = 3; dy < 7; ++dy)
                    for (int dz = -2; dz <= 2; ++dz)
                        for (int dx = -2; dx <= 2; ++dx)
                            if ((dx || dz || dy > 4) && std::abs(dx) + std::abs(dz) < 4)
                                set(x + dx, ground + dy, z + dz, 18, species);
            }
        }
    }
    const uint8_t walls[] = {5, 4, 45, 98, 24, 35, 43, 155};
    for (int house = 0; house < 120; ++house) {
        const int x0 = random() % (kWidth - 12), z0 = random() % (kLength - 12), y0 = 64 + random() % 20;
        const uint8_t wall = walls[random() % std::size(walls)], data = random() % 16;
        for (int y = y0; y < y0 + 6; ++y)
            for (int z = z0; z < z0 + 10; ++z)
                for (int x = x0; x < x0 + 10; ++x) {
                    const bool edge =
                        x == x0 || x == x0 + 9 || z == z0 || z == z0 + 9 || y == y0 || y == y0 + 5;
                    set(x, y, z, edge ? (y == y0 + 3 && (x + z) % 3 == 0 ? 20 : wall) : 0, edge ? data : 0);
                }
        set(x0 + 2, y0 + 1, z0 + 2, 54, 2);
        set(x0 + 3, y0 + 2, z0 + 1, 68, 3);
        set(x0 + 5, y0 + 4, z0 + 5, 50, 5);
        layout.tileEntities.push_back({x0 + 2, y0 + 1, z0 + 2, "Chest"});
        layout.tileEntities.push_back({x0 + 3, y0 + 2, z0 + 1, "Sign"});
    }
    return layout;
}

const std::string& LandscapeFile() {
    static const std::string path = [] {
        const std::string file =
            (std::filesystem::temp_directory_path() / "cubiscope-bench-landscape.schematic").string();
        WriteFile(file, Compress(BuildSchematicNBT(Landscape()), Compression::Gzip, 6));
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
    const double cells = double(kWidth) * kHeight * kLength;
    std::printf("peak memory, load + read every block once: %.1f MiB (%.2f bytes per cell)\n",
                peakKiB / 1024.0, peakKiB * 1024.0 / cells);
    std::filesystem::remove(path);
    return 0;
}

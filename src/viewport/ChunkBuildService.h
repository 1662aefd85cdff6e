#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "render/BuildGate.h"
#include "viewport/ChunkBuildWorker.h"
#include "viewport/ChunkFlags.h"
#include "viewport/ChunkResults.h"
#include "viewport/ChunkScheduler.h"

class RendererBase;
class Schematic;

// What the workers have done since the service was made; any thread may read it.
struct ChunkBuildStats {
    std::atomic<uint64_t> chunksBuilt{0};       // at full detail
    std::atomic<uint64_t> chunksRecompiled{0};  // at full detail
    // Of those, recompiled from their faces recorded again (they kept none): at full detail.
    std::atomic<uint64_t> chunksRecordedAgain{0};
    std::atomic<uint64_t> blocksRendered{0};  // blocks handed to a block renderer, at full detail
    std::atomic<uint64_t> coarseChunksBuilt{0};
};

// One level of detail of the chunk grid. Level 0 is the schematic itself; each further one is a
// model half as large each way (Downsample), meshed in chunks of 16 x 16 of its own cells and
// drawn twice as large, for what is far from the camera.
struct DetailLevel {
    ChunkLevelLayout layout;            // where its chunks lie in the grid, its factor and height
    Schematic* world = nullptr;         // the model it meshes: the schematic, or `coarse` once made
    std::unique_ptr<Schematic> coarse;  // made by the levels job
};

// The levels a schematic of this size is drawn from: full detail, then (for one more than
// `coarseFrom` chunks across) each half the last until one chunk covers the whole footprint, at
// most 16 cells a cell. Their models are not made here.
std::vector<ChunkLevelLayout> LayOutLevels(const Point3i& size, int coarseFrom);
// Per grid index of `layout`, 1 for a chunk that holds blocks, 0 for one with nothing to build: a
// chunk of full detail whose footprint is all air, a coarse one all of whose finer chunks are (a
// coarse cell holds a block only where one of the cells it stands for does). What it costs follows
// the chunks that hold blocks.
std::shared_ptr<const ChunkFlags> FindFilledChunks(const std::vector<ChunkLevelLayout>& layout,
                                                   const Schematic& world);

// The chunk build service: the job queue (ChunkScheduler), the workers that take its jobs, and the
// queue of their results. A worker takes a job with the generation of the grid it was queued for,
// builds the chunk's mesh (or compiles its recorded faces again against a new clip box) through a
// BuildRenderer of its own, and hands the result over as an owned value (ChunkResult); the GL
// thread takes the results (TakeResults), dropping those of an old grid, and owns what it draws.
// No mesh is ever read by a worker once handed over.
//
// Threads: the GL thread (the one that draws) calls everything but BuildNext, which the workers
// call, several at once, each on a job of its own (the scheduler hands out each queued chunk
// once). Each worker passes the grid gate shared for the whole of one job (take, build, hand
// over); ResetGrid passes it alone, so that a grid is never replaced under a build. Lock order:
// the grid gate, then the hub's build hold, then the scheduler's lock, then the result queue's.
class ChunkBuildService {
public:
    // Coarse levels are made for schematics more than this many chunks across.
    static constexpr int kCoarseFromChunks = 4;

    // `renderer` builds the chunks (the shared renderer, with its hub); `repaint` is called on a
    // worker whenever a result is ready.
    ChunkBuildService(RendererBase* renderer, std::function<void()> repaint);
    ~ChunkBuildService();
    ChunkBuildService(const ChunkBuildService&) = delete;
    ChunkBuildService& operator=(const ChunkBuildService&) = delete;

    // Starts the workers, or ends them (a build under way finishes first); both idempotent.
    void Start();
    void Stop();
    // Chunk build workers: CUBISCOPE_WORKERS when it is a number from 1 to 64, else the processors
    // this process may run on (UsableCpus), at least one.
    static int WorkerCount();
    int Workers() const { return static_cast<int>(workers.size()); }

    // A new grid for `world` (null: none), which must outlive it: its levels laid out, the job
    // that makes the coarse ones queued, nothing of the old grid left to build; its results still
    // queued are dropped when taken. Waits for the builds under way.
    void ResetGrid(Schematic* world);
    // Queues every idle chunk without a mesh for building and, when `rebuild` is set, every idle
    // chunk with one for recompiling (the coarse levels' once their models are made); wakes the
    // workers.
    void Queue(bool rebuild);
    // A worker: does the job that comes first and hands its result over. False when there was none.
    // A job that throws ends as one that made nothing; its failure is kept (Failure).
    bool BuildNext();
    // Any thread: why the first job that failed since the grid was set failed ("out of memory"),
    // or empty.
    std::string Failure();
    // Any thread: said once the meshes passed their budget and the finer levels were left unbuilt
    // ("drawn coarser: ..."); empty otherwise. Cleared with the grid.
    std::string Notice();
    // The bytes the grid's meshes may take (0: half of MemoryBudget). Past them, the levels finer
    // than the one that passed them get no more builds: what is left of them is drawn from the
    // coarser levels, which are built first. The coarsest level is always built whole.
    void SetMeshBudget(uint64_t bytes) { meshBudget = bytes; }
    uint64_t MeshBudget() const;
    // Any thread: the bytes the current grid's meshes took when built.
    uint64_t MeshBytes() const { return meshBytes.load(); }
    // Runs `hook` on the worker before each job, with the job's grid index (tests make jobs fail
    // through it). Set before the workers start.
    void SetJobHook(std::function<void(int)> hook) { jobHook = std::move(hook); }
    // GL thread: the results finished for the current grid since the last call, oldest first.
    // Results of an old grid are destroyed here.
    std::vector<ChunkResult> TakeResults();
    bool HasResults() { return !results.Empty(); }
    // Vertex data of built chunks the GL thread has not taken yet past which workers take no new
    // job: the GL thread uploads (and draws frames) at its own pace, and what is built ahead of it
    // would pile up in memory.
    static constexpr size_t kMostWaitingBytes = size_t(128) << 20;
    void SetMostWaitingBytes(size_t bytes) { mostWaitingBytes = bytes; }

    // The grid's levels (GL thread; their models only for the workers).
    const std::vector<DetailLevel>& Levels() const { return levels; }
    // The grid's chunks that hold blocks (FindFilledChunks); GL thread.
    const std::shared_ptr<const ChunkFlags>& FilledChunks() const { return filledChunks; }
    ChunkScheduler& Scheduler() { return scheduler; }
    const ChunkBuildStats& Stats() const { return stats; }
    // Any thread: true when no job is queued or under way.
    bool IsIdle() { return scheduler.IsIdle(); }
    bool WaitUntilIdle(std::chrono::milliseconds timeout) { return scheduler.WaitUntilIdle(timeout); }
    // Builds chunk (x, z) of full detail anew, apart from the grid, on the calling thread, and
    // returns what it compiles to against the clip box from `min` to `max` (cut caps included), as
    // the grid's own chunk would: for writing the model out. Empty before a grid is set.
    std::vector<CompiledBatch> BuildApart(int x, int z, const Point3i& min, const Point3i& max);

private:
    static constexpr int kLevelCacheStride = 8192;  // more chunks than a schematic has along x
    static constexpr int kApartCacheLevel = 7;      // past the coarsest level's files

    RendererBase* renderer;  // not owned
    std::function<void()> repaint;
    ChunkScheduler scheduler;
    ChunkResultQueue results;
    std::atomic<size_t> mostWaitingBytes{kMostWaitingBytes};
    BuildGate gridGate;
    std::vector<DetailLevel> levels;
    std::shared_ptr<const ChunkFlags> filledChunks;
    std::atomic<bool> cancelLevels{false};  // the grid is about to go: the levels job stops
    std::atomic<bool> levelsMade{false};    // the coarse levels' models are made
    std::atomic<uint64_t> meshBytes{0};     // of the grid's meshes, as built
    std::atomic<uint64_t> meshBudget{0};    // see SetMeshBudget
    ChunkBuildStats stats;
    std::vector<std::unique_ptr<ChunkBuildWorker>> workers;

    std::function<void(int)> jobHook;
    bool started = false;  // Start was called: work is done by the workers
    std::mutex failureLock;
    std::string firstFailure;  // failureLock
    std::string notice;        // failureLock

    void WakeWorkers();
    // Keeps the first failure; `abandon` drops all the grid's work too.
    void Fail(const std::string& failure, bool abandon);
    // Counts a mesh built at `level` against the budget, and stops the finer levels past it.
    void CountMesh(size_t level, const IChunkRenderData& mesh);
    // Does one job taken from the queue. @throw whatever building throws (std::bad_alloc)
    void Build(const ChunkScheduler::Job& job);
    // Makes the coarse levels' models (the levels job); false when it was cancelled.
    bool MakeLevels();
    // What a chunk is built for: the grid's first build of it; a mesh of its own for BuildApart
    // (its own cache files, not counted in the stats); or its faces recorded again for a
    // recompile of a mesh that dropped them (not counted either).
    enum class Purpose { Grid, Apart, Again };
    std::unique_ptr<IChunkRenderData> BuildChunk(int level, int x, int z, const Point3i& min,
                                                 const Point3i& max, Purpose purpose = Purpose::Grid);
    // The faces that close the cuts of the clip box for chunk (x, z) of a level; a coarse level's
    // are also its edges towards its neighbours.
    std::vector<CapFace> CutCapOf(int level, int x, int z, const Point3i& min, const Point3i& max);
    // The clip box in a level's cells: every cell any of whose own is shown.
    Point3i LevelClip(int level, const Point3i& cell, bool upper) const;
};

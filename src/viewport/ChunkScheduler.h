#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geometry/Geometry.h"
#include "viewport/ChunkFlags.h"

class ChunkMesh;

enum ChunkState : uint8_t { ChunkIdle = 0, ChunkBuild = 1, ChunkRecompile = 2 };

// A queued chunk (its index in the grid) and the grid it was queued for. Index kLevelsJob is the
// one job that makes the coarse models.
struct ChunkQueueEntry {
    int index = 0;
    uint64_t generation = 0;
};

// How the grid's chunks are laid out: one block of chunks a level of detail, the full one first.
struct ChunkLevelLayout {
    int first = 0;  // index of the level's chunk (0, 0)
    int chunksX = 0;
    int chunksZ = 0;
    int factor = 1;        // cells of the schematic a cell of the level stands for, along each axis
    int columnHeight = 0;  // the level's cells up
};

// The build bookkeeping of a chunk grid: which chunks wait to be built or recompiled, the order
// they are taken in, the clip box the work is done against, and the grid's generation, by which
// work queued for a grid that is gone is dropped. It holds no meshes to draw (the GL thread owns
// those); it knows which chunks have one and keeps each one's recorded faces, which it hands with
// a recompile to one worker at a time. Work is taken in this order: the job that makes the coarse levels,
// recompiles (the coarsest level first), builds of coarse chunks (the coarsest level first), then
// builds at full detail; within each, the chunk nearest the focus (where the camera is) first.
//
// Threads: any; one mutex guards everything, and no call holds it while calling out.
class ChunkScheduler {
public:
    static constexpr int kLevelsJob = -1;

    // One piece of work taken by a worker.
    struct Job {
        ChunkQueueEntry entry;
        ChunkState state = ChunkIdle;  // ChunkIdle: queued for a grid that is gone; nothing to do
        Point3i clipMin;
        Point3i clipMax;
        // For a recompile: the chunk's recorded faces, this job's alone until it is finished.
        std::shared_ptr<ChunkMesh> recorded;
        int Index() const { return entry.index; }
        uint64_t Generation() const { return entry.generation; }
    };

    // Drops the grid and everything queued for it; idle from now on.
    void Clear();
    // Drops everything queued for the grid (which stays, with the meshes it knows of): idle once
    // the jobs under way are finished.
    void Abandon();
    // A new grid of idle chunks laid out as `levels` with its clip box; what was queued is dropped.
    // Chunks that `filled` does not mark (by grid index; every chunk when it is null) hold nothing
    // to build and are never queued.
    void Reset(const std::vector<ChunkLevelLayout>& levels, const Point3i& clipMin, const Point3i& clipMax,
               const ChunkFlags* filled = nullptr);

    // Queues every idle chunk of the first `levelCount` levels: one without a mesh for building
    // and, when `rebuild` is set, one with a mesh for recompiling.
    void Queue(bool rebuild, int levelCount = 1);
    // Queues the job that makes the coarse levels.
    void QueueLevels();
    // No more builds of the levels finer than `level` (0 is the finest): what is queued of them is
    // dropped, and their chunks without a mesh stay so (Queue queues none) until the next Reset.
    void StopBuildsFinerThan(int level);
    // The first piece of work in the order above, or nothing when the queue is empty.
    std::optional<Job> Take();
    // Ends a job taken from the current grid: the chunk goes idle, or, when the clip box changed
    // while it was away and it has a mesh, is queued once more for a recompile. A build that made
    // a mesh says so with `hasMesh` and hands over the mesh's recorded faces (may be null: a mesh
    // that cannot be compiled apart is left as it is by recompiles).
    void Finish(const Job& job, bool hasMesh, std::shared_ptr<ChunkMesh> recorded = nullptr);
    // The current grid's generation: work and results that carry another are for a grid that is
    // gone.
    uint64_t Generation();
    // Whether chunk `index` of the current grid has a mesh (built, perhaps not yet handed over).
    bool HasMesh(int index);
    // Where the camera is, in cells of the schematic (x and z): nearer chunks are taken first.
    void SetFocus(float x, float z);

    bool IsIdle();
    // Waits until IsIdle, at most `timeout`, or until Nudge. Returns IsIdle.
    bool WaitUntilIdle(std::chrono::milliseconds timeout);
    // Ends a wait of WaitUntilIdle early (the workers wait for what they built to be taken).
    void Nudge();

    Point3i ClipMin();
    Point3i ClipMax();
    // Moves the top of the clip box by `delta` within 0..height; true when it moved.
    bool MoveClipTop(int delta, int height);
    void SetClipTop(int top);
    // The whole clip box; true when it changed.
    bool SetClip(const Point3i& min, const Point3i& max);

private:
    std::mutex lock;
    std::condition_variable idleCondition;  // pending reached 0, or nudged
    bool nudged = false;
    std::vector<ChunkQueueEntry> queue;
    ZeroTable<uint8_t> states;  // ChunkState per chunk: ChunkIdle (0) to begin with
    std::vector<bool> hasMesh;  // per chunk
    // Of the chunks with a mesh, for recompiles: kept by index, as most of a large grid is often
    // empty.
    std::unordered_map<int, std::shared_ptr<ChunkMesh>> recorded;
    std::vector<ChunkLevelLayout> levels;
    std::vector<std::vector<int>> work;  // per level, its chunks that are not empty
    int chunkCount = 0;
    uint64_t generation = 0;
    int pending = 0;      // chunks not ChunkIdle, and the levels job while queued or running
    int finestBuilt = 0;  // levels finer than this one get no builds (StopBuildsFinerThan)
    Point3i clipMin;
    Point3i clipMax;
    float focusX = 0;
    float focusZ = 0;
    bool sorted = true;  // the queue is in the order of taking, the first at the back
    static constexpr float kFocusStep = 8;

    void DropAllLocked();
    // The level grid index `index` lies in.
    size_t LevelOfLocked(int index) const;
    // Smaller first: the tier of the work, then the distance from the focus.
    std::pair<int, float> RankLocked(const ChunkQueueEntry& entry) const;
};

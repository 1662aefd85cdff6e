#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "geometry/Geometry.h"

enum ChunkState : uint8_t { ChunkIdle = 0, ChunkBuild = 1, ChunkRecompile = 2 };

// A queued chunk and the grid it was queued for.
struct ChunkQueueEntry {
    int x = 0;
    int z = 0;
    uint64_t generation = 0;
};

// The build bookkeeping of a chunk grid: which chunks wait to be built or recompiled, the order
// they are taken in (the last queued first), the clip box the work is done against, and the grid's
// generation, by which work queued for a grid that is gone is dropped. It holds no meshes: whether
// a chunk has one is asked of the caller.
//
// Threads: any; one mutex guards everything, and no call holds it while calling out except
// Queue, whose question must not lock.
class ChunkScheduler {
public:
    // One piece of work taken by a worker.
    struct Job {
        ChunkQueueEntry entry;
        ChunkState state = ChunkIdle;  // ChunkIdle: queued for a grid that is gone; nothing to do
        Point3i clipMin;
        Point3i clipMax;
        int Index(int chunksX) const { return chunksX * entry.z + entry.x; }
    };

    // Drops the grid and everything queued for it; idle from now on.
    void Clear();
    // A new grid of chunksX x chunksZ idle chunks with its clip box; what was queued is dropped.
    void Reset(int chunksX, int chunksZ, const Point3i& clipMin, const Point3i& clipMax);

    // Queues every idle chunk: one without a mesh for building and, when `rebuild` is set, one
    // with a mesh for recompiling. `hasMesh(index)` is asked with the lock held.
    void Queue(const std::function<bool(int index)>& hasMesh, bool rebuild);
    // The newest queued piece of work, or nothing when the queue is empty.
    std::optional<Job> Take();
    // Ends a job taken from the current grid: the chunk goes idle, or, when the clip box changed
    // while it was away and it has a mesh, is queued once more for a recompile.
    void Finish(const Job& job, bool hasMesh);

    bool IsIdle();
    // Waits until IsIdle, at most `timeout`. Returns IsIdle.
    bool WaitUntilIdle(std::chrono::milliseconds timeout);

    Point3i ClipMin();
    Point3i ClipMax();
    // Moves the top of the clip box by `delta` within 0..height; true when it moved.
    bool MoveClipTop(int delta, int height);
    void SetClipTop(int top);
    // The whole clip box; true when it changed.
    bool SetClip(const Point3i& min, const Point3i& max);

private:
    std::mutex lock;
    std::condition_variable idleCondition;  // pending reached 0
    std::deque<ChunkQueueEntry> queue;
    std::unique_ptr<uint8_t[]> states;  // ChunkState per chunk
    int chunksX = 0;
    int chunksZ = 0;
    uint64_t generation = 0;
    int pending = 0;  // chunks not ChunkIdle
    Point3i clipMin;
    Point3i clipMax;

    void DropAllLocked();
};

#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "mesh/CompiledBatch.h"
#include "mesh/IChunkRenderData.h"

// What a worker made of one chunk job, handed to the GL thread as an owned value: a new mesh (a
// build), or what a recompile of the chunk's recorded faces made for the mesh the GL thread has.
// Carries the grid generation its job was queued for; the GL thread drops it when that grid is gone.
struct ChunkResult {
    int index = 0;  // in the grid, every level's chunks
    uint64_t generation = 0;
    std::unique_ptr<IChunkRenderData> mesh;  // a build
    std::vector<CompiledBatch> compiled;     // a recompile (when mesh is null)
};

// Finished chunk work on its way from the workers to the GL thread, in the order it was finished.
// Threads: Push on any worker, Take on the GL thread; one lock, held only to move the list.
// Workers take no new job while it holds more than their share (ChunkBuildService::
// SetMostWaitingBytes).
// The GL thread destroys what it takes, results it drops included (a mesh may hold GL objects).
class ChunkResultQueue {
public:
    // `bytes`: the vertex data it holds (see Waiting).
    void Push(ChunkResult result, size_t bytes) {
        std::lock_guard hold(lock);
        results.push_back(std::move(result));
        waiting += bytes;
    }
    std::vector<ChunkResult> Take() {
        std::vector<ChunkResult> taken;
        std::lock_guard hold(lock);
        taken.swap(results);
        waiting = 0;
        return taken;
    }
    // The bytes of vertex data the queue holds.
    size_t Waiting() {
        std::lock_guard hold(lock);
        return waiting;
    }
    bool Empty() {
        std::lock_guard hold(lock);
        return results.empty();
    }

private:
    std::mutex lock;
    std::vector<ChunkResult> results;
    size_t waiting = 0;
};

#include "viewport/ChunkScheduler.h"

#include <algorithm>

void ChunkScheduler::DropAllLocked() {
    queue.clear();
    ++generation;
    pending = 0;
    idleCondition.notify_all();
}

void ChunkScheduler::Clear() {
    std::lock_guard hold(lock);
    DropAllLocked();
    states.reset();
    chunksX = chunksZ = 0;
}

void ChunkScheduler::Reset(int x, int z, const Point3i& min, const Point3i& max) {
    std::lock_guard hold(lock);
    DropAllLocked();
    chunksX = std::max(x, 0);
    chunksZ = std::max(z, 0);
    states = std::make_unique<uint8_t[]>(static_cast<size_t>(chunksX) * static_cast<size_t>(chunksZ));
    clipMin = min;
    clipMax = max;
}

void ChunkScheduler::Queue(const std::function<bool(int index)>& hasMesh, bool rebuild) {
    std::lock_guard hold(lock);
    for (int z = 0; z < chunksZ; ++z) {
        for (int x = 0; x < chunksX; ++x) {
            const int i = chunksX * z + x;
            if (states[i] != ChunkIdle) {
                continue;
            }
            if (!hasMesh(i)) {
                states[i] = ChunkBuild;
            } else if (rebuild) {
                states[i] = ChunkRecompile;
            } else {
                continue;
            }
            queue.push_back({x, z, generation});
            ++pending;
        }
    }
}

std::optional<ChunkScheduler::Job> ChunkScheduler::Take() {
    std::lock_guard hold(lock);
    if (queue.empty()) {
        return std::nullopt;
    }
    Job job;
    job.entry = queue.back();
    queue.pop_back();
    if (job.entry.generation != generation) {
        return job;  // made for a grid that is gone: ChunkIdle
    }
    job.state = static_cast<ChunkState>(states[job.Index(chunksX)]);
    job.clipMin = clipMin;
    job.clipMax = clipMax;
    return job;
}

void ChunkScheduler::Finish(const Job& job, bool hasMesh) {
    std::lock_guard hold(lock);
    if (job.state == ChunkIdle || job.entry.generation != generation) {
        return;
    }
    const int i = job.Index(chunksX);
    if (hasMesh && !(job.clipMin == clipMin && job.clipMax == clipMax)) {
        // The clip box changed while this chunk was away (Queue skips chunks that are not idle):
        // compile it again against the new one.
        states[i] = ChunkRecompile;
        queue.push_back({job.entry.x, job.entry.z, generation});
        return;
    }
    states[i] = ChunkIdle;
    if (--pending == 0) {
        idleCondition.notify_all();
    }
}

bool ChunkScheduler::IsIdle() {
    std::lock_guard hold(lock);
    return pending == 0;
}

bool ChunkScheduler::WaitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock hold(lock);
    return idleCondition.wait_for(hold, timeout, [this] { return pending == 0; });
}

Point3i ChunkScheduler::ClipMin() {
    std::lock_guard hold(lock);
    return clipMin;
}

Point3i ChunkScheduler::ClipMax() {
    std::lock_guard hold(lock);
    return clipMax;
}

bool ChunkScheduler::MoveClipTop(int delta, int height) {
    std::lock_guard hold(lock);
    const int top = std::clamp(clipMax.Y + delta, 0, std::max(height, 0));
    const bool moved = top != clipMax.Y;
    clipMax.Y = top;
    return moved;
}

void ChunkScheduler::SetClipTop(int top) {
    std::lock_guard hold(lock);
    clipMax.Y = top;
}

bool ChunkScheduler::SetClip(const Point3i& min, const Point3i& max) {
    std::lock_guard hold(lock);
    const bool changed = !(min == clipMin && max == clipMax);
    clipMin = min;
    clipMax = max;
    return changed;
}

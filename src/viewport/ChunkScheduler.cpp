/*
 * Keeps the queue of chunk jobs and hands them out by rank, guarding all its state with one lock.
 * Reset lays out a grid, Queue marks idle chunks for a build or a recompile, Take gives out the
 * most urgent job, and Finish returns the chunk to idle or queues it again. The generation ties
 * each entry to its grid, so work for a replaced one is dropped. pending counts the current grid's
 * jobs both queued and taken, and the scheduler is idle when it reaches zero. Methods ending in
 * Locked expect the caller to hold the lock.
 */
#include "viewport/ChunkScheduler.h"

#include <algorithm>
#include <cmath>

#include "mesh/ChunkMesh.h"

// Raising the generation disowns jobs still out with workers: Finish ignores them, so pending can
// go to zero here without being counted down again later.
void ChunkScheduler::DropAllLocked() {
    queue.clear();
    ++generation;
    pending = 0;
    idleCondition.notify_all();
}

// Empties the queue but keeps the grid and what is known of its meshes. Jobs already taken stay in
// pending until Finish, so waiters are woken here only if none is out.
void ChunkScheduler::Abandon() {
    std::lock_guard hold(lock);
    for (const ChunkQueueEntry& entry : queue) {
        if (entry.generation != generation) {
            continue;  // counted for no grid
        }
        if (entry.index != kLevelsJob) {
            states[static_cast<size_t>(entry.index)] = ChunkIdle;
        }
        --pending;
    }
    queue.clear();
    if (pending == 0) {
        idleCondition.notify_all();
    }
}

void ChunkScheduler::Clear() {
    std::lock_guard hold(lock);
    DropAllLocked();
    states = ZeroTable<uint8_t>();
    hasMesh.clear();
    recorded.clear();
    levels.clear();
    work.clear();
    chunkCount = 0;
}

void ChunkScheduler::Reset(const std::vector<ChunkLevelLayout>& layout, const Point3i& min,
                           const Point3i& max, const ChunkFlags* filled) {
    std::lock_guard hold(lock);
    DropAllLocked();
    levels = layout;
    chunkCount = 0;
    for (const ChunkLevelLayout& level : levels) {
        // The levels share one index range, so the count is the highest end of any: a 4 x 4 level
        // from 0 and a 2 x 2 level from 16 give 20.
        chunkCount =
            std::max(chunkCount, level.first + std::max(level.chunksX, 0) * std::max(level.chunksZ, 0));
    }
    states = ZeroTable<uint8_t>(static_cast<size_t>(chunkCount));
    hasMesh.assign(static_cast<size_t>(chunkCount), false);
    recorded.clear();
    work.assign(levels.size(), {});
    for (size_t l = 0; l < levels.size(); ++l) {
        const ChunkLevelLayout& level = levels[l];
        for (int i = level.first; i < level.first + level.chunksX * level.chunksZ; ++i) {
            if (filled == nullptr || (*filled)[static_cast<size_t>(i)] != 0) {
                work[l].push_back(i);
            }
        }
    }
    clipMin = min;
    clipMax = max;
    finestBuilt = 0;
}

// Needs the levels in ascending order of first. With levels starting at 0 and 16, index 17 gives
// level 1 and index 5 gives level 0.
size_t ChunkScheduler::LevelOfLocked(int index) const {
    size_t l = levels.size();
    while (l > 1 && index < levels[l - 1].first) {
        --l;
    }
    return l == 0 ? 0 : l - 1;
}

// The limit only rises until the next Reset. With 2, queued builds of levels 0 and 1 are dropped;
// recompiles, the levels job and builds already taken go on. Removing entries keeps the others in
// order, so no new sort is needed.
void ChunkScheduler::StopBuildsFinerThan(int level) {
    std::lock_guard hold(lock);
    finestBuilt = std::max(finestBuilt, level);
    std::erase_if(queue, [&](const ChunkQueueEntry& entry) {
        if (entry.generation != generation || entry.index == kLevelsJob ||
            static_cast<int>(LevelOfLocked(entry.index)) >= finestBuilt ||
            states[static_cast<size_t>(entry.index)] != ChunkBuild) {
            return false;
        }
        states[static_cast<size_t>(entry.index)] = ChunkIdle;
        --pending;
        return true;
    });
    if (pending == 0) {
        idleCondition.notify_all();
    }
}

// Takes levels from the finest, 0, up to levelCount. Only idle chunks are queued, so a chunk never
// has two jobs at once.
void ChunkScheduler::Queue(bool rebuild, int levelCount) {
    std::lock_guard hold(lock);
    for (int l = 0; l < std::min(levelCount, static_cast<int>(levels.size())); ++l) {
        for (const int i : work[static_cast<size_t>(l)]) {
            if (states[static_cast<size_t>(i)] != ChunkIdle) {
                continue;
            }
            if (!hasMesh[static_cast<size_t>(i)]) {
                // The limit holds back first builds only; a chunk that already has a mesh is still
                // recompiled.
                if (l < finestBuilt) {
                    continue;
                }
                states[static_cast<size_t>(i)] = ChunkBuild;
            } else if (rebuild) {
                states[static_cast<size_t>(i)] = ChunkRecompile;
            } else {
                continue;
            }
            queue.push_back({i, generation});
            sorted = false;
            ++pending;
        }
    }
}

void ChunkScheduler::QueueLevels() {
    std::lock_guard hold(lock);
    queue.push_back({kLevelsJob, generation});
    sorted = false;
    ++pending;
}

// Measured from the last focus stored, not the last one passed in, so small steps add up until
// they reach kFocusStep.
void ChunkScheduler::SetFocus(float x, float z) {
    std::lock_guard hold(lock);
    // Sorting again for a step of a few cells would change little.
    if (std::abs(x - focusX) + std::abs(z - focusZ) >= kFocusStep) {
        focusX = x;
        focusZ = z;
        sorted = false;
    }
}

std::pair<int, float> ChunkScheduler::RankLocked(const ChunkQueueEntry& entry) const {
    if (entry.index == kLevelsJob || entry.generation != generation) {
        return {0, 0.0f};  // the levels job, or one whose grid is gone and only needs dropping
    }
    if (levels.empty()) {
        return {0, 0.0f};
    }
    const size_t l = LevelOfLocked(entry.index) + 1;
    const ChunkLevelLayout& level = levels[l - 1];
    const int local = entry.index - level.first;
    // In cells, 16 to a chunk at factor 1. At factor 2, local index 5 in rows of 4 is column 1,
    // row 1, with its middle at (48, 48).
    const float size = 16.0f * static_cast<float>(level.factor);
    const float dx = (static_cast<float>(local % level.chunksX) + 0.5f) * size - focusX;
    const float dz = (static_cast<float>(local / level.chunksX) + 0.5f) * size - focusZ;
    // Coarser levels before finer ones: the deeper the level, the later its tier.
    const int depth = static_cast<int>(levels.size() - l);  // 0 for the coarsest
    // Lower tiers go first. With three levels, recompiles get tiers 1 to 3 and builds 4 to 6, the
    // coarsest first in each; distance decides only within a tier.
    const int tier = states[static_cast<size_t>(entry.index)] == ChunkRecompile
                         ? 1 + depth
                         : 1 + static_cast<int>(levels.size()) + depth;
    return {tier, dx * dx + dz * dz};
}

// Sorts only after something changed the order, then pops from the back. pending is left alone,
// since a taken job counts until Finish.
std::optional<ChunkScheduler::Job> ChunkScheduler::Take() {
    std::lock_guard hold(lock);
    if (queue.empty()) {
        return std::nullopt;
    }
    if (!sorted) {
        // The first to take at the back.
        std::vector<std::pair<std::pair<int, float>, ChunkQueueEntry>> ranked;
        ranked.reserve(queue.size());
        for (const ChunkQueueEntry& entry : queue) {
            ranked.emplace_back(RankLocked(entry), entry);
        }
        // Of equal ranks, the one queued first is taken first.
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::reverse(ranked.begin(), ranked.end());
        for (size_t i = 0; i < ranked.size(); ++i) {
            queue[i] = ranked[i].second;
        }
        sorted = true;
    }
    const size_t best = queue.size() - 1;
    Job job;
    job.entry = queue[best];
    queue.pop_back();
    if (job.entry.generation != generation) {
        return job;  // made for a grid that is gone: ChunkIdle
    }
    job.state = job.entry.index == kLevelsJob
                    ? ChunkBuild
                    : static_cast<ChunkState>(states[static_cast<size_t>(job.entry.index)]);
    job.clipMin = clipMin;
    job.clipMax = clipMax;
    if (job.state == ChunkRecompile) {
        const auto found = recorded.find(job.entry.index);
        job.recorded = found != recorded.end() ? found->second : nullptr;
    }
    return job;
}

// Must follow each job taken, or pending never reaches zero.
void ChunkScheduler::Finish(const Job& job, bool madeMesh, std::shared_ptr<ChunkMesh> faces) {
    std::lock_guard hold(lock);
    if (job.state == ChunkIdle || job.entry.generation != generation) {
        return;
    }
    const int i = job.Index();
    if (i != kLevelsJob) {
        const auto at = static_cast<size_t>(i);
        if (job.state == ChunkBuild && madeMesh) {
            hasMesh[at] = true;
            if (faces != nullptr) {
                recorded[i] = std::move(faces);
            } else {
                recorded.erase(i);
            }
        }
        if (hasMesh[at] && !(job.clipMin == clipMin && job.clipMax == clipMax)) {
            // The clip box changed while this chunk was away (Queue skips chunks that are not
            // idle): compile it again against the new one.
            states[static_cast<size_t>(i)] = ChunkRecompile;
            // pending stays the same: the finished job's count passes to the new entry, so no
            // waiter sees an idle moment in between.
            queue.push_back({i, generation});
            sorted = false;
            return;
        }
        states[static_cast<size_t>(i)] = ChunkIdle;
    }
    if (--pending == 0) {
        idleCondition.notify_all();
    }
}

uint64_t ChunkScheduler::Generation() {
    std::lock_guard hold(lock);
    return generation;
}

bool ChunkScheduler::HasMesh(int index) {
    std::lock_guard hold(lock);
    return index >= 0 && static_cast<size_t>(index) < hasMesh.size() && hasMesh[static_cast<size_t>(index)];
}

bool ChunkScheduler::IsIdle() {
    std::lock_guard hold(lock);
    return pending == 0;
}

// Returns false on a timeout or a nudge while jobs remain. A nudge sent before the wait ends it at
// once, and is used up by it.
bool ChunkScheduler::WaitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock hold(lock);
    idleCondition.wait_for(hold, timeout, [this] { return pending == 0 || nudged; });
    nudged = false;
    return pending == 0;
}

void ChunkScheduler::Nudge() {
    {
        std::lock_guard hold(lock);
        nudged = true;
    }
    idleCondition.notify_all();
}

Point3i ChunkScheduler::ClipMin() {
    std::lock_guard hold(lock);
    return clipMin;
}

Point3i ChunkScheduler::ClipMax() {
    std::lock_guard hold(lock);
    return clipMax;
}

// From a top of 60, a delta of 10 at height 64 gives 64 and true; repeating it gives false.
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

// Only stores the box. Meshes follow when Queue is called with rebuild, or when Finish finds a job
// taken under the old box.
bool ChunkScheduler::SetClip(const Point3i& min, const Point3i& max) {
    std::lock_guard hold(lock);
    const bool changed = !(min == clipMin && max == clipMax);
    clipMin = min;
    clipMax = max;
    return changed;
}

#include "viewport/ChunkBuildService.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>

#include "mesh/ChunkMesh.h"
#include "mesh/CubeTable.h"
#include "mesh/Downsample.h"
#include "render/BuildRenderer.h"
#include "render/GLChunkRenderData.h"
#include "render/RendererBase.h"
#include "resources/ResourceHub.h"
#include "viewport/ChunkMesher.h"
#include "world/MemoryBudget.h"
#include "world/Schematic.h"
#include "world/SideBySide.h"

std::vector<ChunkLevelLayout> LayOutLevels(const Point3i& size, int coarseFrom) {
    std::vector<ChunkLevelLayout> layout;
    ChunkLevelLayout full;
    full.chunksX = (std::max(size.X, 0) + 15) / 16;
    full.chunksZ = (std::max(size.Z, 0) + 15) / 16;
    full.columnHeight = size.Y;
    layout.push_back(full);
    if (std::max(full.chunksX, full.chunksZ) <= coarseFrom) {
        return layout;
    }
    int width = size.X, height = size.Y, length = size.Z;
    while (layout.back().factor < 16 && (layout.back().chunksX > 1 || layout.back().chunksZ > 1)) {
        width = (width + 1) / 2, height = (height + 1) / 2, length = (length + 1) / 2;
        const ChunkLevelLayout& finer = layout.back();
        ChunkLevelLayout coarse;
        coarse.factor = 2 * finer.factor;
        coarse.first = finer.first + finer.chunksX * finer.chunksZ;
        coarse.chunksX = (width + 15) / 16;
        coarse.chunksZ = (length + 15) / 16;
        coarse.columnHeight = height;
        layout.push_back(coarse);
    }
    return layout;
}

std::shared_ptr<const ChunkFlags> FindFilledChunks(const std::vector<ChunkLevelLayout>& layout,
                                                   const Schematic& world) {
    if (layout.empty()) {
        return nullptr;
    }
    const ChunkLevelLayout& top = layout.back();
    auto filled = std::make_shared<ChunkFlags>(static_cast<size_t>(top.first + top.chunksX * top.chunksZ));
    ChunkFlags& flags = *filled;
    const ChunkLevelLayout& full = layout.front();
    std::vector<int> marked;  // this level's chunks that hold blocks
    for (int z = 0; z < full.chunksZ; ++z) {
        for (int x = 0; x < full.chunksX; ++x) {
            if (!world.ColumnIsAir(16 * x, 16 * z)) {
                marked.push_back(full.first + full.chunksX * z + x);
            }
        }
    }
    for (size_t l = 0; l < layout.size(); ++l) {
        std::vector<int> coarser;
        for (const int index : marked) {
            flags[static_cast<size_t>(index)] = 1;
            if (l + 1 < layout.size()) {
                const ChunkLevelLayout& level = layout[l];
                const ChunkLevelLayout& next = layout[l + 1];
                const int x = (index - level.first) % level.chunksX,
                          z = (index - level.first) / level.chunksX;
                const int parent = next.first + next.chunksX * (z / 2) + x / 2;
                if (flags[static_cast<size_t>(parent)] == 0 &&
                    (coarser.empty() || coarser.back() != parent)) {
                    coarser.push_back(parent);
                    flags[static_cast<size_t>(parent)] = 1;
                }
            }
        }
        marked = std::move(coarser);
    }
    return filled;
}

ChunkBuildService::ChunkBuildService(RendererBase* renderer, std::function<void()> repaint)
    : renderer(renderer), repaint(std::move(repaint)) {
    for (int i = WorkerCount(); i > 0; --i) {
        workers.push_back(std::make_unique<ChunkBuildWorker>(this));
    }
}

ChunkBuildService::~ChunkBuildService() {
    Stop();
}

int ChunkBuildService::WorkerCount() {
    if (const char* value = std::getenv("CUBISCOPE_WORKERS")) {
        char* end = nullptr;
        const long count = std::strtol(value, &end, 10);
        if (end != value && *end == '\0' && count >= 1 && count <= 64) {
            return static_cast<int>(count);
        }
    }
    // As many as the cores: the workers run at a lower priority (see ChunkBuildWorker), so drawing
    // still takes a core first when it needs one.
    // Under a limit on the address space, no more than it holds: each worker reserves a stack, a
    // share of the allocator's arenas and a script engine of its own.
    return ThreadsWithin(uint64_t{160} << 20, UsableCpus());
}

void ChunkBuildService::Start() {
    started = true;
    bool any = false;
    for (auto& worker : workers) {
        worker->Start();
        any = any || worker->IsRunning();
    }
    if (!any && !workers.empty()) {
        // No thread could be had (a limit on threads or memory): nothing queued would ever be
        // done, so nothing waits for it.
        Fail("no build worker could be started", true);
    }
}

void ChunkBuildService::Fail(const std::string& failure, bool abandon) {
    {
        std::lock_guard hold(failureLock);
        if (firstFailure.empty()) {
            try {
                firstFailure = failure;
            } catch (const std::bad_alloc&) {
                firstFailure = {};
            }
        }
    }
    if (abandon) {
        scheduler.Abandon();
    }
}

std::string ChunkBuildService::Notice() {
    std::lock_guard hold(failureLock);
    return notice;
}

uint64_t ChunkBuildService::MeshBudget() const {
    const uint64_t set = meshBudget.load();
    return set != 0 ? set : MemoryBudget() / 2;
}

void ChunkBuildService::CountMesh(size_t level, const IChunkRenderData& mesh) {
    const uint64_t budget = MeshBudget();
    if ((meshBytes += mesh.Bytes()) <= budget || level + 1 >= levels.size()) {
        return;  // the coarsest level is drawn whole whatever it takes
    }
    scheduler.StopBuildsFinerThan(static_cast<int>(level) + 1);
    std::lock_guard hold(failureLock);
    if (notice.empty()) {
        notice = "drawn coarser: its meshes would pass their share of the memory limit (" +
                 MemoryText(budget) + ")";
    }
}

void ChunkBuildService::Stop() {
    cancelLevels = true;  // a levels job under way stops early
    for (auto& worker : workers) {
        worker->Stop();
    }
    cancelLevels = false;
}

void ChunkBuildService::WakeWorkers() {
    for (auto& worker : workers) {
        worker->Wake();
    }
}

void ChunkBuildService::ResetGrid(Schematic* world) {
    {
        cancelLevels = true;
        std::unique_lock grid(gridGate);
        cancelLevels = false;
        levels.clear();
        filledChunks = nullptr;
        {
            std::lock_guard hold(failureLock);
            firstFailure.clear();
            notice.clear();
        }
        levelsMade = false;
        meshBytes = 0;
        if (world == nullptr) {
            scheduler.Clear();
        } else {
            const std::vector<ChunkLevelLayout> layout =
                LayOutLevels({world->Width, world->Height, world->Length}, kCoarseFromChunks);
            for (const ChunkLevelLayout& level : layout) {
                levels.push_back({level, level.first == 0 ? world : nullptr, nullptr});
            }
            filledChunks = FindFilledChunks(layout, *world);
            scheduler.Reset(layout, {0, 0, 0}, {world->Width, world->Height, world->Length},
                            filledChunks.get());
            if (levels.size() > 1) {
                scheduler.QueueLevels();
            }
        }
    }
    // What the old grid left: dropped here rather than when next taken, so it holds no memory.
    TakeResults();
}

void ChunkBuildService::Queue(bool rebuild) {
    if (levels.empty()) {
        return;
    }
    // The coarse levels' chunks once their models are made (the levels job queues them).
    const bool made = levels.size() > 1 && levelsMade.load();
    scheduler.Queue(rebuild, made ? static_cast<int>(levels.size()) : 1);
    if (started &&
        std::none_of(workers.begin(), workers.end(), [](const auto& w) { return w->IsRunning(); })) {
        Start();
    }
    WakeWorkers();
}

std::vector<ChunkResult> ChunkBuildService::TakeResults() {
    const bool full = results.Waiting() > mostWaitingBytes;
    std::vector<ChunkResult> taken = results.Take();
    if (full) {
        WakeWorkers();  // they wait for room
    }
    const uint64_t current = scheduler.Generation();
    std::erase_if(taken, [current](const ChunkResult& result) { return result.generation != current; });
    return taken;
}

bool ChunkBuildService::BuildNext() {
    if (results.Waiting() > mostWaitingBytes) {
        // The GL thread takes what is built (a waiter for idle is let go to do so), and
        // TakeResults wakes the workers.
        scheduler.Nudge();
        repaint();
        return false;
    }
    std::shared_lock grid(gridGate);
    // A job that fails ends as one that made nothing, and its failure goes to the GL thread: a
    // worker never ends the process or leaves work pending. Memory that cannot be had ends all of
    // the grid's work (what is queued is dropped): the command ends, the viewer keeps what it has.
    std::optional<ChunkScheduler::Job> job;
    std::string failure;
    bool memory = false;
    try {
        job = scheduler.Take();
        if (!job) {
            return false;
        }
        if (job->state == ChunkIdle) {
            return true;  // made for a grid that is gone
        }
        if (MemoryExhausted()) {
            throw std::bad_alloc();
        }
        Build(*job);
        return true;
    } catch (const std::bad_alloc&) {
        memory = true;
    } catch (const std::system_error& e) {
        // A thread that could not be had (the software GL driver's, a decoder's) is memory too.
        memory = e.code() == std::errc::resource_unavailable_try_again;
        failure = e.what();
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "an unknown error";
    }
    Fail(memory ? "out of memory" : failure, memory || !job);
    if (job) {
        scheduler.Finish(*job, false);
    }
    repaint();
    return true;
}

std::string ChunkBuildService::Failure() {
    std::lock_guard hold(failureLock);
    return firstFailure;
}

void ChunkBuildService::Build(const ChunkScheduler::Job& job) {
    const int i = job.Index();
    if (jobHook) {
        jobHook(i);
    }
    if (i == ChunkScheduler::kLevelsJob) {
        if (MakeLevels()) {
            levelsMade = true;
            // Queued before the job ends, so that the service never looks idle in between.
            scheduler.Queue(false, static_cast<int>(levels.size()));
        }
        scheduler.Finish(job, false);
        WakeWorkers();
        return;
    }
    int l = static_cast<int>(levels.size()) - 1;
    while (l > 0 && i < levels[static_cast<size_t>(l)].layout.first) {
        --l;
    }
    const ChunkLevelLayout& level = levels[static_cast<size_t>(l)].layout;
    const int x = (i - level.first) % level.chunksX, z = (i - level.first) / level.chunksX;
    const Point3i min = LevelClip(l, job.clipMin, false), max = LevelClip(l, job.clipMax, true);
    ChunkResult result{i, job.Generation(), nullptr, {}};
    std::shared_ptr<ChunkMesh> recorded;
    if (job.state == ChunkBuild) {
        result.mesh = BuildChunk(l, x, z, min, max);
        recorded = result.mesh->Recorded();
        CountMesh(static_cast<size_t>(l), *result.mesh);
        ++(l == 0 ? stats.chunksBuilt : stats.coarseChunksBuilt);
    } else if (job.state == ChunkRecompile && job.recorded != nullptr && job.recorded->FacesDropped()) {
        // No block renderer drew it, so its faces were not kept: recorded again, and kept from now
        // on, as the clip box is on the move.
        const std::unique_ptr<IChunkRenderData> again = BuildChunk(l, x, z, min, max, Purpose::Again);
        if (auto* gl = dynamic_cast<GLChunkRenderData*>(again.get()); gl != nullptr) {
            result.compiled = gl->TakeCompiled();
            job.recorded->TakeFacesOf(gl->Mesh());
        }
        if (l == 0) {
            ++stats.chunksRecompiled;
            ++stats.chunksRecordedAgain;
        }
    } else if (job.state == ChunkRecompile && job.recorded != nullptr) {
        BuildHold hold;  // a coarse level's caps ask the hub how its liquids look
        if (l > 0 && renderer->Hub() != nullptr) {
            hold = renderer->Hub()->HoldBuilds();
        }
        job.recorded->SetCap(min, max, CutCapOf(l, x, z, min, max));
        result.compiled = job.recorded->Compile(min, max);
        if (l == 0) {
            ++stats.chunksRecompiled;
        }
    }
    const bool made = result.mesh != nullptr;
    if (made || job.recorded != nullptr) {
        size_t bytes = made ? result.mesh->Bytes() : 0;
        for (const CompiledBatch& batch : result.compiled) {
            bytes += batch.vertices.size() * sizeof(MeshVertex);
        }
        // Handed over before the job ends: a recompile queued by Finish comes after it.
        results.Push(std::move(result), bytes);
    }
    scheduler.Finish(job, made, std::move(recorded));
    repaint();
}

std::vector<CompiledBatch> ChunkBuildService::BuildApart(int x, int z, const Point3i& min,
                                                         const Point3i& max) {
    std::shared_lock grid(gridGate);
    if (levels.empty() || levels.front().world == nullptr) {
        return {};
    }
    const std::unique_ptr<IChunkRenderData> mesh = BuildChunk(0, x, z, min, max, Purpose::Apart);
    auto* gl = dynamic_cast<GLChunkRenderData*>(mesh.get());
    return gl != nullptr ? gl->TakeCompiled() : std::vector<CompiledBatch>{};
}

bool ChunkBuildService::MakeLevels() {
    BuildHold hold;
    if (renderer->Hub() != nullptr) {
        hold = renderer->Hub()->HoldBuilds();
    }
    const CubeTable* cubes = renderer->Hub() != nullptr ? renderer->Hub()->Cubes() : nullptr;
    for (size_t l = 1; l < levels.size(); ++l) {
        std::unique_ptr<Schematic> coarse = Downsample(*levels[l - 1].world, cubes, &cancelLevels);
        if (coarse == nullptr) {
            return false;
        }
        levels[l].coarse = std::move(coarse);
        levels[l].world = levels[l].coarse.get();
    }
    return true;
}

Point3i ChunkBuildService::LevelClip(int level, const Point3i& cell, bool upper) const {
    const int f = levels[static_cast<size_t>(level)].layout.factor;
    auto scale = [&](int v) { return upper ? (v + f - 1) / f : v / f; };
    return {scale(cell.X), scale(cell.Y), scale(cell.Z)};
}

std::unique_ptr<IChunkRenderData> ChunkBuildService::BuildChunk(int l, int x, int z, const Point3i& min,
                                                                const Point3i& max, Purpose purpose) {
    const bool apart = purpose == Purpose::Apart;
    // A texture pack switch must not reload textures while scripts ask for them, and the scripts
    // this thread runs are its own until the hold ends.
    BuildHold hold;
    if (renderer->Hub() != nullptr) {
        hold = renderer->Hub()->HoldBuilds();
    }
    const DetailLevel& level = levels[static_cast<size_t>(l)];
    BuildRenderer builder(*renderer);
    // The cache names a mesh by its chunk: a coarse level's chunks are told apart by a large x.
    std::unique_ptr<IChunkRenderData> mesh(
        builder.CreateChunkRenderData(x + kLevelCacheStride * (apart ? kApartCacheLevel : l), z));
    builder.SetTarget(mesh.get(), min, max);
    // In the level's own cells: drawn `factor` times as large (the scene places them so), which
    // keeps whole-block faces whole blocks of the mesh, so that they merge as at full detail.
    const uint64_t drawn =
        FillChunk(*level.world, {16 * x, 0, 16 * z}, {16, level.layout.columnHeight, 16}, builder);
    if (l == 0 && purpose == Purpose::Grid) {
        stats.blocksRendered += drawn;
    }
    // What no block renderer drew is a function of the cells: recorded again should the clip box
    // move, rather than written to the cache at every first build (where most are never read).
    if (const std::shared_ptr<ChunkMesh> recorded = mesh->Recorded();
        purpose == Purpose::Grid && recorded != nullptr && !recorded->RenderersRan()) {
        recorded->DropFacesAfterCompile();
    }
    mesh->SetCap(min, max, CutCapOf(l, x, z, min, max));
    builder.SetTarget(nullptr, min, max);
    if (renderer->Hub() != nullptr) {
        renderer->Hub()->ChunkBuilt();
    }
    return mesh;
}

std::vector<CapFace> ChunkBuildService::CutCapOf(int l, int x, int z, const Point3i& min,
                                                 const Point3i& max) {
    if (renderer->Hub() == nullptr) {
        return {};
    }
    const DetailLevel& level = levels[static_cast<size_t>(l)];
    const Point3i origin{16 * x, 0, 16 * z}, size{16, level.layout.columnHeight, 16};
    if (l == 0) {
        return CutCap(*level.world, *renderer->Hub(), origin, size, min, max);
    }
    // The cuts within the chunk's own footprint: its edges are cut too, so that a finer neighbour
    // lower than this level's cells never shows a gap.
    const Point3i low{std::max(min.X, origin.X), min.Y, std::max(min.Z, origin.Z)};
    const Point3i high{std::min(max.X, origin.X + 16), max.Y, std::min(max.Z, origin.Z + 16)};
    return CutCap(*level.world, *renderer->Hub(), origin, size, low, high, true);
}

#include <GL/glew.h>

#include "viewport/Control2DBase.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <shared_mutex>
#include <thread>

#include <wx/defs.h>

#include "geometry/Frustum.h"
#include "mesh/CubeTable.h"
#include "mesh/Downsample.h"
#include "mesh/IChunkRenderData.h"
#include "render/BuildRenderer.h"
#include "render/GLChunkRenderData.h"
#include "render/GLRenderer.h"
#include "render/RendererBase.h"
#include "resources/ResourceHub.h"
#include "viewport/ChunkMesher.h"
#include "viewport/Picking.h"
#include "world/Schematic.h"

Control2DBase::Control2DBase(RendererBase* renderer) : ControlBase(renderer) {
    for (int i = WorkerCount(); i > 0; --i) {
        workers.push_back(std::make_unique<Control2DWorker>(this));
    }
}

int Control2DBase::WorkerCount() {
    if (const char* value = std::getenv("CUBISCOPE_WORKERS")) {
        char* end = nullptr;
        const long count = std::strtol(value, &end, 10);
        if (end != value && *end == '\0' && count >= 1 && count <= 64) {
            return static_cast<int>(count);
        }
    }
    // As many as the cores: the workers run at a lower priority (see Control2DWorker), so drawing
    // still takes a core first when it needs one.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void Control2DBase::StartWorker() {
    for (auto& worker : workers) {
        worker->Start();
    }
}

Control2DBase::~Control2DBase() {
    Shutdown();
    DestroyGrid();
}

void Control2DBase::Shutdown() {
    timer.Stop();
    cancelLevels = true;  // the grid goes with the controller
    for (auto& worker : workers) {
        worker->Stop();
    }
}

void Control2DBase::DestroyGrid() {
    int total = 0;
    for (const DetailLevel& level : levels) {
        total = std::max(total, level.first + level.chunksX * level.chunksZ);
    }
    for (int i = 0; i < total && chunks != nullptr; ++i) {
        delete chunks[i].exchange(nullptr);
    }
    chunks.reset();
    levels.clear();
    boundsUpTo = ~uint64_t{0};
    chunkCount = chunksX = chunksZ = 0;
}

void Control2DBase::MakeGrid() {
    chunksX = (schematic->Width + 15) / 16;
    chunksZ = (schematic->Length + 15) / 16;
    columnHeight = schematic->Height;
    // Width and Length are 16-bit: at most 2048 x 2048 chunks.
    const size_t count =
        static_cast<size_t>(std::max(chunksX, 0)) * static_cast<size_t>(std::max(chunksZ, 0));
    chunkCount = static_cast<int>(count);
    levels.clear();
    levelsMade = false;
    DetailLevel full;
    full.world = schematic.get();
    full.chunksX = chunksX;
    full.chunksZ = chunksZ;
    full.columnHeight = columnHeight;
    levels.push_back(std::move(full));
    // Coarser levels, each half the last, until one chunk covers the whole footprint (at most 16
    // cells a cell).
    if (std::max(chunksX, chunksZ) > kCoarseFromChunks) {
        int width = schematic->Width, height = schematic->Height, length = schematic->Length;
        while (levels.back().factor < 16 && (levels.back().chunksX > 1 || levels.back().chunksZ > 1)) {
            width = (width + 1) / 2, height = (height + 1) / 2, length = (length + 1) / 2;
            DetailLevel coarse;
            coarse.factor = 2 * levels.back().factor;
            coarse.first = levels.back().first + levels.back().chunksX * levels.back().chunksZ;
            coarse.chunksX = (width + 15) / 16;
            coarse.chunksZ = (length + 15) / 16;
            coarse.columnHeight = height;
            levels.push_back(std::move(coarse));
        }
    }
    std::vector<ChunkLevelLayout> layout;
    for (const DetailLevel& level : levels) {
        layout.push_back({level.first, level.chunksX, level.chunksZ, level.factor});
    }
    const size_t total =
        static_cast<size_t>(levels.back().first + levels.back().chunksX * levels.back().chunksZ);
    chunks = std::make_unique<std::atomic<IChunkRenderData*>[]>(total);
    for (size_t i = 0; i < total; ++i) {
        chunks[i] = nullptr;
    }
    scheduler.Reset(layout, {0, 0, 0}, {schematic->Width, schematic->Height, schematic->Length});
    layers = Layers{LayerMode::All, layers.axis, 0, 0};
}

void Control2DBase::SetSchematic(std::unique_ptr<Schematic> newSchematic) {
    std::unique_ptr<Schematic> old;
    {
        // No build reads the old schematic after this, and nothing queued for it survives.
        cancelLevels = true;
        std::unique_lock grid(gridGate);
        cancelLevels = false;
        old = std::move(schematic);
        schematic = std::move(newSchematic);
        scheduler.Clear();
    }
    ResetAndRepaint();
    FrameAll();
    // The old grid's meshes are gone (Reset), so nothing refers to the old schematic any more.
    old.reset();
}

void Control2DBase::RebuildChunks() {
    if (schematic == nullptr) {
        return;
    }
    const Point3f position = camera.Position();
    const float yaw = camera.Yaw(), pitch = camera.Pitch(), zoom = camera.Zoom();
    const bool framed = framedView;
    const Layers kept = layers;
    const int top = ClipMax().Y;
    ResetAndRepaint();
    camera.Set(position, yaw, pitch);
    camera.SetZoom(zoom);
    framedView = framed;
    if (kept.mode == LayerMode::All && kept.axis == 1) {
        if (top != schematic->Height) {
            SetClipTop(top);
        }
    } else {
        SetLayers(kept);
    }
}

void Control2DBase::Frame(float yawDegrees, float downDegrees, float distance,
                          const std::optional<Point3i>& target) {
    if (schematic == nullptr) {
        return;
    }
    // The camera looks along d = (-cos p sin q, -sin p, -cos p cos q) in scene space (the
    // controller's pitch p is 180 for a level view); r and u are its right and up directions.
    const double q = yawDegrees * std::numbers::pi / 180.0;
    const double p = (180.0 + downDegrees) * std::numbers::pi / 180.0;
    const double d[3] = {-std::cos(p) * std::sin(q), -std::sin(p), -std::cos(p) * std::cos(q)};
    const double r[3] = {std::cos(q), 0, -std::sin(q)};
    const double u[3] = {-std::sin(p) * std::sin(q), std::cos(p), -std::sin(p) * std::cos(q)};
    double low[3], high[3];
    ShownBox(low, high);
    double corners[8][3];
    for (int corner = 0; corner < 8; ++corner) {
        for (int axis = 0; axis < 3; ++axis) {
            corners[corner][axis] = (corner >> axis & 1) != 0 ? high[axis] : low[axis];
        }
    }
    auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    // Of the half field of view, what the picture's margin leaves.
    constexpr double kFill = 0.96;
    const double tanV = kFill * std::tan(FieldOfView(camera.Zoom()) * std::numbers::pi / 360.0);
    const double tanH = tanV * std::max(GetViewWidth(), 1) / std::max(GetViewHeight(), 1);
    double eye[3];
    if (target) {
        // Aimed at the middle of the block, from `distance` or near enough to see all of the box.
        const double aim[3] = {16.0 * target->X + 8 + low[0],
                               16.0 * (schematic->Height - target->Y) + 8 - 8.0 * schematic->Height,
                               -(16.0 * target->Z + 8 + low[2])};
        if (distance <= 0) {
            double needed = 1;
            for (const double* c : corners) {
                const double v[3] = {c[0] - aim[0], c[1] - aim[1], c[2] - aim[2]};
                needed = std::max(needed, std::abs(dot(v, r)) / tanH - dot(v, d));
                needed = std::max(needed, std::abs(dot(v, u)) / tanV - dot(v, d));
            }
            distance = static_cast<float>(needed);
        }
        for (int axis = 0; axis < 3; ++axis) {
            eye[axis] = aim[axis] - distance * d[axis];
        }
    } else {
        const double middle[3] = {0.5 * (low[0] + high[0]), 0.5 * (low[1] + high[1]),
                                  0.5 * (low[2] + high[2])};
        // How far along the view the camera stands (C): from `distance`, or for the box fitted to
        // the picture: in the camera's frame (across a, up b, along c) every corner must keep
        // |a - A| <= tanH (c - C) and |b - B| <= tanV (c - C); the corners that reach furthest
        // past each of the four edges fix C, the tighter of the two directions winning.
        double back = dot(middle, d) - distance;
        if (distance <= 0) {
            double right = -1e300, left = -1e300, top = -1e300, bottom = -1e300;
            for (const double* c : corners) {
                const double a = dot(c, r), b = dot(c, u), along = dot(c, d);
                right = std::max(right, a - tanH * along);
                left = std::max(left, -a - tanH * along);
                top = std::max(top, b - tanV * along);
                bottom = std::max(bottom, -b - tanV * along);
            }
            back = std::min(-(right + left) / (2 * tanH), -(top + bottom) / (2 * tanV));
        }
        bool inFront = true;
        for (const double* c : corners) {
            inFront = inFront && dot(c, d) - back > 1;
        }
        // Then across and up: where the box reaches as far past one side of the picture's middle
        // as past the other (the reach on screen, a / (c - C), falls as the camera moves towards a
        // side, so halving the interval finds it). A camera inside the box aims at its middle.
        auto centre = [&](const double* axis) {
            if (!inFront) {
                return dot(middle, axis);
            }
            double low = 1e300, high = -1e300;
            for (const double* c : corners) {
                low = std::min(low, dot(c, axis));
                high = std::max(high, dot(c, axis));
            }
            for (int step = 0; step < 64; ++step) {
                const double half = 0.5 * (low + high);
                double plus = -1e300, minus = -1e300;
                for (const double* c : corners) {
                    const double depth = dot(c, d) - back;
                    plus = std::max(plus, (dot(c, axis) - half) / depth);
                    minus = std::max(minus, (half - dot(c, axis)) / depth);
                }
                (plus > minus ? low : high) = half;
            }
            return 0.5 * (low + high);
        };
        const double across = centre(r), up = centre(u);
        for (int axis = 0; axis < 3; ++axis) {
            eye[axis] = across * r[axis] + up * u[axis] + back * d[axis];
        }
    }
    SetCamera({static_cast<float>(eye[0]), static_cast<float>(eye[1]), static_cast<float>(eye[2])},
              yawDegrees, 180.0f + downDegrees);
}

void Control2DBase::ShownBox(double (&low)[3], double (&high)[3]) {
    // Block (x, y, z) spans 16 x to 16 x + 16 across, its top at 16 (Height - y) down from the top
    // of the scene, which is moved by half the size; z is mirrored.
    const int shown = std::clamp(ClipMax().Y, 1, int(schematic->Height));
    low[0] = -8.0 * schematic->Width;
    low[1] = 16 - 8.0 * schematic->Height + 16.0 * (schematic->Height - shown);
    low[2] = -8.0 * schematic->Length;
    high[0] = 8.0 * schematic->Width;
    high[1] = 16 + 8.0 * schematic->Height;
    high[2] = 8.0 * schematic->Length;
}

float Control2DBase::FittedDistance(float yawDegrees, float downDegrees) {
    if (schematic == nullptr) {
        return 0;
    }
    Frame(yawDegrees, downDegrees, 0);
    double low[3], high[3];
    ShownBox(low, high);
    // Along the view: from the eye to the plane through the box's middle.
    const double q = yawDegrees * std::numbers::pi / 180.0;
    const double p = (180.0 + downDegrees) * std::numbers::pi / 180.0;
    const double d[3] = {-std::cos(p) * std::sin(q), -std::sin(p), -std::cos(p) * std::cos(q)};
    const Point3f& eye = camera.Position();
    const double to[3] = {0.5 * (low[0] + high[0]) - eye.X, 0.5 * (low[1] + high[1]) - eye.Y,
                          0.5 * (low[2] + high[2]) - eye.Z};
    return static_cast<float>(to[0] * d[0] + to[1] * d[1] + to[2] * d[2]);
}

std::optional<Point3i> Control2DBase::PickCell(const Point2i& pointer) {
    if (schematic == nullptr) {
        return std::nullopt;
    }
    const int width = std::max(GetViewWidth(), 1), height = std::max(GetViewHeight(), 1);
    const double tanV = std::tan(FieldOfView(camera.Zoom()) * std::numbers::pi / 360.0);
    const double tanH = tanV * width / height;
    // The ray in the camera's space (looking along -z), then turned as the view turns the scene
    // back: the view is Rx(pitch) Ry(-yaw), so its inverse is Ry(yaw) Rx(-pitch).
    const double x = (2.0 * (pointer.X + 0.5) / width - 1) * tanH;
    const double y = (1 - 2.0 * (pointer.Y + 0.5) / height) * tanV;
    const double z = -1;
    const double p = camera.Pitch() * std::numbers::pi / 180.0, q = camera.Yaw() * std::numbers::pi / 180.0;
    const double y1 = std::cos(p) * y + std::sin(p) * z;
    const double z1 = -std::sin(p) * y + std::cos(p) * z;
    const double ray[3] = {std::cos(q) * x + std::sin(q) * z1, y1, -std::sin(q) * x + std::cos(q) * z1};
    // Into the meshes' space (z mirrored, moved by half the size), then into cells: x and z a
    // sixteenth, y counted up from the bottom (a cell's top at 16 (Height - y)).
    const Point3f& eye = camera.Position();
    const double mesh[3] = {eye.X + 8.0 * schematic->Width, eye.Y + 8.0 * schematic->Height,
                            -eye.Z + 8.0 * schematic->Length};
    const double origin[3] = {mesh[0] / 16, schematic->Height + 1 - mesh[1] / 16, mesh[2] / 16};
    const double direction[3] = {ray[0] / 16, -ray[1] / 16, -ray[2] / 16};
    return FirstCellAlong(origin, direction, ClipMin(), ClipMax(), [this](const Point3i& cell) {
        return schematic->GetBlock(cell.X, cell.Y, cell.Z).ID != 0;
    });
}

void Control2DBase::Reset() {
    {
        cancelLevels = true;
        std::unique_lock grid(gridGate);
        cancelLevels = false;
        scheduler.Clear();
        DestroyGrid();
        if (schematic != nullptr) {
            MakeGrid();
            if (levels.size() > 1) {
                scheduler.QueueLevels();
            }
        }
    }
    QueueChunks(false);
    timer.owner = this;
    timer.Start(ControlTimer::kIntervalMilliseconds, wxTIMER_CONTINUOUS);
    camera.Set({0, 0, 0}, 0, 180);
    framedView = false;
}

void Control2DBase::QueueChunks(const bool& rebuild) {
    if (schematic == nullptr || chunks == nullptr) {
        return;
    }
    // The coarse levels' chunks once their models are made (the levels job queues them).
    const bool made = levels.size() > 1 && levelsMade.load();
    scheduler.Queue([this](int i) { return chunks[i].load() != nullptr; }, rebuild,
                    made ? static_cast<int>(levels.size()) : 1);
    for (auto& worker : workers) {
        worker->Wake();
    }
}

bool Control2DBase::BuildNext() {
    std::shared_lock grid(gridGate);
    const std::optional<ChunkScheduler::Job> job = scheduler.Take();
    if (!job) {
        return false;
    }
    if (job->state == ChunkIdle) {
        return true;  // made for a grid that is gone
    }
    const int i = job->Index();
    if (i == ChunkScheduler::kLevelsJob) {
        if (MakeLevels()) {
            levelsMade = true;
            // Queued before the job ends, so that the controller never looks idle in between.
            scheduler.Queue([this](int index) { return chunks[index].load() != nullptr; }, false,
                            static_cast<int>(levels.size()));
        }
        scheduler.Finish(*job, false);
        for (auto& worker : workers) {
            worker->Wake();
        }
        return true;
    }
    int l = static_cast<int>(levels.size()) - 1;
    while (l > 0 && i < levels[static_cast<size_t>(l)].first) {
        --l;
    }
    const DetailLevel& level = levels[static_cast<size_t>(l)];
    const int x = (i - level.first) % level.chunksX, z = (i - level.first) / level.chunksX;
    const Point3i min = LevelClip(l, job->clipMin, false), max = LevelClip(l, job->clipMax, true);
    if (job->state == ChunkBuild) {
        chunks[i] = BuildChunk(l, x, z, min, max);
        ++(l == 0 ? stats.chunksBuilt : stats.coarseChunksBuilt);
    } else if (job->state == ChunkRecompile && chunks[i].load() != nullptr) {
        SetCutCap(*chunks[i].load(), l, x, z, min, max);
        chunks[i].load()->Compile(min, max);
        if (l == 0) {
            ++stats.chunksRecompiled;
        }
    }
    ++stats.meshesFinished;
    scheduler.Finish(*job, chunks[i].load() != nullptr);
    RequestRepaint();
    return true;
}

bool Control2DBase::MakeLevels() {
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

Point3i Control2DBase::LevelClip(int level, const Point3i& cell, bool upper) const {
    const int f = levels[static_cast<size_t>(level)].factor;
    auto scale = [&](int v) { return upper ? (v + f - 1) / f : v / f; };
    return {scale(cell.X), scale(cell.Y), scale(cell.Z)};
}

IChunkRenderData* Control2DBase::BuildChunk(int l, int x, int z, const Point3i& min, const Point3i& max) {
    // A texture pack switch must not reload textures while scripts ask for them, and the scripts
    // this thread runs are its own until the hold ends.
    BuildHold hold;
    if (renderer->Hub() != nullptr) {
        hold = renderer->Hub()->HoldBuilds();
    }
    const DetailLevel& level = levels[static_cast<size_t>(l)];
    BuildRenderer builder(*renderer);
    // The cache names a mesh by its chunk: a coarse level's chunks are told apart by a large x.
    IChunkRenderData* mesh = builder.CreateChunkRenderData(x + kLevelCacheStride * l, z);
    builder.SetTarget(mesh, min, max);
    // In the level's own cells: drawn `factor` times as large (PlaceChunk), which keeps whole-block
    // faces whole blocks of the mesh, so that they merge as at full detail.
    const uint64_t drawn =
        FillChunk(*level.world, {16 * x, 0, 16 * z}, {16, level.columnHeight, 16}, builder);
    if (l == 0) {
        stats.blocksRendered += drawn;
    }
    SetCutCap(*mesh, l, x, z, min, max);
    builder.SetTarget(nullptr, min, max);
    if (renderer->Hub() != nullptr) {
        renderer->Hub()->ChunkBuilt();
    }
    return mesh;
}

void Control2DBase::SetCutCap(IChunkRenderData& mesh, int l, int x, int z, const Point3i& min,
                              const Point3i& max) {
    if (renderer->Hub() == nullptr) {
        return;
    }
    const DetailLevel& level = levels[static_cast<size_t>(l)];
    const Point3i origin{16 * x, 0, 16 * z}, size{16, level.columnHeight, 16};
    if (l == 0) {
        mesh.SetCap(min, max, CutCap(*level.world, *renderer->Hub(), origin, size, min, max));
        return;
    }
    // The cuts within the chunk's own footprint: its edges are cut too, so that a finer neighbour
    // lower than this level's cells never shows a gap.
    const Point3i low{std::max(min.X, origin.X), min.Y, std::max(min.Z, origin.Z)};
    const Point3i high{std::min(max.X, origin.X + 16), max.Y, std::min(max.Z, origin.Z + 16)};
    mesh.SetCap(min, max, CutCap(*level.world, *renderer->Hub(), origin, size, low, high));
}

bool Control2DBase::IsIdle() {
    return scheduler.IsIdle();
}

bool Control2DBase::WaitUntilIdle(std::chrono::milliseconds timeout) {
    return scheduler.WaitUntilIdle(timeout);
}

void Control2DBase::MouseDown(const Point2i& pointer, const int& button) {
    camera.StartDrag(pointer, button);
}

void Control2DBase::MouseMove(const Point2i& pointer, const int&) {
    if (camera.DragTo(pointer)) {
        framedView = false;
        QueueChunks(false);
        RequestRepaint();
    }
}

void Control2DBase::MouseUp(const Point2i&, const int&) {
    camera.EndDrag();
}

void Control2DBase::MouseWheel(const int& rotation) {
    if (rotation != 0 && schematic != nullptr) {
        // One layer a notch, whatever the rotation.
        const int delta = rotation > 0 ? 1 : -1;
        if (layers.mode == LayerMode::All && layers.axis == 1) {
            QueueChunks(scheduler.MoveClipTop(delta, schematic->Height));
        } else {
            // The mode's limit: the far end for all and below, the near end for above, the one
            // layer, the range's end.
            Layers moved = layers;
            if (layers.mode == LayerMode::All) {
                moved.mode = LayerMode::Below;
                moved.to = Along(ClipMax(), layers.axis) - 1;
            }
            if (moved.mode == LayerMode::Above) {
                moved.from += delta;
            } else if (moved.mode == LayerMode::Single) {
                moved.from = moved.to = moved.to + delta;
            } else {
                moved.to += delta;
            }
            const int size = layers.axis == 0   ? schematic->Width
                             : layers.axis == 1 ? schematic->Height
                                                : schematic->Length;
            if ((moved.mode == LayerMode::Single && (moved.to < 0 || moved.to >= size)) ||
                (moved.mode == LayerMode::Above && (moved.from < 0 || moved.from >= size)) ||
                ((moved.mode == LayerMode::Below || moved.mode == LayerMode::Range) &&
                 (moved.to < moved.from - 1 || moved.to >= size))) {
                RequestRepaint();
                return;  // at the end already
            }
            const LayerMode mode = layers.mode;
            SetLayers(moved);
            layers.mode = mode;  // all stays all (the wheel only peels it)
        }
    }
    RequestRepaint();
}

void Control2DBase::SetLayers(const Layers& wanted) {
    if (schematic == nullptr) {
        return;
    }
    layers = wanted;
    layers.axis = std::clamp(wanted.axis, 0, 2);
    int low[3] = {0, 0, 0}, high[3] = {schematic->Width, schematic->Height, schematic->Length};
    const int n = high[layers.axis];
    switch (layers.mode) {
        case LayerMode::All:
            layers.from = 0, layers.to = n - 1;
            break;
        case LayerMode::Single:
            layers.from = layers.to = std::clamp(layers.to, 0, std::max(n - 1, 0));
            break;
        case LayerMode::Below:
            layers.from = 0, layers.to = std::clamp(layers.to, -1, n - 1);
            break;
        case LayerMode::Above:
            layers.from = std::clamp(layers.from, 0, n), layers.to = n - 1;
            break;
        case LayerMode::Range:
            layers.from = std::clamp(layers.from, 0, std::max(n - 1, 0));
            layers.to = std::clamp(layers.to, layers.from - 1, n - 1);
            break;
    }
    low[layers.axis] = layers.from;
    high[layers.axis] = layers.to + 1;
    if (scheduler.SetClip({low[0], low[1], low[2]}, {high[0], high[1], high[2]})) {
        QueueChunks(true);
    }
    RequestRepaint();
}

void Control2DBase::SetClipTop(int top) {
    if (schematic == nullptr) {
        return;
    }
    scheduler.SetClipTop(std::clamp(top, 0, schematic->Height));
    QueueChunks(true);
}

void Control2DBase::DrawFrame() {
    // The depth buffer's precision spread over what can be seen: from halfway to the nearest
    // point of what the meshes hold to past the farthest. Seen from far off, a near plane close to
    // the eye would leave too little of it to tell a face from one a block behind it.
    double nearPlane = kNearPlane, farPlane = kFarPlane;
    if (schematic != nullptr && chunks != nullptr && !levels.empty()) {
        const uint64_t finished = stats.meshesFinished.load();
        if (finished != boundsUpTo) {
            boundsUpTo = finished;
            // The schematic's own box, and whatever a mesh holds beyond it.
            drawnMin = {0, 0, 0};
            drawnMax = {16.0f * static_cast<float>(schematic->Width),
                        16.0f * static_cast<float>(schematic->Height + 2),
                        16.0f * static_cast<float>(schematic->Length)};
            for (size_t l = 0; l < levels.size(); ++l) {
                const DetailLevel& level = levels[l];
                const float size = 256.0f * static_cast<float>(level.factor);
                for (int i = 0; i < level.chunksX * level.chunksZ; ++i) {
                    IChunkRenderData* mesh = chunks[level.first + i].load();
                    Point3f min, max;
                    if (mesh == nullptr || !mesh->Bounds(min, max)) {
                        continue;
                    }
                    const float x = size * static_cast<float>(i % level.chunksX);
                    const float z = size * static_cast<float>(i / level.chunksX);
                    const float f = static_cast<float>(level.factor), lift = Lift(static_cast<int>(l));
                    min = {min.X * f + x, min.Y * f + lift, min.Z * f + z};
                    max = {max.X * f + x, max.Y * f + lift, max.Z * f + z};
                    drawnMin = {std::min(drawnMin.X, min.X), std::min(drawnMin.Y, min.Y),
                                std::min(drawnMin.Z, min.Z)};
                    drawnMax = {std::max(drawnMax.X, max.X), std::max(drawnMax.Y, max.Y),
                                std::max(drawnMax.Z, max.Z)};
                }
            }
        }
        // The eye in the meshes' space.
        const Point3f& eye = camera.Position();
        const double at[3] = {eye.X + 8.0 * schematic->Width, eye.Y + 8.0 * schematic->Height,
                              -eye.Z + 8.0 * schematic->Length};
        const double low[3] = {drawnMin.X, drawnMin.Y, drawnMin.Z},
                     high[3] = {drawnMax.X, drawnMax.Y, drawnMax.Z};
        double nearest = 0, farthest = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const double outside = std::max({low[axis] - at[axis], 0.0, at[axis] - high[axis]});
            const double across = std::max(std::abs(at[axis] - low[axis]), std::abs(at[axis] - high[axis]));
            nearest += outside * outside;
            farthest += across * across;
        }
        nearPlane = std::max(kNearPlane, 0.5 * std::sqrt(nearest));
        farPlane = std::max(kFarPlane, 1.01 * std::sqrt(farthest));
    }
    SetupFrame(GetViewWidth(), GetViewHeight(), FieldOfView(camera.Zoom()), nearPlane, farPlane);
    RenderScene();
}

struct Control2DBase::DrawContext {
    Frustum view;
    float eye[3] = {0, 0, 0};  // in the meshes' space
    double pixelsPerUnit = 1;  // on screen, at a distance of one unit
};

void Control2DBase::RenderScene() {
    if (schematic == nullptr || chunks == nullptr || levels.empty()) {
        return;
    }
    viewRenderer->PushState();
    camera.ApplyView();
    glScalef(1, 1, -1);
    viewRenderer->Translate(static_cast<float>(-8 * schematic->Width),
                            static_cast<float>(-8 * schematic->Height),
                            static_cast<float>(-8 * schematic->Length));
    // Chunks wholly outside the view are skipped: the picture is the same, and a large schematic
    // seen from inside costs a fraction of the vertices.
    float modelView[16];
    float projection[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    DrawContext context;
    context.view = Frustum::FromMatrices(projection, modelView);
    // The eye in the meshes' space, where z is mirrored and the model moved by half its size.
    const Point3f& eye = camera.Position();
    context.eye[0] = eye.X + 8.0f * static_cast<float>(schematic->Width);
    context.eye[1] = eye.Y + 8.0f * static_cast<float>(schematic->Height);
    context.eye[2] = -eye.Z + 8.0f * static_cast<float>(schematic->Length);
    context.pixelsPerUnit =
        std::max(GetViewHeight(), 1) / (2 * std::tan(FieldOfView(camera.Zoom()) * std::numbers::pi / 360.0));
    UpdateFocus();
    std::vector<ShownChunk> shown;
    const int top = static_cast<int>(levels.size()) - 1;
    for (int z = 0; z < levels.back().chunksZ; ++z) {
        for (int x = 0; x < levels.back().chunksX; ++x) {
            CollectNode(context, top, x, z, shown);
        }
    }
    // What hides what is behind it first, the nearest chunk first: what lies behind what is drawn
    // already fails the depth test before it is textured. Ties in the grid's order.
    std::sort(shown.begin(), shown.end(), [](const ShownChunk& a, const ShownChunk& b) {
        return a.distance != b.distance ? a.distance < b.distance : a.index < b.index;
    });
    for (const ShownChunk& chunk : shown) {
        if (chunk.level == 0) {
            DrawChunk(chunk.x, 0, chunk.z, chunk.x, 0, chunk.z);
        } else {
            viewRenderer->PushState();
            PlaceChunk(chunk.level, chunk.x, chunk.z);
            chunks[chunk.index].load()->RenderMesh();
            viewRenderer->PopState();
        }
    }
    // The see-through faces over everything else, the farthest chunk first, blended and leaving
    // the depth buffer as it is so that those behind one another all show.
    std::sort(shown.begin(), shown.end(), [](const ShownChunk& a, const ShownChunk& b) {
        return a.distance != b.distance ? a.distance > b.distance : a.index > b.index;
    });
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const ShownChunk& chunk : shown) {
        viewRenderer->PushState();
        PlaceChunk(chunk.level, chunk.x, chunk.z);
        chunks[chunk.index].load()->RenderTranslucent();
        viewRenderer->PopState();
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    viewRenderer->PopState();
    UploadFinished();
}

void Control2DBase::UploadFinished() {
    // Meshes built since the last time but not drawn (full detail far away, coarse levels near)
    // go to GL too, so that none keeps its vertices meanwhile.
    const uint64_t finished = stats.meshesFinished.load();
    if (finished != uploadedUpTo && chunks != nullptr && !levels.empty()) {
        uploadedUpTo = finished;
        const int total = levels.back().first + levels.back().chunksX * levels.back().chunksZ;
        for (int i = 0; i < total; ++i) {
            if (IChunkRenderData* mesh = chunks[i].load()) {
                mesh->Upload();
            }
        }
    }
    ReleaseUploadedMemory();
}

// Finds what to draw of the node; draws nothing itself.
void Control2DBase::CollectNode(const DrawContext& context, int l, int x, int z,
                                std::vector<ShownChunk>& shown) {
    const DetailLevel& level = levels[static_cast<size_t>(l)];
    if (x >= level.chunksX || z >= level.chunksZ) {
        return;
    }
    // The part of the schematic the node covers, in the meshes' space.
    const float size = 256.0f * static_cast<float>(level.factor);
    const float areaMin[3] = {size * static_cast<float>(x), 0, size * static_cast<float>(z)};
    const float areaMax[3] = {
        std::min(size * static_cast<float>(x + 1), 16.0f * static_cast<float>(schematic->Width)),
        16.0f * static_cast<float>(schematic->Height + 2),
        std::min(size * static_cast<float>(z + 1), 16.0f * static_cast<float>(schematic->Length))};
    // Not culled by the area: a script may draw beyond its cell, so only each mesh's own box tells.
    double nearest = 0;  // squared distance from the eye to the area
    for (int axis = 0; axis < 3; ++axis) {
        const double d =
            std::max({areaMin[axis] - context.eye[axis], 0.0f, context.eye[axis] - areaMax[axis]});
        nearest += d * d;
    }
    const int index = level.first + level.chunksX * z + x;
    IChunkRenderData* mesh = chunks[index].load();
    if (l > 0) {
        // A coarse cell may stand up to factor - 1 cells off the surface it stands for.
        const double error =
            16.0 * (level.factor - 1) * context.pixelsPerUnit / std::sqrt(std::max(nearest, 1.0));
        const bool finer = forcedLevel >= 0 ? l > forcedLevel : error > kDetailPixels;
        if (mesh == nullptr || (finer && ChildrenBuilt(l, x, z))) {
            for (int child = 0; child < 4; ++child) {
                CollectNode(context, l - 1, 2 * x + (child & 1), 2 * z + (child >> 1), shown);
            }
            return;
        }
    }
    Point3f min, max;
    if (mesh == nullptr || !mesh->Bounds(min, max)) {
        return;  // nothing to draw
    }
    // Each chunk is culled by the box of what its mesh holds: a script may draw beyond its cell.
    const float f = static_cast<float>(level.factor), lift = Lift(l);
    if (!BoxInView(context.view.clip, {min.X * f + areaMin[0], min.Y * f + lift, min.Z * f + areaMin[2]},
                   {max.X * f + areaMin[0], max.Y * f + lift, max.Z * f + areaMin[2]})) {
        return;
    }
    // From the eye in the scene's own space to the middle of the area the chunk stands for.
    const Point3f& eye = camera.Position();
    const float dx =
        eye.X - (size * static_cast<float>(x) + size / 2 - 8.0f * static_cast<float>(schematic->Width));
    const float dz =
        -eye.Z - (size * static_cast<float>(z) + size / 2 - 8.0f * static_cast<float>(schematic->Length));
    shown.push_back({dx * dx + dz * dz, l, index, x, z});
}

void Control2DBase::PlaceChunk(int l, int x, int z) {
    const DetailLevel& level = levels[static_cast<size_t>(l)];
    const float f = static_cast<float>(level.factor);
    viewRenderer->Translate(256.0f * f * static_cast<float>(x), Lift(l), 256.0f * f * static_cast<float>(z));
    if (level.factor > 1) {
        viewRenderer->Scale(f, f, f);
    }
}

float Control2DBase::Lift(int l) const {
    // A level's cell y spans what its factor's cells from factor * y do, whose top lies at
    // 16 (Height - factor * y - factor + 1) in the meshes' space; the level's mesh, drawn
    // `factor` times as large, puts it at 16 factor (columnHeight - y).
    const DetailLevel& level = levels[static_cast<size_t>(l)];
    return 16.0f *
           static_cast<float>(schematic->Height - level.factor + 1 - level.factor * level.columnHeight);
}

bool Control2DBase::ChildrenBuilt(int l, int x, int z) const {
    const DetailLevel& finer = levels[static_cast<size_t>(l - 1)];
    for (int child = 0; child < 4; ++child) {
        const int cx = 2 * x + (child & 1), cz = 2 * z + (child >> 1);
        if (cx < finer.chunksX && cz < finer.chunksZ &&
            chunks[finer.first + finer.chunksX * cz + cx].load() == nullptr) {
            return false;
        }
    }
    return true;
}

bool Control2DBase::Covered(int l, int x, int z) const {
    const DetailLevel& level = levels[static_cast<size_t>(l)];
    if (x >= level.chunksX || z >= level.chunksZ ||
        chunks[level.first + level.chunksX * z + x].load() != nullptr) {
        return true;
    }
    if (l == 0) {
        return false;
    }
    for (int child = 0; child < 4; ++child) {
        if (!Covered(l - 1, 2 * x + (child & 1), 2 * z + (child >> 1))) {
            return false;
        }
    }
    return true;
}

bool Control2DBase::IsWhole() const {
    if (chunks == nullptr || levels.empty()) {
        return false;
    }
    const int top = static_cast<int>(levels.size()) - 1;
    for (int z = 0; z < levels.back().chunksZ; ++z) {
        for (int x = 0; x < levels.back().chunksX; ++x) {
            if (!Covered(top, x, z)) {
                return false;
            }
        }
    }
    return true;
}

int Control2DBase::FullDetailBuilt() const {
    int built = 0;
    for (int i = 0; i < chunkCount && chunks != nullptr; ++i) {
        built += chunks[i].load() != nullptr ? 1 : 0;
    }
    return built;
}

IChunkRenderData* Control2DBase::LevelChunkAt(int l, int x, int z) const {
    if (chunks == nullptr || l < 0 || l >= static_cast<int>(levels.size())) {
        return nullptr;
    }
    const DetailLevel& level = levels[static_cast<size_t>(l)];
    if (x < 0 || z < 0 || x >= level.chunksX || z >= level.chunksZ) {
        return nullptr;
    }
    return chunks[level.first + level.chunksX * z + x].load();
}

void Control2DBase::ReleaseUploadedMemory() {
    // Vertex arrays freed after their upload stay with the allocator (in each worker's arena)
    // unless it is asked to hand them back; ask once enough has gathered.
    releasedSinceTrim += GLChunkRenderData::TakeReleasedBytes();
    if (releasedSinceTrim >= kTrimBytes) {
        malloc_trim(0);
        releasedSinceTrim = 0;
    }
}

void Control2DBase::DrawChunk(const int& chunkX, const int&, const int& chunkZ, const int& offsetX,
                              const int& offsetY, const int& offsetZ) {
    IChunkRenderData* mesh = chunks[chunksX * chunkZ + chunkX].load();
    if (mesh == nullptr) {
        return;
    }
    viewRenderer->PushState();
    viewRenderer->Translate(static_cast<float>(offsetX * 256), static_cast<float>(offsetY * 256),
                            static_cast<float>(offsetZ * 256));
    mesh->RenderMesh();
    viewRenderer->PopState();
}

bool Control2DBase::IsKeyDown(int) {
    return false;
}

bool Control2DBase::Fly() {
    // 2.5 units a tick (12 blocks a second), more for a schematic wider than 64 blocks so that
    // crossing it takes about as long whatever its size; twice that with Shift.
    float speed = IsKeyDown(WXK_SHIFT) ? 5.0f : 2.5f;
    if (schematic != nullptr) {
        const int largest = std::max({schematic->Width, schematic->Height, schematic->Length});
        speed *= std::max(1.0f, static_cast<float>(largest) / 64.0f);
    }
    const bool moved =
        camera.Fly(IsKeyDown(WXK_LEFT) || IsKeyDown('A'), IsKeyDown(WXK_RIGHT) || IsKeyDown('D'),
                   IsKeyDown(WXK_UP) || IsKeyDown('W'), IsKeyDown(WXK_DOWN) || IsKeyDown('S'), speed,
                   IsKeyDown(WXK_PAGEUP), IsKeyDown(WXK_PAGEDOWN));
    if (moved) {
        framedView = false;
        RequestRepaint();
    }
    return moved;
}

double Control2DBase::FieldOfView(float zoom) {
    if (!(zoom > 0)) {
        return kMaxFieldOfView;
    }
    const double degrees = 2.0 * std::atan(1.0 / static_cast<double>(zoom)) * 180.0 / std::numbers::pi;
    return std::clamp(degrees, kMinFieldOfView, kMaxFieldOfView);
}

void Control2DBase::SetCamera(const Point3f& newPosition, float newYaw, float newPitch) {
    camera.Set(newPosition, newYaw, newPitch);
    framedView = false;
    UpdateFocus();
}

void Control2DBase::UpdateFocus() {
    if (schematic != nullptr) {
        // The eye in cells (x and z), as PickCell finds them.
        const Point3f& eye = camera.Position();
        scheduler.SetFocus((eye.X + 8.0f * static_cast<float>(schematic->Width)) / 16,
                           (-eye.Z + 8.0f * static_cast<float>(schematic->Length)) / 16);
    }
}

void Control2DBase::SetZoom(float newZoom) {
    camera.SetZoom(newZoom);
    framedView = false;
}

void Control2DBase::FrameAll() {
    if (schematic == nullptr) {
        return;
    }
    camera.SetZoom(kFrameZoom);
    Frame(kFrameYaw, kFrameDown, 0);
    framedView = true;
}

void Control2DBase::ViewResized() {
    if (framedView) {
        FrameAll();
    }
}

Point3i Control2DBase::ClipMin() {
    return scheduler.ClipMin();
}

Point3i Control2DBase::ClipMax() {
    return scheduler.ClipMax();
}

IChunkRenderData* Control2DBase::ChunkAt(int x, int z) const {
    if (chunks == nullptr || x < 0 || z < 0 || x >= chunksX || z >= chunksZ) {
        return nullptr;
    }
    return chunks[chunksX * z + x].load();
}

void ControlTimer::Notify() {
    if (owner != nullptr) {
        owner->Fly();
    }
}

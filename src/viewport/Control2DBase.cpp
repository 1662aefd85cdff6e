#include <GL/glew.h>

#include "viewport/Control2DBase.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <wx/defs.h>

#include "mesh/IChunkRenderData.h"
#include "render/GLRenderer.h"
#include "render/RendererBase.h"
#include "resources/ResourceHub.h"
#include "world/Schematic.h"

Control2DBase::Control2DBase(RendererBase* renderer) : ControlBase(renderer), worker(this) {}

Control2DBase::~Control2DBase() {
    Shutdown();
    DestroyGrid();
}

void Control2DBase::Shutdown() {
    timer.Stop();
    worker.Stop();
}

void Control2DBase::DestroyGrid() {
    for (int i = 0; i < chunkCount && chunks != nullptr; ++i) {
        delete chunks[i].exchange(nullptr);
    }
    chunks.reset();
    chunkStates.reset();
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
    chunks = std::make_unique<std::atomic<IChunkRenderData*>[]>(count);
    for (int i = 0; i < chunkCount; ++i) {
        chunks[i] = nullptr;
    }
    chunkStates = std::make_unique<uint8_t[]>(count);  // zeroed: ChunkIdle
    clipMin = {0, 0, 0};
    clipMax = {schematic->Width, schematic->Height, schematic->Length};
}

void Control2DBase::SetSchematic(std::unique_ptr<Schematic> newSchematic) {
    std::unique_ptr<Schematic> old;
    {
        // No build reads the old schematic after this, and nothing queued for it survives.
        std::lock_guard build(buildMutex);
        std::lock_guard lock(queueMutex);
        old = std::move(schematic);
        schematic = std::move(newSchematic);
        queue.clear();
        ++generation;
    }
    ResetAndRepaint();
    // The old grid's meshes are gone (Reset), so nothing refers to the old schematic any more.
    old.reset();
}

void Control2DBase::Reset() {
    {
        std::lock_guard build(buildMutex);
        {
            std::lock_guard lock(queueMutex);
            queue.clear();
            ++generation;
            chunksPending = 0;
        }
        idleCondition.notify_all();
        DestroyGrid();
        if (schematic != nullptr) {
            std::lock_guard lock(queueMutex);
            MakeGrid();
        }
    }
    QueueChunks(false);
    timer.owner = this;
    timer.Start(ControlTimer::kIntervalMilliseconds, wxTIMER_CONTINUOUS);
    position = {0, 0, 0};
    yaw = 0;
    pitch = 180;
}

void Control2DBase::QueueChunks(const bool& rebuild) {
    if (schematic == nullptr || chunks == nullptr) {
        return;
    }
    {
        std::lock_guard lock(queueMutex);
        for (int z = 0; z < chunksZ; ++z) {
            for (int x = 0; x < chunksX; ++x) {
                const int i = chunksX * z + x;
                if (chunkStates[i] != ChunkIdle) {
                    continue;
                }
                if (chunks[i].load() == nullptr) {
                    chunkStates[i] = ChunkBuild;
                } else if (rebuild) {
                    chunkStates[i] = ChunkRecompile;
                } else {
                    continue;
                }
                queue.push_back({x, z, generation});
                ++chunksPending;
            }
        }
    }
    worker.Wake();
}

bool Control2DBase::BuildNext() {
    std::lock_guard build(buildMutex);
    ChunkQueueEntry entry;
    uint8_t state = ChunkIdle;
    Point3i min;
    Point3i max;
    {
        std::lock_guard lock(queueMutex);
        if (queue.empty()) {
            return false;
        }
        entry = queue.back();
        queue.pop_back();
        if (entry.generation != generation) {
            return true;  // made for a grid that is gone
        }
        state = chunkStates[chunksX * entry.z + entry.x];
        min = clipMin;
        max = clipMax;
    }
    const int i = chunksX * entry.z + entry.x;
    if (state == ChunkBuild) {
        chunks[i] = BuildChunk(entry.x, entry.z, min, max);
        ++stats.chunksBuilt;
    } else if (state == ChunkRecompile && chunks[i].load() != nullptr) {
        chunks[i].load()->Compile(min, max);
        ++stats.chunksRecompiled;
    }
    {
        std::lock_guard lock(queueMutex);
        if (chunks[i].load() != nullptr && !(min == clipMin && max == clipMax)) {
            // The clip box changed while this chunk was away (the wheel skips queued chunks):
            // compile it again against the new one.
            chunkStates[i] = ChunkRecompile;
            queue.push_back({entry.x, entry.z, generation});
        } else {
            chunkStates[i] = ChunkIdle;
            if (--chunksPending == 0) {
                idleCondition.notify_all();
            }
        }
    }
    RequestRepaint();
    return true;
}

IChunkRenderData* Control2DBase::BuildChunk(int x, int z, const Point3i& min, const Point3i& max) {
    // A texture pack switch must not reload textures while scripts ask for them.
    std::unique_lock<std::mutex> hold;
    if (renderer->Hub() != nullptr) {
        hold = renderer->Hub()->HoldBuilds();
    }
    IChunkRenderData* mesh = renderer->CreateChunkRenderData(x, z);
    renderer->SetTarget(mesh, min, max);
    stats.blocksRendered += FillChunk(*schematic, {16 * x, 0, 16 * z}, {16, columnHeight, 16}, *renderer);
    renderer->SetTarget(nullptr, min, max);
    return mesh;
}

uint64_t Control2DBase::FillChunk(Schematic& schematic, const Point3i& origin, const Point3i& size,
                                  RendererBase& renderer) {
    uint64_t drawn = 0;
    // Columns cover 16 x 16 footprints; a chunk is one column when it is aligned, as the
    // controller's are, and otherwise the blocks are fetched one by one.
    const bool aligned = origin.X % 16 == 0 && origin.Z % 16 == 0 && size.X <= 16 && size.Z <= 16 &&
                         origin.X >= 0 && origin.Z >= 0;
    const BlockColumn* column = nullptr;
    if (aligned && origin.X < schematic.Width && origin.Z < schematic.Length) {
        column = &schematic.GetBlockColumn(
            {static_cast<uint16_t>(origin.X / 16), static_cast<uint16_t>(origin.Z / 16)});
    }
    for (int y = 0; y < size.Y; ++y) {
        for (int z = 0; z < size.Z; ++z) {
            for (int x = 0; x < size.X; ++x) {
                const Point3i world{origin.X + x, origin.Y + y, origin.Z + z};
                const bool inside = world.X >= 0 && world.Y >= 0 && world.Z >= 0 &&
                                    world.X < schematic.Width && world.Y < schematic.Height &&
                                    world.Z < schematic.Length;
                if (!inside) {
                    continue;
                }
                const Block& block = column != nullptr ? column->At(x, world.Y, z)
                                                       : schematic.GetBlock(world.X, world.Y, world.Z);
                if (block.ID == 0) {
                    continue;
                }
                renderer.PushState();
                renderer.SetBlockPosition(world);
                renderer.Translate(static_cast<float>(16 * x), static_cast<float>(16 * (size.Y - y)),
                                   static_cast<float>(16 * z));
                renderer.ExecuteRenderer(schematic, block, world);
                renderer.PopState();
                ++drawn;
            }
        }
    }
    return drawn;
}

bool Control2DBase::IsIdle() {
    std::lock_guard lock(queueMutex);
    return chunksPending == 0;
}

bool Control2DBase::WaitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(queueMutex);
    return idleCondition.wait_for(lock, timeout, [this] { return chunksPending == 0; });
}

void Control2DBase::MouseDown(const Point2i& position, const int& button) {
    lastPointer = position;
    if (button == 0 || button == 1) {
        lookDrag = true;
    }
}

void Control2DBase::MouseMove(const Point2i& position, const int&) {
    if (!lookDrag) {
        return;
    }
    const int dx = position.X - lastPointer.X;
    const int dy = position.Y - lastPointer.Y;
    yaw += static_cast<float>(dx) * 0.25f;
    pitch += static_cast<float>(dy) * 0.25f;
    if (pitch > 270) {
        pitch = 270;
    } else if (pitch < 90) {
        pitch = 90;
    }
    QueueChunks(false);
    RequestRepaint();
    lastPointer = position;
    RequestRepaint();
}

void Control2DBase::MouseUp(const Point2i&, const int&) {
    lookDrag = false;
}

void Control2DBase::MouseWheel(const int& rotation) {
    if (rotation != 0 && schematic != nullptr) {
        bool changed = false;
        {
            std::lock_guard lock(queueMutex);
            if (rotation > 0 && clipMax.Y < schematic->Height) {
                ++clipMax.Y;
                changed = true;
            } else if (rotation < 0 && clipMax.Y > 0) {
                --clipMax.Y;
                changed = true;
            }
        }
        QueueChunks(changed);
    }
    RequestRepaint();
}

void Control2DBase::SetZoom(float newZoom) {
    zoom = std::isnan(newZoom) ? 1.0f : std::clamp(newZoom, kMinZoom, kMaxZoom);
}

void Control2DBase::SetClipTop(int top) {
    if (schematic == nullptr) {
        return;
    }
    {
        std::lock_guard lock(queueMutex);
        clipMax.Y = std::clamp(top, 0, schematic->Height);
    }
    QueueChunks(true);
}

void Control2DBase::DrawFrame() {
    SetupFrame(GetViewWidth(), GetViewHeight(), FieldOfView(zoom));
    RenderScene();
}

void Control2DBase::RenderScene() {
    if (schematic == nullptr || chunks == nullptr) {
        return;
    }
    viewRenderer->PushState();
    glRotatef(pitch, 1, 0, 0);
    glRotatef(-yaw, 0, 1, 0);
    glTranslatef(-position.X, -position.Y, -position.Z);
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
    float clip[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += projection[4 * k + r] * modelView[4 * c + k];
            }
            clip[4 * c + r] = sum;
        }
    }
    // Each chunk is culled by the box of what its mesh holds: a script may draw beyond its cell.
    for (int z = 0; z < chunksZ; ++z) {
        for (int x = 0; x < chunksX; ++x) {
            IChunkRenderData* mesh = chunks[chunksX * z + x].load();
            Point3f min, max;
            if (mesh == nullptr || !mesh->Bounds(min, max)) {
                continue;  // nothing to draw
            }
            const Point3f offset{static_cast<float>(256 * x), 0, static_cast<float>(256 * z)};
            if (BoxInView(clip, {min.X + offset.X, min.Y, min.Z + offset.Z},
                          {max.X + offset.X, max.Y, max.Z + offset.Z})) {
                DrawChunk(x, 0, z, x, 0, z);
            }
        }
    }
    viewRenderer->PopState();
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

bool Control2DBase::BoxInView(const float clip[16], const Point3f& min, const Point3f& max) {
    // Clip coordinates of the eight corners; a corner is inside plane i when -w <= x, y, z <= w.
    float corners[8][4];
    for (int i = 0; i < 8; ++i) {
        const float p[3] = {(i & 1) ? max.X : min.X, (i & 2) ? max.Y : min.Y, (i & 4) ? max.Z : min.Z};
        for (int r = 0; r < 4; ++r) {
            corners[i][r] = clip[r] * p[0] + clip[4 + r] * p[1] + clip[8 + r] * p[2] + clip[12 + r];
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            bool allOutside = true;
            for (int i = 0; i < 8 && allOutside; ++i) {
                allOutside = sign * corners[i][axis] > corners[i][3];
            }
            if (allOutside) {
                return false;
            }
        }
    }
    return true;
}

bool Control2DBase::IsKeyDown(int) {
    return false;
}

bool Control2DBase::Fly() {
    constexpr float kRadians = std::numbers::pi_v<float> / 180.0f;
    const float y = yaw * kRadians;
    const float p = pitch * kRadians;
    const Point3f right{std::cos(y), 0, -std::sin(y)};
    const Point3f back{std::cos(p) * std::sin(y), std::sin(p), std::cos(p) * std::cos(y)};
    const float s = IsKeyDown(WXK_SHIFT) ? 5.0f : 2.5f;
    Point3f moved = position;
    bool moving = false;
    auto step = [&](const Point3f& v, float sign) {
        moved.X += sign * s * v.X;
        moved.Y += sign * s * v.Y;
        moved.Z += sign * s * v.Z;
        moving = true;
    };
    if (IsKeyDown(WXK_LEFT)) {
        step(right, -1);
    } else if (IsKeyDown(WXK_RIGHT)) {
        step(right, 1);
    }
    if (IsKeyDown(WXK_UP)) {
        step(back, -1);
    } else if (IsKeyDown(WXK_DOWN)) {
        step(back, 1);
    }
    if (moving) {
        position = moved;
        RequestRepaint();
    }
    return moving;
}

double Control2DBase::FieldOfView(float zoom) {
    if (!(zoom > 0)) {
        return kMaxFieldOfView;
    }
    const double degrees = 2.0 * std::atan(1.0 / static_cast<double>(zoom)) * 180.0 / std::numbers::pi;
    return std::clamp(degrees, kMinFieldOfView, kMaxFieldOfView);
}

void Control2DBase::SetCamera(const Point3f& newPosition, float newYaw, float newPitch) {
    position = newPosition;
    yaw = newYaw;
    pitch = newPitch;
}

Point3i Control2DBase::ClipMin() {
    std::lock_guard lock(queueMutex);
    return clipMin;
}

Point3i Control2DBase::ClipMax() {
    std::lock_guard lock(queueMutex);
    return clipMax;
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

#include <GL/glew.h>

#include "viewport/ViewportController.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <wx/defs.h>

#include "geometry/Frustum.h"
#include "mesh/IChunkRenderData.h"
#include "render/GLRenderer.h"
#include "render/GLView.h"
#include "render/RendererBase.h"
#include "viewport/Framing.h"
#include "viewport/Picking.h"
#include "world/MemoryBudget.h"
#include "world/Schematic.h"

ViewportController::ViewportController(RendererBase* renderer)
    : ControllerBase(renderer), build(renderer, [this] { RequestRepaint(); }) {}

int ViewportController::WorkerCount() {
    return ChunkBuildService::WorkerCount();
}

void ViewportController::StartWorker() {
    build.Start();
}

ViewportController::~ViewportController() {
    Shutdown();
    build.ResetGrid(nullptr);
    scene.Reset({}, {0, 0, 0});
}

void ViewportController::Shutdown() {
    timer.Stop();
    build.Stop();
}

void ViewportController::SetSchematic(std::unique_ptr<Schematic> newSchematic) {
    overlay.reset();
    // No build reads the old schematic after this, and nothing queued for it survives.
    build.ResetGrid(nullptr);
    std::unique_ptr<Schematic> old = std::move(schematic);
    schematic = std::move(newSchematic);
    ResetAndRepaint();
    FrameAll();
    // The old grid's meshes are gone (Reset), so nothing refers to the old schematic any more.
    old.reset();
}

void ViewportController::RebuildChunks() {
    if (schematic != nullptr) {
        ResetKeepingView(true);
    }
}

std::unique_ptr<Schematic> ViewportController::ExchangeSchematic(std::unique_ptr<Schematic> next) {
    if (schematic == nullptr || next == nullptr) {
        std::unique_ptr<Schematic> old = std::move(schematic);
        SetSchematic(std::move(next));
        return old;
    }
    // No build reads the old schematic after this. The layers shown stay for a model of the same
    // size (a region hidden); another size shows all of its own.
    build.ResetGrid(nullptr);
    const bool sameSize = next->Width == schematic->Width && next->Height == schematic->Height &&
                          next->Length == schematic->Length;
    std::unique_ptr<Schematic> old = std::move(schematic);
    schematic = std::move(next);
    ResetKeepingView(sameSize);
    return old;
}

void ViewportController::ResetKeepingView(bool keepLayers) {
    const Point3f position = camera.Position();
    const float yaw = camera.Yaw(), pitch = camera.Pitch(), zoom = camera.Zoom();
    const bool framed = framedView;
    const Layers kept = layers;
    const int top = ClipMax().Y;
    ResetAndRepaint();
    camera.Set(position, yaw, pitch);
    camera.SetZoom(zoom);
    framedView = framed;
    if (!keepLayers) {
        return;
    }
    if (kept.mode == LayerMode::All && kept.axis == 1) {
        if (top != schematic->Height) {
            SetClipTop(top);
        }
    } else {
        SetLayers(kept);
    }
}

void ViewportController::Frame(float yawDegrees, float downDegrees, float distance,
                               const std::optional<Point3i>& target) {
    if (schematic == nullptr) {
        return;
    }
    double low[3], high[3];
    ShownBox(low, high);
    std::optional<std::array<double, 3>> aim;
    if (target) {
        // The middle of the block.
        aim = std::array<double, 3>{16.0 * target->X + 8 + low[0],
                                    16.0 * (schematic->Height - target->Y) + 8 - 8.0 * schematic->Height,
                                    -(16.0 * target->Z + 8 + low[2])};
    }
    // Of the half field of view, what the picture's margin leaves.
    constexpr double kFill = 0.96;
    const double tanV = kFill * std::tan(FieldOfView(camera.Zoom()) * std::numbers::pi / 360.0);
    const double tanH = tanV * std::max(GetViewWidth(), 1) / std::max(GetViewHeight(), 1);
    const CameraPose pose = FrameBox(low, high, yawDegrees, downDegrees, distance, aim, tanV, tanH);
    SetCamera(pose.position, pose.yaw, pose.pitch);
}

void ViewportController::ShownBox(double (&low)[3], double (&high)[3]) {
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

float ViewportController::FittedDistance(float yawDegrees, float downDegrees) {
    if (schematic == nullptr) {
        return 0;
    }
    Frame(yawDegrees, downDegrees, 0);
    double low[3], high[3];
    ShownBox(low, high);
    // Along the view: from the eye to the plane through the box's middle.
    const std::array<double, 3> d = ViewDirection(yawDegrees, downDegrees);
    const Point3f& eye = camera.Position();
    const double to[3] = {0.5 * (low[0] + high[0]) - eye.X, 0.5 * (low[1] + high[1]) - eye.Y,
                          0.5 * (low[2] + high[2]) - eye.Z};
    return static_cast<float>(to[0] * d[0] + to[1] * d[1] + to[2] * d[2]);
}

std::optional<Point3i> ViewportController::PickCell(const Point2i& pointer) {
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

void ViewportController::Reset() {
    build.ResetGrid(schematic.get());
    const std::vector<DetailLevel>& levels = build.Levels();
    std::vector<ChunkLevelLayout> layout;
    for (const DetailLevel& level : levels) {
        layout.push_back(level.layout);
    }
    chunksX = levels.empty() ? 0 : levels[0].layout.chunksX;
    chunksZ = levels.empty() ? 0 : levels[0].layout.chunksZ;
    chunkCount = chunksX * chunksZ;
    columnHeight = schematic != nullptr ? schematic->Height : 0;
    scene.Reset(layout,
                schematic != nullptr ? Point3i{schematic->Width, schematic->Height, schematic->Length}
                                     : Point3i{0, 0, 0},
                build.FilledChunks());
    layers = Layers{LayerMode::All, layers.axis, 0, 0};
    QueueChunks(false);
    timer.owner = this;
    timer.Start(ControllerTimer::kIntervalMilliseconds, wxTIMER_CONTINUOUS);
    camera.Set({0, 0, 0}, 0, 180);
    framedView = false;
}

void ViewportController::QueueChunks(const bool& rebuild) {
    if (schematic != nullptr) {
        build.Queue(rebuild);
    }
    if (rebuild && overlay != nullptr) {
        overlay->Compile(ClipMin(), ClipMax());  // the marks of the layers shown
    }
}

bool ViewportController::BuildNext() {
    return build.BuildNext();
}

bool ViewportController::IsIdle() {
    return build.IsIdle();
}

bool ViewportController::WaitUntilIdle(std::chrono::milliseconds timeout) {
    return build.WaitUntilIdle(timeout);
}

void ViewportController::UploadFinished() {
    scene.Take(build.TakeResults());
    scene.UploadTaken();
}

void ViewportController::TakeFinished() {
    scene.Take(build.TakeResults());
}

IChunkRenderData* ViewportController::ChunkAt(int x, int z) {
    TakeFinished();
    return scene.At(0, x, z);
}

IChunkRenderData* ViewportController::LevelChunkAt(int level, int x, int z) {
    TakeFinished();
    return scene.At(level, x, z);
}

int ViewportController::FullDetailBuilt() {
    TakeFinished();
    return scene.FullDetailBuilt();
}

bool ViewportController::IsWhole() {
    TakeFinished();
    return scene.IsWhole();
}

void ViewportController::MouseDown(const Point2i& pointer, const int& button) {
    camera.StartDrag(pointer, button);
}

void ViewportController::MouseMove(const Point2i& pointer, const int&) {
    if (camera.DragTo(pointer)) {
        framedView = false;
        QueueChunks(false);
        RequestRepaint();
    }
}

void ViewportController::MouseUp(const Point2i&, const int&) {
    camera.EndDrag();
}

void ViewportController::MouseWheel(const int& rotation) {
    if (rotation != 0 && schematic != nullptr) {
        // One layer a notch, whatever the rotation.
        const int delta = rotation > 0 ? 1 : -1;
        if (layers.mode == LayerMode::All && layers.axis == 1) {
            QueueChunks(build.Scheduler().MoveClipTop(delta, schematic->Height));
        } else {
            const std::optional<Layers> moved =
                WheelStep(layers, delta, ClipMax(), {schematic->Width, schematic->Height, schematic->Length});
            if (moved) {
                const LayerMode mode = layers.mode;
                SetLayers(*moved);
                layers.mode = mode;  // all stays all (the wheel only peels it)
            }
        }
    }
    RequestRepaint();
}

void ViewportController::SetLayers(const Layers& wanted) {
    if (schematic == nullptr) {
        return;
    }
    const LayerClip clip = ClipForLayers(wanted, {schematic->Width, schematic->Height, schematic->Length});
    layers = clip.layers;
    if (build.Scheduler().SetClip(clip.clipMin, clip.clipMax)) {
        QueueChunks(true);
    }
    RequestRepaint();
}

void ViewportController::SetClipTop(int top) {
    if (schematic == nullptr) {
        return;
    }
    build.Scheduler().SetClipTop(std::clamp(top, 0, schematic->Height));
    QueueChunks(true);
}

void ViewportController::DrawFrame() {
    // The GL driver compiles shaders for the frames it draws and aborts where it finds no room.
    const LentReserve room;
    UploadFinished();
    // The depth buffer's precision spread over what can be seen: from halfway to the nearest
    // point of what the meshes hold to past the farthest. Seen from far off, a near plane close to
    // the eye would leave too little of it to tell a face from one a block behind it.
    double nearPlane = kNearPlane, farPlane = kFarPlane;
    if (schematic != nullptr && !scene.Empty()) {
        // The eye in the meshes' space.
        const Point3f& eye = camera.Position();
        const double at[3] = {eye.X + 8.0 * schematic->Width, eye.Y + 8.0 * schematic->Height,
                              -eye.Z + 8.0 * schematic->Length};
        scene.FitDepthRange(at, nearPlane, farPlane);
    }
    SetupFrame(GetViewWidth(), GetViewHeight(), FieldOfView(camera.Zoom()), nearPlane, farPlane);
    RenderScene();
}

void ViewportController::RenderScene() {
    if (schematic == nullptr || scene.Empty()) {
        return;
    }
    viewRenderer->PushState();
    camera.ApplyView(*viewRenderer);
    viewRenderer->Scale(1, 1, -1);
    viewRenderer->Translate(static_cast<float>(-8 * schematic->Width),
                            static_cast<float>(-8 * schematic->Height),
                            static_cast<float>(-8 * schematic->Length));
    // Chunks wholly outside the view are skipped: the picture is the same, and a large schematic
    // seen from inside costs a fraction of the vertices.
    SceneView view;
    view.view = Frustum::FromMatrices(GLView::Projection().data(), GLView::ModelView().Top().data());
    // The eye in the meshes' space, where z is mirrored and the model moved by half its size.
    const Point3f& eye = camera.Position();
    view.cameraEye = eye;
    view.eye[0] = eye.X + 8.0f * static_cast<float>(schematic->Width);
    view.eye[1] = eye.Y + 8.0f * static_cast<float>(schematic->Height);
    view.eye[2] = -eye.Z + 8.0f * static_cast<float>(schematic->Length);
    view.pixelsPerUnit =
        std::max(GetViewHeight(), 1) / (2 * std::tan(FieldOfView(camera.Zoom()) * std::numbers::pi / 360.0));
    UpdateFocus();
    scene.Draw(*viewRenderer, view);
    if (overlay != nullptr) {
        // Over everything, blended, the depth buffer left as it is.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        overlay->RenderTranslucent();
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    viewRenderer->PopState();
}

void ViewportController::DrawChunk(const int& chunkX, const int&, const int& chunkZ, const int& offsetX,
                                   const int& offsetY, const int& offsetZ) {
    scene.DrawFullDetailChunk(*viewRenderer, chunkX, chunkZ, {offsetX, offsetY, offsetZ});
}

bool ViewportController::IsKeyDown(int) {
    return false;
}

bool ViewportController::Fly() {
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

double ViewportController::FieldOfView(float zoom) {
    if (!(zoom > 0)) {
        return kMaxFieldOfView;
    }
    const double degrees = 2.0 * std::atan(1.0 / static_cast<double>(zoom)) * 180.0 / std::numbers::pi;
    return std::clamp(degrees, kMinFieldOfView, kMaxFieldOfView);
}

void ViewportController::SetCamera(const Point3f& newPosition, float newYaw, float newPitch) {
    camera.Set(newPosition, newYaw, newPitch);
    framedView = false;
    UpdateFocus();
}

void ViewportController::UpdateFocus() {
    if (schematic != nullptr) {
        // The eye in cells (x and z), as PickCell finds them.
        const Point3f& eye = camera.Position();
        build.Scheduler().SetFocus((eye.X + 8.0f * static_cast<float>(schematic->Width)) / 16,
                                   (-eye.Z + 8.0f * static_cast<float>(schematic->Length)) / 16);
    }
}

void ViewportController::SetZoom(float newZoom) {
    camera.SetZoom(newZoom);
    framedView = false;
}

void ViewportController::FrameAll() {
    if (schematic == nullptr) {
        return;
    }
    camera.SetZoom(kFrameZoom);
    Frame(kFrameYaw, kFrameDown, 0);
    framedView = true;
}

void ViewportController::ViewResized() {
    if (framedView) {
        FrameAll();
    }
}

Point3i ViewportController::ClipMin() {
    return build.Scheduler().ClipMin();
}

Point3i ViewportController::ClipMax() {
    return build.Scheduler().ClipMax();
}

void ControllerTimer::Notify() {
    if (owner != nullptr) {
        owner->Fly();
    }
}

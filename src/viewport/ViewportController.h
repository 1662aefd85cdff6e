#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "viewport/Camera.h"
#include "viewport/ChunkBuildService.h"
#include "viewport/ChunkScene.h"
#include "viewport/ControllerBase.h"
#include "viewport/ControllerTimer.h"
#include "viewport/LayerView.h"

class IChunkRenderData;

// The camera controller without any window: it ties the camera (Camera), the layers shown
// (LayerView), the framing of the first view (Framing), the chunk build service (ChunkBuildService:
// the job queue, the workers, the results) and the scene of chunk meshes (ChunkScene) to the
// input and the frame. The viewer binds it to a canvas (wxViewportController); the command-line tool
// drives it with a headless GL context.
//
// A large build is drawn first from coarse levels of detail (see ChunkScene), which are made and
// meshed first, so the whole build is on screen soon after it opens; full detail then follows
// from the camera outwards.
//
// Threads: everything here runs on the GL thread (the one that draws), but BuildNext, which the
// workers call through the build service. The meshes are the GL thread's alone: the workers hand
// theirs over as results, taken at every frame (and by the accessors of the grid).
class ViewportController : public ControllerBase {
public:
    explicit ViewportController(RendererBase* renderer);
    ~ViewportController() override;

    void Reset() override;
    void MouseDown(const Point2i& position, const int& button) override;
    void MouseMove(const Point2i& position, const int& button) override;
    void MouseUp(const Point2i& position, const int& button) override;
    void MouseWheel(const int& rotation) override;
    void RenderScene() override;
    // One whole frame into the current framebuffer: clear, the view size's perspective for the
    // current zoom, the scene. GL thread.
    void DrawFrame();
    virtual void DrawChunk(const int& chunkX, const int& chunkY, const int& chunkZ, const int& offsetX,
                           const int& offsetY, const int& offsetZ);
    // Queues every idle chunk without a mesh for building and, when `rebuild` is set, every idle
    // chunk with one for recompiling; then wakes the workers.
    virtual void QueueChunks(const bool& rebuild);

    // Shows `newSchematic` (owned from now on) from scratch: a fresh grid, every chunk queued, the
    // camera framing the whole of it (FrameAll). The schematic shown before is released here, after any build
    // that reads it has ended. A null schematic clears the view.
    void SetSchematic(std::unique_ptr<Schematic> newSchematic);

    // Builds every chunk again from scratch (the looks changed), the camera, zoom and layers kept.
    void RebuildChunks();
    // A see-through mesh drawn over the scene, in its meshes' space (the marks of a comparison,
    // ChangeOverlay); null for none. Compiled again, on this thread, against each new clip box. Kept
    // until replaced or a schematic is set. GL thread.
    void SetOverlay(std::unique_ptr<IChunkRenderData> mesh) { overlay = std::move(mesh); }
    IChunkRenderData* Overlay() const { return overlay.get(); }
    // Shows `next` (owned from now on) in place of the schematic shown, which is handed back: the
    // same build with other cells (some of its regions hidden), so the camera, zoom and layers are
    // kept.
    std::unique_ptr<Schematic> ExchangeSchematic(std::unique_ptr<Schematic> next);

    // Shows layers below `top` only (clamped to 0..Height) and recompiles the built chunks.
    void SetClipTop(int top);
    // Shows `layers` (limits clamped to the schematic): the clip box follows, every chunk is
    // recompiled without a script run, and the wheel moves the mode's limit from now on.
    void SetLayers(const Layers& layers);
    const Layers& GetLayers() const { return layers; }

    // One keyboard tick: moves the camera by the keys held now (IsKeyDown): the arrows or W, A, S,
    // D along the view, Page Up and Page Down straight up and down, faster for large schematics
    // and with Shift. True when it moved; it then asks for a repaint.
    bool Fly();
    // Whether a key (a toolkit key code: WXK_LEFT, WXK_SHIFT, ...) is held now. None without a GUI.
    virtual bool IsKeyDown(int keyCode);

    // Worker thread: builds or recompiles the first queued chunk and hands it over (see
    // ChunkBuildService). Returns false when the queue was empty.
    bool BuildNext();
    // Chunk build workers: CUBISCOPE_WORKERS when it is a number from 1 to 64, else the hardware
    // threads, at least one.
    static int WorkerCount();
    int Workers() const { return build.Workers(); }
    // Any thread: true when no chunk is queued or being built.
    bool IsIdle();
    // Any thread: waits until IsIdle, at most `timeout`. Returns IsIdle.
    bool WaitUntilIdle(std::chrono::milliseconds timeout);

    // The vertical field of view for a zoom factor: 90 degrees at 1, the tangent of the half-angle
    // divided by the factor, kept between kMinFieldOfView and kMaxFieldOfView.
    static double FieldOfView(float zoom);
    static constexpr double kMinFieldOfView = 1.0;
    static constexpr double kMaxFieldOfView = 170.0;

    // Camera and grid, for the GL thread (and tests).
    float Yaw() const { return camera.Yaw(); }
    float Pitch() const { return camera.Pitch(); }
    const Point3f& Position() const { return camera.Position(); }
    void SetCamera(const Point3f& newPosition, float newYaw, float newPitch);
    // Turns the camera to `yawDegrees` around the vertical, looking `downDegrees` down. Without a
    // target, the box of the layers shown is centred in the picture, seen from `distance` (scene
    // units, 16 a block, along the view to the box's middle), or for a distance of 0 (or less) from
    // where it fills the picture but for a margin of a few percent. With one, aimed at the middle
    // of block `target` from `distance`, or from near enough that the whole box is in view.
    void Frame(float yawDegrees, float downDegrees, float distance,
               const std::optional<Point3i>& target = std::nullopt);
    // The distance (along the view, to the middle of the box of the layers shown) from which
    // Frame fits the box to the picture from this side; the camera is left there.
    float FittedDistance(float yawDegrees, float downDegrees);
    // The cell of the first block the pointer's ray meets among the layers shown (the ray from the
    // eye through pixel `pointer` of the view, y from the top); none over the sky.
    std::optional<Point3i> PickCell(const Point2i& pointer);
    // The block chosen by a click, kept until the next click (on the sky: none).
    void Select(const std::optional<Point3i>& cell) { selected = cell; }
    const std::optional<Point3i>& Selected() const { return selected; }
    // The first view of a schematic: the whole of it from outside, three-quarters from above,
    // through the longer lens of kFrameZoom (a whole build looks best so; render draws it alike).
    // The view stays framed (IsFramedView) until the camera is moved, turned or zoomed.
    void FrameAll();
    bool IsFramedView() const { return framedView; }
    // The view's size changed: a framed view is framed again for the new size, a camera the user
    // has moved stays where it is. GL thread.
    void ViewResized();
    static constexpr float kFrameYaw = 30;
    static constexpr float kFrameDown = 35;
    static constexpr float kFrameZoom = 2;  // a 53-degree field of view
    float Zoom() const { return camera.Zoom(); }
    void SetZoom(float newZoom);
    static constexpr float kMinZoom = Camera::kMinZoom;
    static constexpr float kMaxZoom = Camera::kMaxZoom;
    bool IsLookDragging() const { return camera.IsDragging(); }
    const Point2i& LastPointer() const { return camera.LastPointer(); }
    void SetLastPointer(const Point2i& pointer) { camera.SetLastPointer(pointer); }
    Point3i ClipMin();
    Point3i ClipMax();
    int ChunksX() const { return chunksX; }
    int ChunksZ() const { return chunksZ; }
    int ChunkCount() const { return chunkCount; }
    int ColumnHeight() const { return columnHeight; }
    // The grid's accessors take the results finished since the last frame first (GL thread); the
    // meshes keep their vertex arrays until a frame or UploadFinished hands them to GL.
    // The mesh of chunk (x, z) at full detail, or null.
    IChunkRenderData* ChunkAt(int x, int z);
    // The levels of detail: 1 when the schematic is small enough to be drawn whole at full detail.
    int DetailLevels() const { return scene.LevelCount(); }
    const ChunkLevelLayout& Level(int level) const { return scene.Level(level); }
    // The mesh of chunk (x, z) of a level, or null.
    IChunkRenderData* LevelChunkAt(int level, int x, int z);
    // GL thread: takes the results the workers finished since the last call and hands their
    // meshes to GL (each frame does).
    void UploadFinished();
    // The chunks built at full detail (GL thread).
    int FullDetailBuilt();
    // Chunk (x, z) at full detail with the layers shown, built anew on the calling thread apart
    // from the grid (see ChunkBuildService::BuildApart).
    std::vector<CompiledBatch> BuildChunkApart(int x, int z) {
        return build.BuildApart(x, z, ClipMin(), ClipMax());
    }
    // Whether every part of the schematic has a mesh at some level (GL thread).
    bool IsWhole();
    // Draws every chunk from `level` (clamped to the levels there are), or again by distance for
    // -1. For tests and comparisons.
    void ForceLevel(int level) { scene.ForceLevel(level); }
    static constexpr int kCoarseFromChunks = ChunkBuildService::kCoarseFromChunks;
    static constexpr double kDetailPixels = ChunkScene::kDetailPixels;
    // The depth range of a view from within the schematic.
    static constexpr double kNearPlane = 0.1;
    static constexpr double kFarPlane = 99999.0;
    bool IsTimerRunning() const { return timer.IsRunning(); }
    const ChunkBuildStats& Stats() const { return build.Stats(); }
    // Why the first chunk job that failed failed ("out of memory"), or empty; the chunks it left
    // are not drawn, the others are.
    std::string BuildFailure() { return build.Failure(); }
    // Why the build is drawn coarser than it could be (its meshes' budget), or empty.
    std::string BuildNotice() { return build.Notice(); }
    ChunkBuildService& BuildService() { return build; }
    RendererBase* ViewRenderer() const { return viewRenderer.get(); }

protected:
    // Ends the timer and the workers. The most derived destructor calls it first, because the
    // workers call RequestRepaint, which derived classes implement. Idempotent.
    void Shutdown();
    // Starts the workers; the most derived constructor calls it last, for the same reason.
    void StartWorker();

    Camera camera;
    std::unique_ptr<RendererBase> viewRenderer;  // places the camera and draws the meshes
    ControllerTimer timer;

private:
    ChunkBuildService build;  // the job queue, the workers, their results
    ChunkScene scene;         // the meshes drawn, the GL thread's
    std::unique_ptr<IChunkRenderData> overlay;
    int chunkCount = 0;  // at full detail
    int chunksX = 0;
    int chunksZ = 0;
    int columnHeight = 0;
    std::optional<Point3i> selected;
    Layers layers;
    bool framedView = false;  // the camera is where FrameAll put it

    // Takes the results finished since the last call into the scene, not yet handed to GL.
    void TakeFinished();
    // Builds everything again for the schematic now set, the camera as it was and, with
    // `keepLayers`, the layers shown.
    void ResetKeepingView(bool keepLayers);
    // Tells the scheduler where the camera is, so that what is nearest is built first.
    void UpdateFocus();
    // The box of the layers shown, in the camera's space.
    void ShownBox(double (&low)[3], double (&high)[3]);
};

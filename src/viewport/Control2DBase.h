#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "render/BuildGate.h"
#include "viewport/Camera.h"
#include "viewport/ChunkScheduler.h"
#include "viewport/Control2DWorker.h"
#include "viewport/ControlBase.h"
#include "viewport/ControlTimer.h"

class IChunkRenderData;

// What the worker has done since the controller was made; any thread may read it.
struct ChunkBuildStats {
    std::atomic<uint64_t> chunksBuilt{0};       // at full detail
    std::atomic<uint64_t> chunksRecompiled{0};  // at full detail
    std::atomic<uint64_t> blocksRendered{0};    // blocks handed to a block renderer, at full detail
    std::atomic<uint64_t> coarseChunksBuilt{0};
    std::atomic<uint64_t> meshesFinished{0};  // built or recompiled, at any level
};

// One level of detail of the chunk grid. Level 0 is the schematic itself; each further one is a
// model half as large each way (Downsample), meshed in chunks of 16 x 16 of its own cells and
// drawn twice as large, for what is far from the camera.
struct DetailLevel {
    int factor = 1;                     // cells of the schematic a cell of this level stands for
    Schematic* world = nullptr;         // the model it meshes: the schematic, or `coarse` once made
    std::unique_ptr<Schematic> coarse;  // made by the levels job
    int first = 0;                      // index of its chunk (0, 0) in the grid
    int chunksX = 0;
    int chunksZ = 0;
    int columnHeight = 0;  // its cells up
};

// The camera controller without any window: the schematic, the grid of chunk meshes, the workers
// and the keyboard timer, and the code that draws the scene. The camera itself is Camera, what to
// build next the scheduler's (ChunkScheduler), how one chunk is meshed FillChunk's
// (ChunkMesher.h); this class ties them to the input and the frame. The viewer binds it to a canvas
// (wxControl2D); the command-line tool drives it with a headless GL context.
//
// Far from the camera, chunks are drawn from coarser levels of detail (DetailLevel): a chunk of a
// level covers four of the next finer one, and is drawn instead of them while its cells are no
// larger on screen than about a pixel, or while any of them is not built yet. The coarse levels
// are made and meshed first, so the whole build is on screen soon after it opens; full detail then
// follows from the camera outwards. The edges of coarse chunks are always closed (their border
// faces are drawn, as the faces at a cut are), so no crack opens where levels meet.
//
// Threads: everything here runs on the GL thread (the one that draws), except BuildNext and what
// it calls, which run on the workers, several at once, each on a chunk of its own (the scheduler
// hands out each queued chunk once) through a BuildRenderer of its own. Each worker passes the
// grid gate shared for the whole of one chunk (take, build, store); everything that replaces the
// grid or the schematic passes it alone, so those never overlap a build. Lock order: the grid
// gate, then the hub's build hold, then the scheduler's lock. The workers' wake lock is never
// held together with the scheduler's. Chunk pointers change from null to a finished mesh (a
// worker) or are cleared with the whole grid (GL thread, with no build running), so drawing reads
// them without a lock.
// Which layers the view shows, along one axis (0 x, 1 y, 2 z), as builders follow a build: all
// of them (the wheel peels the far end, the top along y), one, those up to a limit, those from a
// limit on, or a range. Limits are cells along the axis, from and to both shown.
enum class LayerMode { All, Single, Below, Above, Range };
struct Layers {
    LayerMode mode = LayerMode::All;
    int axis = 1;
    int from = 0;
    int to = 0;
};

class Control2DBase : public ControlBase {
public:
    explicit Control2DBase(RendererBase* renderer);
    ~Control2DBase() override;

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

    // Worker thread: builds or recompiles the newest queued chunk and stores it. Returns false when
    // the queue was empty.
    bool BuildNext();
    // Chunk build workers: CUBISCOPE_WORKERS when it is a number from 1 to 64, else the hardware
    // threads, at least one.
    static int WorkerCount();
    int Workers() const { return static_cast<int>(workers.size()); }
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
    // The mesh of chunk (x, z) at full detail, or null.
    IChunkRenderData* ChunkAt(int x, int z) const;
    // The levels of detail: 1 when the schematic is small enough to be drawn whole at full detail.
    int DetailLevels() const { return static_cast<int>(levels.size()); }
    const DetailLevel& Level(int level) const { return levels[static_cast<size_t>(level)]; }
    // The mesh of chunk (x, z) of a level, or null.
    IChunkRenderData* LevelChunkAt(int level, int x, int z) const;
    // GL thread: hands every mesh finished since the last call to GL (each frame does).
    void UploadFinished();
    // The chunks built at full detail (GL thread).
    int FullDetailBuilt() const;
    // Whether every part of the schematic has a mesh at some level (GL thread).
    bool IsWhole() const;
    // Draws every chunk from `level` (clamped to the levels there are), or again by distance for
    // -1. For tests and comparisons.
    void ForceLevel(int level) { forcedLevel = level; }
    // Coarse levels are made for schematics more than this many chunks across.
    static constexpr int kCoarseFromChunks = 4;
    // What a coarse cell may differ from the cells it stands for, in pixels, where it is drawn.
    static constexpr double kDetailPixels = 1.0;
    // The depth range of a view from within the schematic.
    static constexpr double kNearPlane = 0.1;
    static constexpr double kFarPlane = 99999.0;
    bool IsTimerRunning() const { return timer.IsRunning(); }
    const ChunkBuildStats& Stats() const { return stats; }
    RendererBase* ViewRenderer() const { return viewRenderer.get(); }

protected:
    // Ends the timer and the workers. The most derived destructor calls it first, because the
    // workers call RequestRepaint, which derived classes implement. Idempotent.
    void Shutdown();
    // Starts the workers; the most derived constructor calls it last, for the same reason.
    void StartWorker();

    Camera camera;

    std::unique_ptr<std::atomic<IChunkRenderData*>[]> chunks;  // owned meshes, every level's
    std::vector<DetailLevel> levels;
    std::atomic<bool> cancelLevels{false};  // the grid is about to go: the levels job stops
    std::atomic<bool> levelsMade{false};    // the coarse levels' models are made (their chunks may be queued)
    int forcedLevel = -1;
    int chunkCount = 0;  // at full detail
    int chunksX = 0;
    int chunksZ = 0;
    int columnHeight = 0;
    ChunkScheduler scheduler;  // what to build next, the clip box, the grid's generation
    BuildGate gridGate;

    std::unique_ptr<RendererBase> viewRenderer;  // places the camera and draws the meshes
    ChunkBuildStats stats;
    ControlTimer timer;
    std::vector<std::unique_ptr<Control2DWorker>> workers;

private:
    static constexpr size_t kTrimBytes = 4 << 20;
    static constexpr int kLevelCacheStride = 8192;  // more chunks than a schematic has along x
    size_t releasedSinceTrim = 0;                   // GL thread
    uint64_t boundsUpTo = ~uint64_t{0};  // GL thread: meshesFinished when drawnMin and drawnMax were found
    Point3f drawnMin, drawnMax;          // what the meshes hold, in their space
    uint64_t uploadedUpTo = 0;           // GL thread: meshesFinished when every mesh was last uploaded

    void ReleaseUploadedMemory();
    void DestroyGrid();
    void MakeGrid();
    // The faces that close the cuts of the clip box for chunk (x, z), handed to its mesh before a
    // compile.
    // A coarse level's are also its edges towards its neighbours.
    void SetCutCap(IChunkRenderData& mesh, int level, int x, int z, const Point3i& min, const Point3i& max);
    // Makes the coarse levels' models (the levels job); false when it was cancelled.
    bool MakeLevels();
    // Drawing by level: the node (level, x, z) or, where finer detail is wanted and built, its
    // four children.
    struct ShownChunk {
        float distance = 0;  // squared, from the eye
        int level = 0;
        int index = 0;
        int x = 0;
        int z = 0;
    };
    struct DrawContext;
    void CollectNode(const DrawContext& context, int level, int x, int z, std::vector<ShownChunk>& shown);
    bool Covered(int level, int x, int z) const;
    bool ChildrenBuilt(int level, int x, int z) const;
    // Tells the scheduler where the camera is, so that what is nearest is built first.
    void UpdateFocus();
    // Places a level's chunk (x, z) in the scene.
    void PlaceChunk(int level, int x, int z);
    // How far a level's faces are raised, once drawn as large as the cells they stand for.
    float Lift(int level) const;
    std::optional<Point3i> selected;
    Layers layers;
    bool framedView = false;  // the camera is where FrameAll put it
    // The box of the layers shown, in the camera's space.
    void ShownBox(double (&low)[3], double (&high)[3]);
    IChunkRenderData* BuildChunk(int level, int x, int z, const Point3i& min, const Point3i& max);
    // The clip box in a level's cells: every cell any of whose own is shown.
    Point3i LevelClip(int level, const Point3i& cell, bool upper) const;
};

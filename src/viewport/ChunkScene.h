#pragma once

#include <functional>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/Frustum.h"
#include "geometry/Geometry.h"
#include "viewport/ChunkFlags.h"
#include "viewport/ChunkResults.h"
#include "viewport/ChunkScheduler.h"

class IChunkRenderData;
class RendererBase;

// Where the scene is seen from, for one frame.
struct SceneView {
    Frustum view;              // in the meshes' space
    float eye[3] = {0, 0, 0};  // in the meshes' space (z mirrored, moved by half the schematic)
    Point3f cameraEye;         // the camera's own position, in the scene's space
    double pixelsPerUnit = 1;  // on screen, at a distance of one unit
};

// The chunk meshes the GL thread draws, every level's, and how it draws them. It owns them: they
// arrive as results of the build service (Take) and go with the grid (Reset) or the scene.
//
// Far from the camera, chunks are drawn from coarser levels of detail: a chunk of a level covers
// four of the next finer one, and is drawn instead of them while its cells are no larger on screen
// than about a pixel, or while any of them is not built yet. The edges of coarse chunks are always
// closed (their border faces are drawn, as the faces at a cut are), so no crack opens where levels
// meet.
//
// Threads: the GL thread only.
class ChunkScene {
public:
    // What a coarse cell may differ from the cells it stands for, in pixels, where it is drawn.
    static constexpr double kDetailPixels = 1.5;

    ChunkScene() = default;
    ~ChunkScene();
    ChunkScene(const ChunkScene&) = delete;
    ChunkScene& operator=(const ChunkScene&) = delete;

    // An empty grid of `levels` for a schematic of `size` cells (none for an empty list); the
    // meshes of the last one are destroyed. Chunks that `empty` marks (by grid index) hold nothing
    // and never get a mesh: they count as built.
    void Reset(const std::vector<ChunkLevelLayout>& levels, const Point3i& size,
               std::shared_ptr<const ChunkFlags> filled = nullptr);
    // Stores the new meshes and publishes the recompiles of `results` (of this grid).
    void Take(std::vector<ChunkResult> results);
    // Hands what Take stored since the last call to GL.
    void UploadTaken();

    // Draws the chunks seen from `view`, through `renderer` (placed at the meshes' space): the
    // faces that hide what is behind them nearest first, then the see-through ones farthest first.
    void Draw(RendererBase& renderer, const SceneView& view);
    // Draws chunk (x, z) of full detail moved by whole chunks.
    void DrawFullDetailChunk(RendererBase& renderer, int x, int z, const Point3i& offset);
    // The depth range for an eye in the meshes' space: `nearPlane` is raised to halfway to the
    // nearest point of what the meshes hold (the schematic's box included), `farPlane` to past
    // the farthest.
    void FitDepthRange(const double (&eye)[3], double& nearPlane, double& farPlane);

    bool Empty() const { return levels.empty(); }
    int LevelCount() const { return static_cast<int>(levels.size()); }
    const ChunkLevelLayout& Level(int level) const { return levels[static_cast<size_t>(level)]; }
    // The mesh of chunk (x, z) of a level, or null.
    IChunkRenderData* At(int level, int x, int z) const;
    // The chunks of full detail with a mesh.
    int FullDetailBuilt() const;
    // Whether every part of the schematic has a mesh at some level.
    bool IsWhole() const;
    // Draws every chunk from `level` (clamped to the levels there are), or again by distance for -1.
    void ForceLevel(int level) { forcedLevel = level; }

private:
    static constexpr size_t kTrimBytes = 4 << 20;

    struct ShownChunk {
        float distance = 0;  // squared, from the eye
        int level = 0;
        int index = 0;
        int x = 0;
        int z = 0;
    };

public:
    // Which of chunk (x, z) of `level`'s edges (bit e for FacingRun::edge e: -x, +x, -z, +z) have a
    // finer neighbour beyond them: one whose area is drawn from chunks of finer levels, as
    // `drawnAt` says (a node is drawn when drawnAt(level, x, z); nodes outside the grid never are).
    // `levelCount` levels in all.
    static uint8_t FinerEdges(int level, int x, int z, int levelCount,
                              const std::function<bool(int, int, int)>& drawnAt);

private:
    std::vector<ChunkLevelLayout> levels;
    // Every level's meshes by grid index, owned (deleted through `withMesh`): a table of a
    // pointer a chunk whose untouched pages cost nothing, for grids that are mostly empty.
    ZeroTable<IChunkRenderData*> chunks;
    std::shared_ptr<const ChunkFlags> filled;  // by grid index; null when every chunk may hold blocks
    std::vector<int> withMesh;                 // the grid indices that have a mesh
    int fullDetailDone = 0;                    // chunks of full detail with a mesh or empty
    std::vector<int> toUpload;                 // taken, not yet handed to GL
    Point3i size;                              // of the schematic, in cells
    int forcedLevel = -1;
    bool boundsStale = true;     // a mesh arrived since drawnMin and drawnMax were found
    Point3f drawnMin, drawnMax;  // what the meshes hold, in their space
    size_t releasedSinceTrim = 0;

    void CollectNode(const SceneView& view, int level, int x, int z, std::vector<ShownChunk>& shown) const;
    bool IsEmpty(int index) const { return filled != nullptr && (*filled)[static_cast<size_t>(index)] == 0; }
    // Built: a mesh, or nothing to build.
    bool IsDone(int index) const { return chunks[static_cast<size_t>(index)] != nullptr || IsEmpty(index); }
    bool Covered(int level, int x, int z) const;
    bool ChildrenBuilt(int level, int x, int z) const;
    // Places a level's chunk (x, z) in the scene.
    void PlaceChunk(RendererBase& renderer, int level, int x, int z) const;
    // How far a level's faces are raised, once drawn as large as the cells they stand for.
    float Lift(int level) const;
    void FindDrawnBounds();
    void ReleaseUploadedMemory();
};

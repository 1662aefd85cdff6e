#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "geometry/FaceRecord.h"
#include "mesh/CompiledBatch.h"
#include "mesh/IChunkRenderData.h"
#include "mesh/TextureBatch.h"

class Box;
class Face;
class ITexture;

// One face as a mesh records it, with the texture of its batch.
struct DrawnFace {
    ITexture* texture = nullptr;
    FaceRecord face{};
};

// The geometry of one chunk, on the CPU: faces recorded per texture (batches in first-use order),
// transformed as they arrive by a column-major matrix with a stack, compiled against a clip box
// into one vertex array per texture. After the first compile the faces live in cache files
// (ChunkCache) and are read back for each later one. Knows nothing of GL: the GL mesh
// (GLChunkRenderData) owns one and uploads and draws what Compile returns.
//
// Threads: one thread at a time (the chunk build worker records and compiles).
class ChunkMesh {
public:
    using Matrix = std::array<float, 16>;  // column-major: element 4 * column + row

    using Compiled = CompiledBatch;

    // Whether Compile merges whole-block faces that show the same tile side by side into one face
    // that repeats it (see TileMerge); only for a drawing path that can repeat tiles. Off by
    // default; for every mesh of the process.
    static void SetMergeTiles(bool merge);
    static bool MergesTiles();

    ChunkMesh(int chunkX, int chunkZ);
    ~ChunkMesh();
    ChunkMesh(const ChunkMesh&) = delete;
    ChunkMesh& operator=(const ChunkMesh&) = delete;

    // The records every mesh of the process may keep in memory between compiles instead of
    // writing them to the cache, in bytes, kKeptRecordsBudget unless set: a small build's chunks
    // never wait for a file. A compile that would pass it writes the file as before.
    static constexpr int64_t kKeptRecordsBudget = int64_t{2} << 20;
    static void SetKeptRecordsBudget(int64_t bytes);
    // The records kept so, in bytes, over every mesh.
    static int64_t KeptRecordBytes();

    void Translate(const float& x, const float& y, const float& z);
    void Rotate(const float& angle, const int& x, const int& y, const int& z);
    void Scale(const float& x, const float& y, const float& z);
    void PushState();
    void PopState();
    // Records `face` as it stands (already in the mesh's space) in the batch of `texture`.
    void AddFace(ITexture* texture, const FaceRecord& face);
    // See IChunkRenderData::CubeLook and AddCubeFace. A look on one tile of an atlas is the
    // tile's, as AddFace would make it.
    IChunkRenderData::CubeLookHandle CubeLook(ITexture* texture, const FaceRecord& face);
    void AddCubeFace(const IChunkRenderData::CubeLookHandle& look, const int16_t (&offset)[3],
                     const Point3i& block, uint8_t shade);
    void Draw(const Face& face, const bool& reverse);
    void Draw(const Box& box);
    void SetBlockPosition(const Point3i& position);
    // One vertex array per array texture the batches' textures are layers of (a few where their
    // texture units differ too much; one per batch of a texture in none), in the order of their
    // first batches, from the faces of blocks p with min <= p < max on every axis.
    std::vector<Compiled> Compile(const Point3i& min, const Point3i& max);

    // See IChunkRenderData::SetCap. The faces are not kept in the cache files.
    void SetCap(const Point3i& min, const Point3i& max, std::vector<CapFace> faces);

    // Around one block renderer's run (see IChunkRenderData).
    int SaveBlockState();
    void RestoreBlockState(int saved);
    // Whether a block renderer ran while the faces were recorded (SaveBlockState was called).
    bool RenderersRan() const { return renderersRan; }
    // From now on a compile neither keeps the faces nor writes them to the cache: whoever
    // recorded them records them again for a later compile (a mesh that no block renderer drew is
    // a function of the cells alone), and takes those faces (TakeFacesOf) from then on.
    void DropFacesAfterCompile() { dropsFaces = true; }
    // Whether the faces are gone (DropFacesAfterCompile, and compiled since): Compile has nothing
    // left to draw.
    bool FacesDropped() const { return facesDropped; }
    // Takes the recorded faces of `other` (of the same chunk, recorded and compiled since, its
    // faces in the cache file both name), for every later compile.
    void TakeFacesOf(ChunkMesh& other);
    // From now on every face recorded is also appended to `into`, in the order recorded, until
    // this is called with null.
    void CaptureInto(std::vector<DrawnFace>* into) { capture = into; }
    // The box around every corner recorded; false when nothing was.
    bool Bounds(Point3f& min, Point3f& max) const;

    const std::vector<std::unique_ptr<TextureBatch>>& Batches() const { return batches; }
    const Matrix& Transform() const { return transform; }
    size_t StateDepth() const { return transformStack.size(); }
    static Matrix Identity();
    // The unit axis Rotate uses for (x, y, z); (0, 0, 0) for the zero axis.
    static std::array<float, 3> NormalizedAxis(int x, int y, int z);
    // Test seam: called by Compile after each batch is built.
    std::function<void(size_t batchIndex)> afterBatchCompiled;

private:
    // The texture a face on `texture` draws from: the tile its coordinates lie in, made the
    // tile's own, where `texture` is an atlas cut into tiles; else `texture`.
    static ITexture* ToTile(ITexture* texture, float (&texCoords)[4][2]);

    Matrix transform;
    std::vector<std::unique_ptr<TextureBatch>> batches;
    TextureBatch* currentBatch = nullptr;
    std::array<TextureBatch*, 64> recentBatches{};  // by the texture's address: the batch it has
    Point3i blockPosition;
    int chunkX;
    int chunkZ;
    std::deque<Matrix> transformStack;
    Point3i capMin{0, 0, 0};
    Point3i capMax{-1, -1, -1};                                     // no clip box: no cap
    std::vector<std::vector<FaceRecord>> capFaces;                  // by batch
    std::vector<std::array<std::vector<FaceRecord>, 4>> edgeFaces;  // by batch, then edge
    size_t stackFloor = 0;                      // PopState never pops below it (a renderer's entry)
    std::vector<DrawnFace>* capture = nullptr;  // see CaptureInto
    int64_t keptBytes = 0;                      // of this mesh's records, kept in memory under the budget
    bool renderersRan = false;
    bool dropsFaces = false;  // see DropFacesAfterCompile
    bool facesDropped = false;
    Point3f boundsMin{1e30f, 1e30f, 1e30f};  // of every corner recorded; min > max while empty
    Point3f boundsMax{-1e30f, -1e30f, -1e30f};

    void MultiplyBy(const Matrix& n);
    TextureBatch& SelectBatch(ITexture* texture);
    static void Reserve(TextureBatch& batch, size_t more);
    Point3f TransformPoint(const Point3f& p) const;
    static void AppendQuad(const FaceRecord& face, const Compiled& units, std::vector<MeshVertex>& vertices,
                           const uint8_t (&tile)[4][2], const FacingRun& run);
    // Tiles up to `mostTile` of the image a side merge (see MergeTiles).
    // `cubes`, when not null, the cube faces of each facing, drawn in the same runs after the
    // faces.
    static void AppendRuns(const std::array<std::vector<const FaceRecord*>, 7>& byFacing, Compiled& compiled,
                           struct TileGrid& grid, float mostTile,
                           const std::array<std::vector<struct CubeFaceRef>, 7>* cubes = nullptr);
    // The batches `members` (whose textures are layers of `array`, or one batch), as one where
    // their texture units allow (see there), appended to `built`.
    void CompileGroup(const std::vector<size_t>& members, int array, const Point3i& min, const Point3i& max,
                      std::vector<Compiled>& built);
};

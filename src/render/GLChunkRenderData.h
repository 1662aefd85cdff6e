#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <wx/thread.h>

#include "mesh/IChunkRenderData.h"
#include "mesh/TextureBatch.h"

class RendererBase;
class ITexture;

// A chunk mesh for OpenGL: faces recorded per texture (batches in first-use order), transformed on
// the CPU as they arrive, compiled against a clip box into one vertex array per texture, and drawn
// with one glDrawArrays per texture. After a compile the faces live in cache files (ChunkCache),
// only the vertex arrays stay in memory, and with buffer objects not even those once uploaded.
//
// Threads: filled and compiled on the chunk build worker; RenderMesh and destruction on the GL
// thread. Compile builds every new vertex array apart and swaps them all in at once under `lock`;
// RenderMesh holds `lock` for its whole run, so drawing never sees a half-built compile.
class GLChunkRenderData : public IChunkRenderData {
public:
    using Matrix = std::array<float, 16>;  // column-major: element 4 * column + row

    GLChunkRenderData(RendererBase* renderer, int chunkX, int chunkZ);
    ~GLChunkRenderData() override;

    void Translate(const float& x, const float& y, const float& z) override;
    void Rotate(const float& angle, const int& x, const int& y, const int& z) override;
    void Scale(const float& x, const float& y, const float& z) override;
    void PushState() override;
    void PopState() override;
    void Draw(const Face& face, const bool& reverse) override;
    void Draw(const Box& box) override;
    void SetBlockPosition(const Point3i& position) override;
    void Compile(const Point3i& min, const Point3i& max) override;
    void RenderMesh() override;
    bool Bounds(Point3f& min, Point3f& max) const override;
    int SaveBlockState() override;
    void RestoreBlockState(int saved) override;
    size_t StateDepth() const { return transformStack.size(); }

    // For tests and statistics (not while a compile may run).
    const std::vector<std::unique_ptr<TextureBatch>>& Batches() const { return batches; }
    const Matrix& Transform() const { return transform; }
    static Matrix Identity();
    // The unit axis Rotate uses for (x, y, z); (0, 0, 0) for the zero axis.
    static std::array<float, 3> NormalizedAxis(int x, int y, int z);
    // Test seam: called by Compile after each batch is built, before any is published.
    std::function<void(size_t batchIndex)> afterBatchCompiled;

private:
    RendererBase* renderer;  // the renderer that made this mesh; not owned
    Matrix transform;
    std::vector<std::unique_ptr<TextureBatch>> batches;
    TextureBatch* currentBatch = nullptr;
    Point3i blockPosition;
    int chunkX;
    int chunkZ;
    std::atomic<bool> uploaded{false};
    wxMutex lock;
    std::deque<Matrix> transformStack;
    size_t stackFloor = 0;
    Point3f boundsMin{1e30f, 1e30f, 1e30f};  // of every corner recorded; min > max while empty
    Point3f boundsMax{-1e30f, -1e30f,
                      -1e30f};  // PopState never pops below this depth (the running renderer's entry)

    void MultiplyBy(const Matrix& n);
    TextureBatch& SelectBatch(ITexture* texture);
    static void Reserve(TextureBatch& batch, size_t more);
    Point3f TransformPoint(const Point3f& p) const;
    std::vector<MeshVertex> CompileBatch(size_t index, TextureBatch& batch, const Point3i& min,
                                         const Point3i& max);
    void UploadLocked();
    void DrawLocked();
};

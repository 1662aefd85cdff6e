#pragma once

#include <atomic>
#include <vector>

#include <wx/thread.h>

#include "mesh/ChunkMesh.h"
#include "mesh/IChunkRenderData.h"

class RendererBase;
class ITexture;

// A chunk mesh for OpenGL: records and compiles through its ChunkMesh (CPU only), and uploads
// and draws what a compile produced, as triangles (one draw per array texture and pass). With buffer
// objects the vertex arrays are released once uploaded.
//
// Threads: filled and first compiled on a chunk build worker, then handed to the GL thread, which
// alone draws, publishes later compiles (made by a worker from Recorded()) and destroys it.
// Compile has the CPU mesh build every new vertex array apart and publishes them all at once under
// `lock`; RenderMesh holds `lock` for its whole run, so drawing never sees a half-built compile.
class GLChunkRenderData : public IChunkRenderData {
public:
    using Matrix = ChunkMesh::Matrix;

    // What one texture's faces compiled to, as drawn.
    struct DrawBatch : CompiledBatch {
        int vertexCount = 0;
        unsigned int buffer = 0;  // GL buffer object, 0 while none
    };

    GLChunkRenderData(RendererBase* renderer, int chunkX, int chunkZ);
    ~GLChunkRenderData() override;

    void Translate(const float& x, const float& y, const float& z) override { mesh->Translate(x, y, z); }
    void Rotate(const float& angle, const int& x, const int& y, const int& z) override {
        mesh->Rotate(angle, x, y, z);
    }
    void Scale(const float& x, const float& y, const float& z) override { mesh->Scale(x, y, z); }
    void PushState() override { mesh->PushState(); }
    void PopState() override { mesh->PopState(); }
    void Draw(const Face& face, const bool& reverse) override { mesh->Draw(face, reverse); }
    void Draw(const Box& box) override { mesh->Draw(box); }
    void SetBlockPosition(const Point3i& position) override { mesh->SetBlockPosition(position); }
    bool AddFace(ITexture* texture, const FaceRecord& face) override {
        mesh->AddFace(texture, face);
        return true;
    }
    CubeLookHandle CubeLook(ITexture* texture, const FaceRecord& face) override {
        return mesh->CubeLook(texture, face);
    }
    void AddCubeFace(const CubeLookHandle& look, const int16_t (&offset)[3], const Point3i& block,
                     uint8_t shade) override {
        mesh->AddCubeFace(look, offset, block, shade);
    }
    void Compile(const Point3i& min, const Point3i& max) override;
    void SetCap(const Point3i& min, const Point3i& max, std::vector<CapFace> faces) override {
        mesh->SetCap(min, max, std::move(faces));
    }
    void RenderMesh() override;
    void RenderTranslucent() override;
    void SetEdgeMask(uint8_t mask) override { edgeMask = mask; }
    void Upload() override;
    // The box as the build recorded it (later compiles change no corner).
    bool Bounds(Point3f& min, Point3f& max) const override;
    std::shared_ptr<ChunkMesh> Recorded() override { return mesh; }
    void Publish(std::vector<CompiledBatch> batches) override;
    size_t Bytes() const override;
    int SaveBlockState() override { return mesh->SaveBlockState(); }
    void RestoreBlockState(int saved) override { mesh->RestoreBlockState(saved); }

    // Bytes of vertex arrays uploaded and released since the last call (any thread): what the
    // allocator may hand back to the system.
    static size_t TakeReleasedBytes();
    // Draw calls every mesh has made so far (any thread).
    static uint64_t DrawCallsMade();
    // For tests: draw as a context does that cannot take flat values from a triangle's first
    // vertex (the quads' indices turned instead; see the source).
    static void DrawAsWithoutFirstVertexFlat(bool without);

    // What the last compile made, taken out (on the thread that compiled, before any upload).
    std::vector<CompiledBatch> TakeCompiled();

    // For tests and statistics (not while a compile may run).
    ChunkMesh& Mesh() { return *mesh; }
    const std::vector<std::unique_ptr<TextureBatch>>& Batches() const { return mesh->Batches(); }
    const std::vector<DrawBatch>& DrawBatches() const { return drawBatches; }
    const Matrix& Transform() const { return mesh->Transform(); }
    size_t StateDepth() const { return mesh->StateDepth(); }

private:
    RendererBase* renderer;              // the renderer that made this mesh; not owned
    std::shared_ptr<ChunkMesh> mesh;     // recorded faces; see Recorded
    std::vector<DrawBatch> drawBatches;  // lock
    bool boundsKnown = false;            // lock; found at the first compile
    bool hasBounds = false;
    Point3f boundsMin, boundsMax;
    std::atomic<bool> uploaded{false};
    // The context the buffers were made in (GLThread::ContextId; lock): in another they name
    // nothing of this mesh, so it draws nothing there and deletes them in their own.
    unsigned long long uploadedIn = 0;
    uint8_t edgeMask = 0;  // GL thread
    mutable wxMutex lock;

    // Uploads what the last compile built if it is not yet, then draws the solid or the
    // see-through runs.
    void Render(bool translucent);
    void UploadLocked();
    // The runs of every batch from `first` (0 or the batch's firstTranslucentRun) to `end` (the
    // batch's firstTranslucentRun or its last).
    void DrawLocked(bool translucent);
};

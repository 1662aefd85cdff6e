#include "render/GLChunkRenderData.h"

#include <GL/glew.h>

#include "render/GLRenderer.h"
#include "render/GLTexture.h"
#include "render/GLThread.h"

namespace {

std::atomic<size_t> releasedBytes{0};

}  // namespace

size_t GLChunkRenderData::TakeReleasedBytes() {
    return releasedBytes.exchange(0);
}

GLChunkRenderData::GLChunkRenderData(RendererBase* owner, int x, int z) : renderer(owner), mesh(x, z) {}

GLChunkRenderData::~GLChunkRenderData() {
    if (UseVertexBuffers) {
        for (const DrawBatch& batch : drawBatches) {
            GLThread::DeleteBuffer(batch.buffer);
        }
    }
}

void GLChunkRenderData::Compile(const Point3i& min, const Point3i& max) {
    std::vector<ChunkMesh::Compiled> built = mesh.Compile(min, max);
    wxMutexLocker hold(lock);
    // Batches only ever grow (recording adds them), so the drawn ones keep their buffers.
    drawBatches.resize(built.size());
    for (size_t i = 0; i < built.size(); ++i) {
        DrawBatch& batch = drawBatches[i];
        batch.texture = mesh.Batches()[i]->texture;
        batch.vertices.swap(built[i].vertices);
        batch.runs.swap(built[i].runs);
        batch.vertexCount = static_cast<int>(batch.vertices.size());
    }
    uploaded = false;
}

void GLChunkRenderData::RenderMesh() {
    wxMutexLocker hold(lock);
    if (UseVertexBuffers && !uploaded) {
        UploadLocked();
    }
    if (GLReady) {
        DrawLocked();
    }
}

void GLChunkRenderData::UploadLocked() {
    for (DrawBatch& batch : drawBatches) {
        if (batch.buffer == 0) {
            glGenBuffers(1, &batch.buffer);
        }
        glBindBuffer(GL_ARRAY_BUFFER, batch.buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(batch.vertexCount) * GLsizeiptr(sizeof(MeshVertex)),
                     batch.vertices.data(), GL_DYNAMIC_DRAW);
        releasedBytes += batch.vertices.capacity() * sizeof(MeshVertex);
        std::vector<MeshVertex>().swap(batch.vertices);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    uploaded = true;
}

void GLChunkRenderData::DrawLocked() {
    glBindTexture(GL_TEXTURE_2D, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Texture coordinates are integers in units of 1 / kTexCoordUnits.
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glScalef(1.0f / MeshVertex::kTexCoordUnits, 1.0f / MeshVertex::kTexCoordUnits, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    for (const DrawBatch& batch : drawBatches) {
        if (auto* texture = dynamic_cast<GLTexture*>(batch.texture)) {
            // Looked up at every draw, so a texture reloaded by a pack switch shows its new image.
            glBindTexture(GL_TEXTURE_2D, texture->GetID());
        }
        const char* base = nullptr;
        if (UseVertexBuffers) {
            glBindBuffer(GL_ARRAY_BUFFER, batch.buffer);
        } else {
            base = reinterpret_cast<const char*>(batch.vertices.data());
        }
        glVertexPointer(3, GL_FLOAT, sizeof(MeshVertex), base + offsetof(MeshVertex, x));
        glTexCoordPointer(2, GL_SHORT, sizeof(MeshVertex), base + offsetof(MeshVertex, u));
        for (const ColorRun& run : batch.runs) {
            glColor4ub(run.color.R, run.color.G, run.color.B, run.color.A);
            glDrawArrays(GL_QUADS, run.first, run.count);
        }
    }
    if (UseVertexBuffers) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    glColor4ub(255, 255, 255, 255);
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindTexture(GL_TEXTURE_2D, 0);
}

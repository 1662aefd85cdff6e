#include "render/GLChunkRenderData.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/FaceProgram.h"
#include "render/GLRenderer.h"
#include "render/GLThread.h"
#include "render/GLView.h"
#include "render/TextureArrays.h"

namespace {

std::atomic<size_t> releasedBytes{0};
std::atomic<uint64_t> drawCalls{0};
std::atomic<bool> withoutFirstVertexFlat{false};

// Which runs GL would cull whole: where the eye is, in the mesh's own space, and which side of a
// face it must be on for the face to be drawn.
struct FacingTest {
    bool active = false;
    float eye[3] = {0, 0, 0};
    float frontSign = 1;  // a face is drawn when frontSign * dot(normal, eye - corner) > 0

    static FacingTest FromGLState(const Matrix4& modelView) {
        FacingTest test;
        GLint cullMode = GL_BACK;
        GLint frontFace = GL_CCW;
        glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
        glGetIntegerv(GL_FRONT_FACE, &frontFace);
        if (glIsEnabled(GL_CULL_FACE) != GL_TRUE || cullMode != GL_BACK) {
            return test;
        }
        const float* m = modelView.data();
        // The model view is affine: eye = -A^-1 t, with A its 3 x 3 part (column-major) and t its
        // translation.
        const double a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6],
                     k = m[10];
        const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
        if (!(std::abs(det) > 1e-12)) {
            return test;
        }
        const double inverse[3][3] = {{(e * k - f * h) / det, (c * h - b * k) / det, (b * f - c * e) / det},
                                      {(f * g - d * k) / det, (a * k - c * g) / det, (c * d - a * f) / det},
                                      {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}};
        const double t[3] = {m[12], m[13], m[14]};
        for (int i = 0; i < 3; ++i) {
            test.eye[i] =
                static_cast<float>(-(inverse[i][0] * t[0] + inverse[i][1] * t[1] + inverse[i][2] * t[2]));
        }
        // Counter-clockwise on screen is the side the normal points to, unless the model view
        // mirrors; the front face winding flips it again.
        test.frontSign = static_cast<float>((det < 0 ? -1 : 1) * (frontFace == GL_CW ? -1 : 1));
        test.active = true;
        return test;
    }

    // True when every face of the run faces away from the eye (and GL would cull it).
    bool FacesAway(const FacingRun& run) const {
        if (!active || run.axis < 0) {
            return false;
        }
        const float side = frontSign * static_cast<float>(run.sign);
        const float at = eye[run.axis];
        return side > 0 ? at < run.planeMin : at > run.planeMax;
    }
};

}  // namespace

size_t GLChunkRenderData::TakeReleasedBytes() {
    return releasedBytes.exchange(0);
}

uint64_t GLChunkRenderData::DrawCallsMade() {
    return drawCalls.load(std::memory_order_relaxed);
}

void GLChunkRenderData::DrawAsWithoutFirstVertexFlat(bool without) {
    withoutFirstVertexFlat.store(without, std::memory_order_relaxed);
}

namespace {

// Two triangles a quad, for quads [from, to).
// Whether the context takes a triangle's flat values from its first vertex when asked to; the
// quads' indices keep their order then, and are otherwise turned to end in a quad's first vertex.
bool FlatFromFirst() {
    return !withoutFirstVertexFlat.load(std::memory_order_relaxed) &&
           (GLEW_VERSION_3_2 || GLEW_ARB_provoking_vertex);
}

void AppendQuadIndices(std::vector<uint32_t>& indices, size_t from, size_t to, bool flatFromFirst) {
    indices.reserve(to * 6);
    for (size_t q = from; q < to; ++q) {
        const auto v = static_cast<uint32_t>(4 * q);
        if (flatFromFirst) {
            indices.insert(indices.end(), {v, v + 1, v + 2, v, v + 2, v + 3});
        } else {
            indices.insert(indices.end(), {v + 1, v + 2, v, v + 2, v + 3, v});
        }
    }
}

// Binds, as the element array, indices that draw each four vertices from 4k on as the triangles
// (4k, 4k+1, 4k+2) and (4k, 4k+2, 4k+3), for at least `quads` quads, with 4k the vertex both
// take their flat values from (FlatFromFirst); 32-bit, so quad q's start at byte 24 q. Without
// buffer objects, returns them to draw from client memory instead (null otherwise). One buffer
// for every mesh of the GL thread's context, made again in the next context: the old one's name
// may be another object there (a mesh's vertices).
const uint32_t* BindQuadIndices(size_t quads, bool flatFromFirst) {
    static std::vector<uint32_t> clientIndices;
    static GLuint buffer = 0;
    static size_t held = 0;  // quads the buffer holds
    static unsigned madeIn = 0;
    static bool heldFromFirst = false;
    if (heldFromFirst != flatFromFirst) {
        heldFromFirst = flatFromFirst;
        clientIndices.clear();
        held = 0;
    }
    if (!UseVertexBuffers) {
        if (clientIndices.size() < quads * 6) {
            AppendQuadIndices(clientIndices, clientIndices.size() / 6, quads, flatFromFirst);
        }
        return clientIndices.data();
    }
    if (buffer == 0 || madeIn != GLThread::ContextEpoch()) {
        madeIn = GLThread::ContextEpoch();
        held = 0;
        glGenBuffers(1, &buffer);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    if (held < quads) {
        // Grown in steps, so that a few growing chunks do not each send a new buffer.
        held = std::max(quads, std::max<size_t>(2 * held, 16384));
        std::vector<uint32_t> indices;
        AppendQuadIndices(indices, 0, held, flatFromFirst);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
    }
    return nullptr;
}

}  // namespace

GLChunkRenderData::GLChunkRenderData(RendererBase* owner, int x, int z)
    : renderer(owner), mesh(std::make_shared<ChunkMesh>(x, z)) {}

GLChunkRenderData::~GLChunkRenderData() {
    if (UseVertexBuffers) {
        for (const DrawBatch& batch : drawBatches) {
            GLThread::DeleteBuffer(batch.buffer, uploadedIn);
        }
    }
}

void GLChunkRenderData::Compile(const Point3i& min, const Point3i& max) {
    std::vector<ChunkMesh::Compiled> built = mesh->Compile(min, max);
    {
        wxMutexLocker hold(lock);
        hasBounds = mesh->Bounds(boundsMin, boundsMax);
        boundsKnown = true;
    }
    Publish(std::move(built));
}

bool GLChunkRenderData::Bounds(Point3f& min, Point3f& max) const {
    wxMutexLocker hold(lock);
    if (!boundsKnown) {
        return mesh->Bounds(min, max);  // recording, on the thread that records
    }
    min = boundsMin;
    max = boundsMax;
    return hasBounds;
}

void GLChunkRenderData::Publish(std::vector<CompiledBatch> built) {
    wxMutexLocker hold(lock);
    // Batches only ever grow (recording adds them), so the drawn ones keep their buffers.
    drawBatches.resize(built.size());
    for (size_t i = 0; i < built.size(); ++i) {
        DrawBatch& batch = drawBatches[i];
        static_cast<CompiledBatch&>(batch) = std::move(built[i]);
        batch.vertexCount = static_cast<int>(batch.vertices.size());
    }
    uploaded = false;
}

std::vector<CompiledBatch> GLChunkRenderData::TakeCompiled() {
    wxMutexLocker hold(lock);
    std::vector<CompiledBatch> taken;
    taken.reserve(drawBatches.size());
    for (DrawBatch& batch : drawBatches) {
        taken.push_back(std::move(static_cast<CompiledBatch&>(batch)));
    }
    drawBatches.clear();
    return taken;
}

size_t GLChunkRenderData::Bytes() const {
    wxMutexLocker hold(lock);
    size_t bytes = 0;
    for (const DrawBatch& batch : drawBatches) {
        bytes += static_cast<size_t>(batch.vertexCount) * sizeof(MeshVertex);
    }
    return bytes;
}

void GLChunkRenderData::RenderMesh() {
    Render(false);
}

void GLChunkRenderData::RenderTranslucent() {
    Render(true);
}

void GLChunkRenderData::Render(bool translucent) {
    wxMutexLocker hold(lock);
    if (UseVertexBuffers && !uploaded) {
        UploadLocked();
    }
    if (UseVertexBuffers && uploadedIn != GLThread::ContextId()) {
        return;  // its buffers are another context's
    }
    if (GLReady) {
        DrawLocked(translucent);
    }
}

void GLChunkRenderData::Upload() {
    if (!UseVertexBuffers || uploaded) {
        return;
    }
    wxMutexLocker hold(lock);
    if (!uploaded) {
        UploadLocked();
    }
}

void GLChunkRenderData::UploadLocked() {
    const unsigned long long here = GLThread::ContextId();
    if (uploadedIn != here) {
        // Made again in this context; those of the other go in it.
        for (DrawBatch& batch : drawBatches) {
            GLThread::DeleteBuffer(batch.buffer, uploadedIn);
            batch.buffer = 0;
        }
        uploadedIn = here;
    }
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

void GLChunkRenderData::DrawLocked(bool translucent) {
    const GLuint program = FaceProgram::Program();
    if (program == 0) {
        return;  // the context cannot draw (said once)
    }
    const FaceProgram::Locations& uniforms = FaceProgram::Uniforms();
    const Matrix4& modelView = GLView::ModelView().Top();
    const FacingTest facing = FacingTest::FromGLState(modelView);
    float pixelSpan = 0;  // for the batches that repeat tiles, found once one needs it
    glUseProgram(program);
    for (const unsigned int attribute : {FaceProgram::kPositionAttribute, FaceProgram::kTexCoordAttribute,
                                         FaceProgram::kColorAttribute, FaceProgram::kLookAttribute}) {
        glEnableVertexAttribArray(attribute);
    }
    // Every batch's quads are drawn as triangles through the renderer's shared indices.
    size_t mostQuads = 0;
    for (const DrawBatch& batch : drawBatches) {
        mostQuads = std::max(mostQuads, static_cast<size_t>(batch.vertexCount) / 4);
    }
    const bool flatFromFirst = FlatFromFirst();
    if (flatFromFirst) {
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    }
    const uint32_t* clientIndices = BindQuadIndices(mostQuads, flatFromFirst);
    const char* indexBase = reinterpret_cast<const char*>(clientIndices);
    float positionUnits = 0, texCoordUnits = 0;
    thread_local std::vector<GLsizei> counts;
    thread_local std::vector<const void*> offsets;
    for (const DrawBatch& batch : drawBatches) {
        const size_t first = translucent ? static_cast<size_t>(batch.firstTranslucentRun) : 0;
        const size_t end = translucent ? batch.runs.size() : static_cast<size_t>(batch.firstTranslucentRun);
        if (first == end) {
            continue;
        }
        if (batch.positionUnits != positionUnits) {
            // Positions are integers in units of 1 / positionUnits: the model view scaled so, as
            // the projection then takes it.
            positionUnits = batch.positionUnits;
            MatrixStack scaled;
            scaled.Load(modelView);
            scaled.Scale(1 / positionUnits, 1 / positionUnits, 1 / positionUnits);
            const Matrix4 clip = GLView::Projection() * scaled.Top();
            glUniformMatrix4fv(uniforms.clipFromModel, 1, GL_FALSE, clip.data());
            glUniform3f(uniforms.modelAxisX, scaled.Top()[0], scaled.Top()[1], scaled.Top()[2]);
        }
        if (batch.texCoordUnits != texCoordUnits) {
            // Texture coordinates are integers in units of 1 / texCoordUnits.
            texCoordUnits = batch.texCoordUnits;
            glUniform1f(uniforms.texCoordScale, 1.0f / texCoordUnits);
        }
        // The array is bound by its number: an image a pack switch loaded again into the layer
        // shows at once, and a texture deleted since leaves nothing dangling here.
        glUniform1i(uniforms.textured, TextureArrays::Bind(batch.array) ? 1 : 0);
        const char* base = nullptr;
        if (UseVertexBuffers) {
            glBindBuffer(GL_ARRAY_BUFFER, batch.buffer);
        } else {
            base = reinterpret_cast<const char*>(batch.vertices.data());
        }
        constexpr GLsizei kStride = sizeof(MeshVertex);
        glVertexAttribPointer(FaceProgram::kPositionAttribute, 3, GL_SHORT, GL_FALSE, kStride,
                              base + offsetof(MeshVertex, x));
        glVertexAttribIPointer(FaceProgram::kLookAttribute, 1, GL_UNSIGNED_SHORT, kStride,
                               base + offsetof(MeshVertex, look));
        glVertexAttribPointer(FaceProgram::kTexCoordAttribute, 2, GL_SHORT, GL_FALSE, kStride,
                              base + offsetof(MeshVertex, u));
        glVertexAttribPointer(FaceProgram::kColorAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride,
                              base + offsetof(MeshVertex, color));
        // A batch with faces that repeat a tile is drawn with the program's repeating on.
        const bool repeats = batch.tileWidth > 0;
        glUniform1i(uniforms.repeats, repeats ? 1 : 0);
        if (repeats) {
            glUniform2f(uniforms.tileSize, batch.tileWidth, batch.tileHeight);
            if (pixelSpan == 0) {
                GLint viewport[4] = {0, 0, 1, 1};
                glGetIntegerv(GL_VIEWPORT, viewport);
                // A pixel's height in the view at a clip w of 1.
                pixelSpan =
                    2.0f / (std::abs(GLView::Projection()[5]) * static_cast<float>(std::max(viewport[3], 1)));
            }
            glUniform1f(uniforms.pixelSpan, FaceProgram::kPushOut * pixelSpan);
        }
        // Runs facing away are left out, and the faces of an edge whose neighbour is not drawn
        // finer; neighbouring runs that are drawn go in one range, and the ranges in one call.
        counts.clear();
        offsets.clear();
        const auto skipped = [&](const FacingRun& run) {
            return facing.FacesAway(run) || (run.edge >= 0 && ((edgeMask >> run.edge) & 1) == 0);
        };
        size_t i = first;
        while (i < end) {
            const FacingRun& run = batch.runs[i++];
            if (skipped(run)) {
                continue;
            }
            int count = run.count;
            while (i < end && batch.runs[i].first == run.first + count && !skipped(batch.runs[i])) {
                count += batch.runs[i++].count;
            }
            counts.push_back(count / 4 * 6);
            offsets.push_back(indexBase + static_cast<size_t>(run.first) / 4 * 6 * sizeof(uint32_t));
        }
        if (!counts.empty()) {
            glMultiDrawElements(GL_TRIANGLES, counts.data(), GL_UNSIGNED_INT, offsets.data(),
                                static_cast<GLsizei>(counts.size()));
            drawCalls.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (UseVertexBuffers) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    for (const unsigned int attribute : {FaceProgram::kPositionAttribute, FaceProgram::kTexCoordAttribute,
                                         FaceProgram::kColorAttribute, FaceProgram::kLookAttribute}) {
        glDisableVertexAttribArray(attribute);
    }
    if (flatFromFirst) {
        glProvokingVertex(GL_LAST_VERTEX_CONVENTION);
    }
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    glUseProgram(0);
}

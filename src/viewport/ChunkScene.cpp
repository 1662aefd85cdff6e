#include <GL/glew.h>

#include "viewport/ChunkScene.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "mesh/IChunkRenderData.h"
#include "render/GLChunkRenderData.h"
#include "render/RendererBase.h"

ChunkScene::~ChunkScene() {
    for (const int index : withMesh) {
        delete chunks[static_cast<size_t>(index)];
    }
}

void ChunkScene::Reset(const std::vector<ChunkLevelLayout>& layout, const Point3i& cells,
                       std::shared_ptr<const ChunkFlags> filledChunks) {
    for (const int index : withMesh) {
        delete std::exchange(chunks[static_cast<size_t>(index)], nullptr);
    }
    withMesh.clear();
    toUpload.clear();
    levels = layout;
    size = cells;
    boundsStale = true;
    fullDetailDone = 0;
    filled = nullptr;
    chunks = ZeroTable<IChunkRenderData*>();
    if (!levels.empty()) {
        const size_t count =
            static_cast<size_t>(levels.back().first + levels.back().chunksX * levels.back().chunksZ);
        chunks = ZeroTable<IChunkRenderData*>(count);
        if (filledChunks != nullptr && filledChunks->Size() == count) {
            filled = std::move(filledChunks);
            for (int i = 0; i < levels[0].chunksX * levels[0].chunksZ; ++i) {
                fullDetailDone += IsEmpty(i) ? 1 : 0;
            }
        }
    }
    ReleaseUploadedMemory();
}

void ChunkScene::Take(std::vector<ChunkResult> results) {
    for (ChunkResult& result : results) {
        if (result.index < 0 || static_cast<size_t>(result.index) >= chunks.Size()) {
            continue;
        }
        IChunkRenderData*& chunk = chunks[static_cast<size_t>(result.index)];
        if (result.mesh != nullptr) {
            if (chunk == nullptr) {
                withMesh.push_back(result.index);
                fullDetailDone += result.index < levels[0].chunksX * levels[0].chunksZ ? 1 : 0;
            }
            delete chunk;
            chunk = result.mesh.release();
            boundsStale = true;
        } else if (chunk != nullptr) {
            chunk->Publish(std::move(result.compiled));
        } else {
            continue;
        }
        toUpload.push_back(result.index);
    }
    results.clear();  // what was not stored goes here, on the GL thread
}

void ChunkScene::UploadTaken() {
    // To GL whether or not a frame draws them (full detail far away, coarse levels near), so that
    // no mesh keeps its vertices meanwhile.
    for (const int index : toUpload) {
        if (IChunkRenderData* mesh = chunks[static_cast<size_t>(index)]) {
            mesh->Upload();
        }
    }
    toUpload.clear();
    ReleaseUploadedMemory();
}

void ChunkScene::ReleaseUploadedMemory() {
    // Vertex arrays freed after their upload stay with the allocator (in each worker's arena)
    // unless it is asked to hand them back; ask once enough has gathered.
    releasedSinceTrim += GLChunkRenderData::TakeReleasedBytes();
    if (releasedSinceTrim >= kTrimBytes) {
        malloc_trim(0);
        releasedSinceTrim = 0;
    }
}

IChunkRenderData* ChunkScene::At(int l, int x, int z) const {
    if (l < 0 || l >= static_cast<int>(levels.size())) {
        return nullptr;
    }
    const ChunkLevelLayout& level = levels[static_cast<size_t>(l)];
    if (x < 0 || z < 0 || x >= level.chunksX || z >= level.chunksZ) {
        return nullptr;
    }
    return chunks[static_cast<size_t>(level.first + level.chunksX * z + x)];
}

int ChunkScene::FullDetailBuilt() const {
    if (levels.empty()) {
        return 0;
    }
    return fullDetailDone;
}

void ChunkScene::FindDrawnBounds() {
    boundsStale = false;
    // The schematic's own box, and whatever a mesh holds beyond it.
    drawnMin = {0, 0, 0};
    drawnMax = {16.0f * static_cast<float>(size.X), 16.0f * static_cast<float>(size.Y + 2),
                16.0f * static_cast<float>(size.Z)};
    for (const int index : withMesh) {
        size_t l = levels.size() - 1;
        while (l > 0 && index < levels[l].first) {
            --l;
        }
        const ChunkLevelLayout& level = levels[l];
        const int i = index - level.first;
        const float span = 256.0f * static_cast<float>(level.factor);
        IChunkRenderData* mesh = chunks[static_cast<size_t>(index)];
        Point3f min, max;
        if (mesh == nullptr || !mesh->Bounds(min, max)) {
            continue;
        }
        const float x = span * static_cast<float>(i % level.chunksX);
        const float z = span * static_cast<float>(i / level.chunksX);
        const float f = static_cast<float>(level.factor), lift = Lift(static_cast<int>(l));
        min = {min.X * f + x, min.Y * f + lift, min.Z * f + z};
        max = {max.X * f + x, max.Y * f + lift, max.Z * f + z};
        drawnMin = {std::min(drawnMin.X, min.X), std::min(drawnMin.Y, min.Y), std::min(drawnMin.Z, min.Z)};
        drawnMax = {std::max(drawnMax.X, max.X), std::max(drawnMax.Y, max.Y), std::max(drawnMax.Z, max.Z)};
    }
}

void ChunkScene::FitDepthRange(const double (&at)[3], double& nearPlane, double& farPlane) {
    if (levels.empty()) {
        return;
    }
    if (boundsStale) {
        FindDrawnBounds();
    }
    const double low[3] = {drawnMin.X, drawnMin.Y, drawnMin.Z},
                 high[3] = {drawnMax.X, drawnMax.Y, drawnMax.Z};
    double nearest = 0, farthest = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const double outside = std::max({low[axis] - at[axis], 0.0, at[axis] - high[axis]});
        const double across = std::max(std::abs(at[axis] - low[axis]), std::abs(at[axis] - high[axis]));
        nearest += outside * outside;
        farthest += across * across;
    }
    nearPlane = std::max(nearPlane, 0.5 * std::sqrt(nearest));
    farPlane = std::max(farPlane, 1.01 * std::sqrt(farthest));
}

void ChunkScene::Draw(RendererBase& renderer, const SceneView& view) {
    if (levels.empty()) {
        return;
    }
    std::vector<ShownChunk> shown;
    const int top = static_cast<int>(levels.size()) - 1;
    for (int z = 0; z < levels.back().chunksZ; ++z) {
        for (int x = 0; x < levels.back().chunksX; ++x) {
            CollectNode(view, top, x, z, shown);
        }
    }
    // What hides what is behind it first, the nearest chunk first: what lies behind what is drawn
    // already fails the depth test before it is textured. Ties in the grid's order.
    std::sort(shown.begin(), shown.end(), [](const ShownChunk& a, const ShownChunk& b) {
        return a.distance != b.distance ? a.distance < b.distance : a.index < b.index;
    });
    for (const ShownChunk& chunk : shown) {
        renderer.PushState();
        PlaceChunk(renderer, chunk.level, chunk.x, chunk.z);
        chunks[static_cast<size_t>(chunk.index)]->RenderMesh();
        renderer.PopState();
    }
    // The see-through faces over everything else, the farthest chunk first, blended and leaving
    // the depth buffer as it is so that those behind one another all show.
    std::sort(shown.begin(), shown.end(), [](const ShownChunk& a, const ShownChunk& b) {
        return a.distance != b.distance ? a.distance > b.distance : a.index > b.index;
    });
    // A coarse chunk closes its liquids' edges where the neighbour is drawn finer (and may lie
    // lower).
    std::vector<bool> drawn(chunks.Size(), false);  // by index in the grid
    for (const ShownChunk& chunk : shown) {
        drawn[static_cast<size_t>(chunk.index)] = true;
    }
    const auto drawnAt = [&](int l, int x, int z) {
        const ChunkLevelLayout& level = levels[static_cast<size_t>(l)];
        return x < level.chunksX && z < level.chunksZ &&
               drawn[static_cast<size_t>(level.first + level.chunksX * z + x)];
    };
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const ShownChunk& chunk : shown) {
        renderer.PushState();
        PlaceChunk(renderer, chunk.level, chunk.x, chunk.z);
        IChunkRenderData& mesh = *chunks[static_cast<size_t>(chunk.index)];
        mesh.SetEdgeMask(chunk.level > 0 ? FinerEdges(chunk.level, chunk.x, chunk.z,
                                                      static_cast<int>(levels.size()), drawnAt)
                                         : 0);
        mesh.RenderTranslucent();
        renderer.PopState();
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

uint8_t ChunkScene::FinerEdges(int level, int x, int z, int levelCount,
                               const std::function<bool(int, int, int)>& drawnAt) {
    static constexpr int kStep[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    uint8_t mask = 0;
    for (int e = 0; e < 4; ++e) {
        const int nx = x + kStep[e][0], nz = z + kStep[e][1];
        if (nx < 0 || nz < 0) {
            continue;  // the edge of the whole build
        }
        // Drawn at this level or from a coarser one that holds it: not finer.
        bool coarser = false;
        for (int l = level, ax = nx, az = nz; l < levelCount && !coarser; ++l, ax /= 2, az /= 2) {
            coarser = drawnAt(l, ax, az);
        }
        mask |= coarser ? 0 : static_cast<uint8_t>(1 << e);
    }
    return mask;
}

void ChunkScene::DrawFullDetailChunk(RendererBase& renderer, int x, int z, const Point3i& offset) {
    IChunkRenderData* mesh = At(0, x, z);
    if (mesh == nullptr) {
        return;
    }
    renderer.PushState();
    renderer.Translate(static_cast<float>(offset.X * 256), static_cast<float>(offset.Y * 256),
                       static_cast<float>(offset.Z * 256));
    mesh->RenderMesh();
    renderer.PopState();
}

// Finds what to draw of the node; draws nothing itself.
void ChunkScene::CollectNode(const SceneView& view, int l, int x, int z,
                             std::vector<ShownChunk>& shown) const {
    const ChunkLevelLayout& level = levels[static_cast<size_t>(l)];
    if (x >= level.chunksX || z >= level.chunksZ) {
        return;
    }
    // The part of the schematic the node covers, in the meshes' space.
    const float span = 256.0f * static_cast<float>(level.factor);
    const float areaMin[3] = {span * static_cast<float>(x), 0, span * static_cast<float>(z)};
    const float areaMax[3] = {std::min(span * static_cast<float>(x + 1), 16.0f * static_cast<float>(size.X)),
                              16.0f * static_cast<float>(size.Y + 2),
                              std::min(span * static_cast<float>(z + 1), 16.0f * static_cast<float>(size.Z))};
    // Not culled by the area: a script may draw beyond its cell, so only each mesh's own box tells.
    double nearest = 0;  // squared distance from the eye to the area
    for (int axis = 0; axis < 3; ++axis) {
        const double d = std::max({areaMin[axis] - view.eye[axis], 0.0f, view.eye[axis] - areaMax[axis]});
        nearest += d * d;
    }
    const int index = level.first + level.chunksX * z + x;
    if (IsEmpty(index)) {
        return;  // nothing here, nor at any finer level
    }
    IChunkRenderData* mesh = chunks[static_cast<size_t>(index)];
    if (l > 0) {
        // A coarse cell may stand up to factor - 1 cells off the surface it stands for.
        const double error =
            16.0 * (level.factor - 1) * view.pixelsPerUnit / std::sqrt(std::max(nearest, 1.0));
        const bool finer = forcedLevel >= 0 ? l > forcedLevel : error > kDetailPixels;
        if (mesh == nullptr || (finer && ChildrenBuilt(l, x, z))) {
            for (int child = 0; child < 4; ++child) {
                CollectNode(view, l - 1, 2 * x + (child & 1), 2 * z + (child >> 1), shown);
            }
            return;
        }
    }
    Point3f min, max;
    if (mesh == nullptr || !mesh->Bounds(min, max)) {
        return;  // nothing to draw
    }
    // Each chunk is culled by the box of what its mesh holds: a script may draw beyond its cell.
    const float f = static_cast<float>(level.factor), lift = Lift(l);
    if (!BoxInView(view.view.clip, {min.X * f + areaMin[0], min.Y * f + lift, min.Z * f + areaMin[2]},
                   {max.X * f + areaMin[0], max.Y * f + lift, max.Z * f + areaMin[2]})) {
        return;
    }
    // From the eye in the scene's own space to the middle of the area the chunk stands for.
    const Point3f& eye = view.cameraEye;
    const float dx = eye.X - (span * static_cast<float>(x) + span / 2 - 8.0f * static_cast<float>(size.X));
    const float dz = -eye.Z - (span * static_cast<float>(z) + span / 2 - 8.0f * static_cast<float>(size.Z));
    shown.push_back({dx * dx + dz * dz, l, index, x, z});
}

void ChunkScene::PlaceChunk(RendererBase& renderer, int l, int x, int z) const {
    const ChunkLevelLayout& level = levels[static_cast<size_t>(l)];
    const float f = static_cast<float>(level.factor);
    renderer.Translate(256.0f * f * static_cast<float>(x), Lift(l), 256.0f * f * static_cast<float>(z));
    if (level.factor > 1) {
        renderer.Scale(f, f, f);
    }
}

float ChunkScene::Lift(int l) const {
    // A level's cell y spans what its factor's cells from factor * y do, whose top lies at
    // 16 (Height - factor * y - factor + 1) in the meshes' space; the level's mesh, drawn
    // `factor` times as large, puts it at 16 factor (columnHeight - y).
    const ChunkLevelLayout& level = levels[static_cast<size_t>(l)];
    return 16.0f * static_cast<float>(size.Y - level.factor + 1 - level.factor * level.columnHeight);
}

bool ChunkScene::ChildrenBuilt(int l, int x, int z) const {
    const ChunkLevelLayout& finer = levels[static_cast<size_t>(l - 1)];
    for (int child = 0; child < 4; ++child) {
        const int cx = 2 * x + (child & 1), cz = 2 * z + (child >> 1);
        if (cx < finer.chunksX && cz < finer.chunksZ && !IsDone(finer.first + finer.chunksX * cz + cx)) {
            return false;
        }
    }
    return true;
}

bool ChunkScene::Covered(int l, int x, int z) const {
    const ChunkLevelLayout& level = levels[static_cast<size_t>(l)];
    if (x >= level.chunksX || z >= level.chunksZ || IsDone(level.first + level.chunksX * z + x)) {
        return true;
    }
    if (l == 0) {
        return false;
    }
    for (int child = 0; child < 4; ++child) {
        if (!Covered(l - 1, 2 * x + (child & 1), 2 * z + (child >> 1))) {
            return false;
        }
    }
    return true;
}

bool ChunkScene::IsWhole() const {
    if (levels.empty()) {
        return false;
    }
    const int top = static_cast<int>(levels.size()) - 1;
    for (int z = 0; z < levels.back().chunksZ; ++z) {
        for (int x = 0; x < levels.back().chunksX; ++x) {
            if (!Covered(top, x, z)) {
                return false;
            }
        }
    }
    return true;
}

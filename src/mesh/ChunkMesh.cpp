#include "mesh/ChunkMesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "geometry/Box.h"
#include "geometry/Face.h"
#include "geometry/ITexture.h"
#include "geometry/MatrixStack.h"
#include "mesh/ChunkCache.h"
#include "mesh/TileMerge.h"
#include "world/HugePages.h"

namespace {

std::atomic<int64_t> keptRecordsBudget{ChunkMesh::kKeptRecordsBudget};
std::atomic<int64_t> keptRecordBytes{0};

// Whether `bytes` more fit the budget, taken when they do.
bool TakeKept(int64_t bytes) {
    int64_t kept = keptRecordBytes.load();
    do {
        if (kept + bytes > keptRecordsBudget.load()) {
            return false;
        }
    } while (!keptRecordBytes.compare_exchange_weak(kept, kept + bytes));
    return true;
}

}  // namespace

ChunkMesh::ChunkMesh(int x, int z) : transform(Identity()), chunkX(x), chunkZ(z) {}

ChunkMesh::~ChunkMesh() {
    keptRecordBytes -= keptBytes;
}

void ChunkMesh::SetKeptRecordsBudget(int64_t bytes) {
    keptRecordsBudget = bytes;
}

int64_t ChunkMesh::KeptRecordBytes() {
    return keptRecordBytes.load();
}

ChunkMesh::Matrix ChunkMesh::Identity() {
    return IdentityMatrix();
}

void ChunkMesh::MultiplyBy(const Matrix& n) {
    transform = transform * n;
}

void ChunkMesh::Translate(const float& x, const float& y, const float& z) {
    MultiplyBy(TranslationMatrix(x, y, z));
}

void ChunkMesh::Scale(const float& x, const float& y, const float& z) {
    MultiplyBy(ScaleMatrix(x, y, z));
}

std::array<float, 3> ChunkMesh::NormalizedAxis(int x, int y, int z) {
    const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    if (length == 0) {
        return {0, 0, 0};
    }
    return {static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length)};
}

void ChunkMesh::Rotate(const float& angle, const int& ax, const int& ay, const int& az) {
    if (ax == 0 && ay == 0 && az == 0) {
        return;  // no axis: no rotation
    }
    // As glRotatef: any axis is normalised first, so (1, 1, 0) turns about the diagonal.
    const auto [x, y, z] = NormalizedAxis(ax, ay, az);
    const double radians = angle * 0.017453292519943295;
    const float c = static_cast<float>(std::cos(radians));
    const float s = static_cast<float>(std::sin(radians));
    const float t = 1 - c;
    Matrix n{};
    n[0] = x * x * t + c;
    n[1] = x * y * t + z * s;
    n[2] = x * z * t - y * s;
    n[4] = x * y * t - z * s;
    n[5] = y * y * t + c;
    n[6] = y * z * t + x * s;
    n[8] = x * z * t + y * s;
    n[9] = y * z * t - x * s;
    n[10] = z * z * t + c;
    n[15] = 1;
    MultiplyBy(n);
}

void ChunkMesh::PushState() {
    transformStack.push_back(transform);
}

void ChunkMesh::PopState() {
    if (transformStack.size() > stackFloor) {
        transform = transformStack.back();
        transformStack.pop_back();
    }
}

bool ChunkMesh::Bounds(Point3f& min, Point3f& max) const {
    min = boundsMin;
    max = boundsMax;
    return boundsMin.X <= boundsMax.X;
}

int ChunkMesh::SaveBlockState() {
    renderersRan = true;
    const int saved = static_cast<int>(stackFloor);
    PushState();
    stackFloor = transformStack.size();
    return saved;
}

void ChunkMesh::RestoreBlockState(int saved) {
    transformStack.resize(stackFloor);  // drops what the renderer left pushed
    stackFloor = static_cast<size_t>(saved);
    PopState();  // the transform as it was on entry
}

void ChunkMesh::TakeFacesOf(ChunkMesh& other) {
    keptRecordBytes -= keptBytes;
    keptBytes = other.keptBytes;
    other.keptBytes = 0;
    batches = std::move(other.batches);
    other.batches.clear();
    currentBatch = nullptr;
    other.currentBatch = nullptr;
    recentBatches.fill(nullptr);
    other.recentBatches.fill(nullptr);
    renderersRan = other.renderersRan;
    dropsFaces = other.dropsFaces;
    facesDropped = other.facesDropped;
}

TextureBatch& ChunkMesh::SelectBatch(ITexture* texture) {
    if (currentBatch != nullptr && currentBatch->texture == texture) {
        return *currentBatch;
    }
    // A chunk's faces name a few dozen textures (an atlas's tiles each one), taken by turns.
    TextureBatch*& recent = recentBatches[(reinterpret_cast<uintptr_t>(texture) >> 4) % recentBatches.size()];
    if (recent != nullptr && recent->texture == texture) {
        currentBatch = recent;
        return *currentBatch;
    }
    for (const auto& batch : batches) {
        if (batch->texture == texture) {
            currentBatch = recent = batch.get();
            return *currentBatch;
        }
    }
    batches.push_back(std::make_unique<TextureBatch>());
    currentBatch = recent = batches.back().get();
    currentBatch->texture = texture;
    if (texture != nullptr) {
        currentBatch->layer = texture->Layer();
        currentBatch->tiled = texture->Tiles() != nullptr;
        currentBatch->width = texture->GetWidth();
        currentBatch->height = texture->GetHeight();
    }
    return *currentBatch;
}

Point3f ChunkMesh::TransformPoint(const Point3f& p) const {
    const Matrix& m = transform;
    // Each sum is rounded to float before the translation is added.
    const float x = m[0] * p.X + m[4] * p.Y + m[8] * p.Z;
    const float y = m[1] * p.X + m[5] * p.Y + m[9] * p.Z;
    const float z = m[2] * p.X + m[6] * p.Y + m[10] * p.Z;
    return {m[12] + x, m[13] + y, m[14] + z};
}

ITexture* ChunkMesh::ToTile(ITexture* texture, float (&texCoords)[4][2]) {
    if (texture == nullptr) {
        return texture;
    }
    const TextureTiles* tiles = texture->Tiles();
    if (tiles == nullptr) {
        return texture;
    }
    ITexture* tile = TileOf(*tiles, texCoords);
    return tile != nullptr ? tile : texture;
}

void ChunkMesh::Draw(const Face& face, const bool& reverse) {
    FaceRecord record{};
    for (int i = 0; i < 4; ++i) {
        const Point3f p = TransformPoint(face.Corners[i]);
        record.corners[i] = p;
        boundsMin = {std::min(boundsMin.X, p.X), std::min(boundsMin.Y, p.Y), std::min(boundsMin.Z, p.Z)};
        boundsMax = {std::max(boundsMax.X, p.X), std::max(boundsMax.Y, p.Y), std::max(boundsMax.Z, p.Z)};
        record.texCoords[i][0] = face.TexCoords[i][0];
        record.texCoords[i][1] = face.TexCoords[i][1];
    }
    // A face on one tile of an atlas draws from that tile's own texture.
    ITexture* const texture = ToTile(face.Texture, record.texCoords);
    TextureBatch& batch = SelectBatch(texture);
    record.color = face.Color;
    std::copy(face.Shade.begin(), face.Shade.end(), record.shade);
    record.unshaded = face.Unshaded;
    record.blockPosition[0] = blockPosition.X;
    record.blockPosition[1] = blockPosition.Y;
    record.blockPosition[2] = blockPosition.Z;
    Reserve(batch, reverse ? 2 : 1);
    batch.faces.push_back(record);
    if (capture != nullptr) {
        capture->push_back({texture, record});
    }
    if (!reverse) {
        return;
    }
    FaceRecord back = record;
    for (int i = 0; i < 4; ++i) {
        back.corners[i] = record.corners[3 - i];
        back.shade[i] = record.shade[3 - i];
    }
    if (face.Texture != nullptr) {
        const float u0 = record.texCoords[0][0], v0 = record.texCoords[0][1];
        const float u2 = record.texCoords[2][0], v2 = record.texCoords[2][1];
        const float coords[4][2] = {{u0, v2}, {u2, v2}, {u2, v0}, {u0, v0}};
        std::copy(&coords[0][0], &coords[0][0] + 8, &back.texCoords[0][0]);
    } else {
        std::fill(&back.texCoords[0][0], &back.texCoords[0][0] + 8, 0.0f);
    }
    batch.faces.push_back(back);
    if (capture != nullptr) {
        capture->push_back({texture, back});
    }
}

void ChunkMesh::AddFace(ITexture* texture, const FaceRecord& face) {
    // A face on one tile of an atlas is drawn from the tile's texture (the native looks name the
    // tile already: this is for the rest, and asked only when the batch changes).
    if ((currentBatch == nullptr || currentBatch->texture != texture || currentBatch->tiled) &&
        texture != nullptr && texture->Tiles() != nullptr) {
        FaceRecord own = face;
        if (ITexture* tile = ToTile(texture, own.texCoords); tile != texture) {
            AddFace(tile, own);
            return;
        }
    }
    TextureBatch& batch = SelectBatch(texture);
    for (const Point3f& p : face.corners) {
        boundsMin = {std::min(boundsMin.X, p.X), std::min(boundsMin.Y, p.Y), std::min(boundsMin.Z, p.Z)};
        boundsMax = {std::max(boundsMax.X, p.X), std::max(boundsMax.Y, p.Y), std::max(boundsMax.Z, p.Z)};
    }
    Reserve(batch, 1);
    batch.faces.push_back(face);
    if (capture != nullptr) {
        capture->push_back({texture, face});
    }
}

IChunkRenderData::CubeLookHandle ChunkMesh::CubeLook(ITexture* texture, const FaceRecord& face) {
    const int facing = QuadFacing(face.corners);
    if (facing < 0 || face.color.A < 255) {
        return {};  // see-through faces keep their order among the records: they are blended
    }
    FaceRecord own = face;
    if (texture != nullptr && texture->Tiles() != nullptr) {
        texture = ToTile(texture, own.texCoords);
    }
    TextureBatch& batch = SelectBatch(texture);
    // Blocks of different values may show one face alike (leaves, say, of any decay): one look,
    // whose faces merge together as the records would.
    for (size_t l = 0; l < batch.cubeLooks.size(); ++l) {
        if (std::memcmp(&batch.cubeLooks[l].face, &own, sizeof own) == 0) {
            return {&batch, static_cast<uint32_t>(l)};
        }
    }
    TextureBatch::CubeLook look{own, static_cast<int8_t>(facing), own.corners[0], own.corners[0]};
    for (const Point3f& p : own.corners) {
        look.low = {std::min(look.low.X, p.X), std::min(look.low.Y, p.Y), std::min(look.low.Z, p.Z)};
        look.high = {std::max(look.high.X, p.X), std::max(look.high.Y, p.Y), std::max(look.high.Z, p.Z)};
    }
    batch.cubeLooks.push_back(look);
    return {&batch, static_cast<uint32_t>(batch.cubeLooks.size() - 1)};
}

void ChunkMesh::AddCubeFace(const IChunkRenderData::CubeLookHandle& look, const int16_t (&offset)[3],
                            const Point3i& block, uint8_t shade) {
    TextureBatch& batch = *look.batch;
    const TextureBatch::CubeFace face{
        look.look, {offset[0], offset[1], offset[2]}, shade, {block.X, block.Y, block.Z}};
    if (capture != nullptr) {  // whoever captures takes records
        AddFace(batch.texture, batch.CubeRecord(face));
        return;
    }
    const TextureBatch::CubeLook& made = batch.cubeLooks[look.look];
    const Point3f by{static_cast<float>(16 * offset[0]), static_cast<float>(16 * offset[1]),
                     static_cast<float>(16 * offset[2])};
    boundsMin = {std::min(boundsMin.X, made.low.X + by.X), std::min(boundsMin.Y, made.low.Y + by.Y),
                 std::min(boundsMin.Z, made.low.Z + by.Z)};
    boundsMax = {std::max(boundsMax.X, made.high.X + by.X), std::max(boundsMax.Y, made.high.Y + by.Y),
                 std::max(boundsMax.Z, made.high.Z + by.Z)};
    if (batch.cubeFaces.size() == batch.cubeFaces.capacity()) {
        batch.cubeFaces.reserve(std::max<size_t>(2 * batch.cubeFaces.capacity(), 256));
    }
    batch.cubeFaces.push_back(face);
}

void ChunkMesh::Reserve(TextureBatch& batch, size_t more) {
    std::vector<FaceRecord>& faces = batch.faces;
    if (faces.size() + more <= faces.capacity()) {
        return;
    }
    // Grown here rather than by push_back so that a large batch can ask for huge pages.
    faces.reserve(std::max<size_t>({faces.size() + more, 2 * faces.capacity(), 256}));
    AdviseHugePages(faces.data(), faces.capacity() * sizeof(FaceRecord));
}

void ChunkMesh::Draw(const Box& box) {
    if (box.Texture == nullptr || box.Texture->Tiles() == nullptr) {
        SelectBatch(box.Texture);
    }
    PushState();
    Translate(static_cast<float>(box.Position.X), static_cast<float>(box.Position.Y),
              static_cast<float>(box.Position.Z));
    for (const Face& face : box.MakeFaces()) {
        Draw(face, false);
    }
    PopState();
}

void ChunkMesh::SetCap(const Point3i& min, const Point3i& max, std::vector<CapFace> faces) {
    capMin = min;
    capMax = max;
    capFaces.clear();
    edgeFaces.clear();
    for (CapFace& cap : faces) {
        cap.texture = ToTile(cap.texture, cap.face.texCoords);
        size_t index = 0;
        while (index < batches.size() && batches[index]->texture != cap.texture) {
            ++index;
        }
        if (index == batches.size()) {
            SelectBatch(cap.texture);  // a batch of its own, last
        }
        if (cap.edge >= 0 && cap.edge < 4) {
            if (edgeFaces.size() <= index) {
                edgeFaces.resize(index + 1);
            }
            edgeFaces[index][static_cast<size_t>(cap.edge)].push_back(cap.face);
            continue;
        }
        if (capFaces.size() <= index) {
            capFaces.resize(index + 1);
        }
        capFaces[index].push_back(cap.face);
    }
}

void ChunkMesh::SetBlockPosition(const Point3i& position) {
    blockPosition = position;
}

namespace {
std::atomic<bool> mergeTiles{false};
}  // namespace

void ChunkMesh::SetMergeTiles(bool merge) {
    mergeTiles.store(merge, std::memory_order_relaxed);
}

bool ChunkMesh::MergesTiles() {
    return mergeTiles.load(std::memory_order_relaxed);
}

void ChunkMesh::AppendQuad(const FaceRecord& face, const Compiled& units, std::vector<MeshVertex>& vertices,
                           const uint8_t (&tile)[4][2], const FacingRun& run) {
    // A face of a facing's run faces along its axis: FaceLight's answer for it, without working
    // out its normal (x 0.6, up 1, down 0.5, z 0.8; up is -y).
    constexpr float kFacingLight[3][2] = {{0.6f, 0.6f}, {1.0f, 0.5f}, {0.8f, 0.8f}};
    const float light = face.unshaded   ? 1.0f
                        : run.axis >= 0 ? kFacingLight[run.axis][run.sign > 0 ? 1 : 0]
                                        : FaceLight(face.corners);
    const int planeAxis = run.axis;
    Colorb colors[4];
    for (int c = 0; c < 4; ++c) {
        const float scale = light * static_cast<float>(face.shade[c]) / 255.0f;
        // Rounded half away from zero, as lround; exact in double.
        auto channel = [&](uint8_t value) {
            return static_cast<uint8_t>(static_cast<int>(static_cast<double>(value * scale) + 0.5));
        };
        colors[c] = {channel(face.color.R), channel(face.color.G), channel(face.color.B), face.color.A};
    }
    // A quad is drawn as the triangles (0, 1, 2) and (0, 2, 3). When the corners' light differs,
    // the diagonal between the two lighter opposite corners keeps a dark corner's shadow in one
    // triangle instead of drawing it along the diagonal. A face that repeats a tile is lit alike
    // at every corner: it starts at its near corner, which names the tile (MeshVertex).
    const bool repeats = tile[0][0] != MergedFace::kNoTile;
    int start = face.shade[0] + face.shade[2] < face.shade[1] + face.shade[3] ? 1 : 0;
    uint16_t looks[4];
    for (int c = 0; c < 4; ++c) {
        looks[c] = face.layer;
        if (repeats) {
            const bool farU = (tile[c][0] & MergedFace::kFar) != 0,
                       farV = (tile[c][1] & MergedFace::kFar) != 0;
            looks[c] |=
                static_cast<uint16_t>(MeshVertex::kRepeats | (planeAxis << MeshVertex::kAxisShift) |
                                      (farU ? MeshVertex::kFarU : 0) | (farV ? MeshVertex::kFarV : 0));
            if (!farU && !farV) {
                start = c;
            }
        }
    }
    // Each texture coordinate a 32nd of a texel in from the face's edge of the image: rounding
    // along a face seen edge-on never reaches the picture beside it in an atlas, and a tile drawn
    // from an image of its own samples as it did in the atlas.
    int16_t uv[4][2];
    for (int axis = 0; axis < 2; ++axis) {
        int sum = 0;
        for (int c = 0; c < 4; ++c) {
            uv[c][axis] = MeshVertex::TexCoord(face.texCoords[c][axis], units.texCoordUnits);
            sum += uv[c][axis];
        }
        const int in = axis == 0 ? units.insetU : units.insetV;
        for (auto& corner : uv) {
            const int scaled = 4 * corner[axis];  // against the mean of the four, times four
            corner[axis] = static_cast<int16_t>(corner[axis] + (scaled < sum ? in : scaled > sum ? -in : 0));
        }
    }
    for (int k = 0; k < 4; ++k) {
        const int c = (start + k) % 4;
        const Point3f& p = face.corners[c];
        vertices.push_back(
            {MeshVertex::Position(p.X, units.positionUnits), MeshVertex::Position(p.Y, units.positionUnits),
             MeshVertex::Position(p.Z, units.positionUnits), looks[c], uv[c][0], uv[c][1], colors[c]});
    }
}

void ChunkMesh::AppendRuns(const std::array<std::vector<const FaceRecord*>, 7>& byFacing, Compiled& compiled,
                           TileGrid& grid, float mostTile,
                           const std::array<std::vector<CubeFaceRef>, 7>* cubes) {
    std::vector<MeshVertex>& vertices = compiled.vertices;
    // Facings in an order that keeps the three a viewer from above sees at once (+y and one side
    // of each of x and z) together, so that the GL mesh draws them in few calls: with +z, -x, -z,
    // +y, +x, -y they are one piece from two of the four corners and two pieces from the others.
    constexpr int kFacingOrder[] = {-1, 5, 0, 4, 3, 1, 2};
    static const std::vector<CubeFaceRef> kNoCubes;
    for (const int facing : kFacingOrder) {
        const auto& faces = byFacing[static_cast<size_t>(facing + 1)];
        const auto& cubeFaces = cubes != nullptr ? (*cubes)[static_cast<size_t>(facing + 1)] : kNoCubes;
        if (faces.empty() && cubeFaces.empty()) {
            continue;
        }
        FacingRun run{static_cast<int>(vertices.size()), 0};
        if (facing >= 0) {
            run.axis = static_cast<int8_t>(facing / 2);
            run.sign = static_cast<int8_t>(facing % 2 == 1 ? 1 : -1);
            bool first = true;
            const auto widen = [&](float plane) {
                run.planeMin = first ? plane : std::min(run.planeMin, plane);
                run.planeMax = first ? plane : std::max(run.planeMax, plane);
                first = false;
            };
            for (const FaceRecord* f : faces) {
                widen(Along(f->corners[0], run.axis));
            }
            for (const CubeFaceRef& cube : cubeFaces) {
                const Point3f& corner = cube.batch->cubeLooks[cube.face->look].face.corners[0];
                widen(Along(corner, run.axis) + static_cast<float>(16 * cube.face->offset[run.axis]));
            }
        }
        const auto append = [&](const FaceRecord& face, const uint8_t(&tile)[4][2]) {
            AppendQuad(face, compiled, vertices, tile, run);
            if (tile[0][0] != MergedFace::kNoTile) {
                compiled.tileWidth = grid.width;
                compiled.tileHeight = grid.height;
            }
        };
        if (MergesTiles() && run.axis >= 0) {
            MergeTiles(faces, run.axis, grid, mostTile, append);
            MergeCubeFaces(cubeFaces, run.axis, grid, mostTile, append);
        } else {
            for (const FaceRecord* face : faces) {
                AppendQuad(*face, compiled, vertices, kNoTiles, run);
            }
            for (const CubeFaceRef& cube : cubeFaces) {
                AppendQuad(cube.batch->CubeRecord(*cube.face), compiled, vertices, kNoTiles, run);
            }
        }
        run.count = static_cast<int>(vertices.size()) - run.first;
        compiled.runs.push_back(run);
    }
}

std::vector<ChunkMesh::Compiled> ChunkMesh::Compile(const Point3i& min, const Point3i& max) {
    // The faces of every batch live in one file between compiles.
    std::vector<TextureBatch*> all;
    bool inFile = false;
    for (const auto& batch : batches) {
        all.push_back(batch.get());
        inFile = inFile || batch->facesInFile;
    }
    const std::string file = ChunkCache::FileName(chunkX, chunkZ);
    if (inFile) {
        ChunkCache::ReadChunk(file, all);
    }
    // The batches whose textures are layers of one array compile (and draw) together, in the
    // order of their first; a texture in no array alone. Each face is told its texture's layer
    // (the batch's, see TextureBatch).
    std::vector<std::vector<size_t>> groups;
    std::vector<int> arrays;  // by group
    for (size_t i = 0; i < batches.size(); ++i) {
        const TextureLayer layer = batches[i]->layer;
        const auto place = static_cast<uint16_t>(layer.array >= 0 ? layer.layer : 0);
        const auto tell = [place](std::vector<FaceRecord>& faces) {
            for (FaceRecord& face : faces) {
                face.layer = place;
            }
        };
        tell(batches[i]->faces);
        for (TextureBatch::CubeLook& look : batches[i]->cubeLooks) {
            look.face.layer = place;
        }
        if (i < capFaces.size()) {
            tell(capFaces[i]);
        }
        if (i < edgeFaces.size()) {
            for (std::vector<FaceRecord>& faces : edgeFaces[i]) {
                tell(faces);
            }
        }
        size_t g = 0;
        while (g < groups.size() && (layer.array < 0 || arrays[g] != layer.array)) {
            ++g;
        }
        if (g == groups.size()) {
            groups.emplace_back();
            arrays.push_back(layer.array);
        }
        groups[g].push_back(i);
    }
    std::vector<Compiled> built;
    built.reserve(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        const size_t from = built.size();
        CompileGroup(groups[g], arrays[g], min, max, built);
        for (size_t b = from; afterBatchCompiled && b < built.size(); ++b) {
            afterBatchCompiled(b);
        }
    }
    // Written once, at the first compile (or again, should faces have come since), unless they
    // are to be recorded again.
    bool written = true;
    for (const TextureBatch* batch : all) {
        written = written && (batch->facesInFile || batch->faces.empty());
    }
    if (!written && !dropsFaces) {
        // Kept in memory while they fit the budget (all the more once they are kept), else in the
        // file.
        int64_t bytes = 0;
        for (const TextureBatch* batch : all) {
            bytes += static_cast<int64_t>(batch->faces.size() * sizeof(FaceRecord));
        }
        keptRecordBytes -= keptBytes;
        keptBytes = 0;
        if (TakeKept(bytes)) {
            keptBytes = bytes;
        } else {
            ChunkCache::WriteChunk(file, all);
        }
    }
    if (dropsFaces) {
        keptRecordBytes -= keptBytes;
        keptBytes = 0;
    }
    for (TextureBatch* batch : all) {
        if (batch->facesInFile || dropsFaces) {
            std::vector<FaceRecord>().swap(batch->faces);  // the file has them until the next compile
        }
        if (dropsFaces) {
            std::vector<TextureBatch::CubeFace>().swap(batch->cubeFaces);
            std::vector<TextureBatch::CubeLook>().swap(batch->cubeLooks);
        }
    }
    facesDropped = dropsFaces;
    // Caps are made for one clip box and set again before every compile: they are not kept (a
    // coarse chunk's skirts would otherwise hold more than its vertices).
    std::vector<std::vector<FaceRecord>>().swap(capFaces);
    std::vector<std::array<std::vector<FaceRecord>, 4>>().swap(edgeFaces);
    capMin = {0, 0, 0};
    capMax = {-1, -1, -1};
    return built;
}

void ChunkMesh::CompileGroup(const std::vector<size_t>& members, int array, const Point3i& min,
                             const Point3i& max, std::vector<Compiled>& built) {
    // The faces inside the clip box by facing, so that the GL mesh can leave out the runs that
    // face away; the see-through ones (colour alpha below 255) apart, after the others, for the GL
    // mesh to blend over the rest of the scene. Each member's apart at first.
    using ByFacing = std::array<std::vector<const FaceRecord*>, 7>;  // QuadFacing + 1
    struct Member {
        size_t index;
        ByFacing solid, seeThrough;
        std::array<ByFacing, 4> edges;                  // see FacingRun::edge
        std::array<std::vector<CubeFaceRef>, 7> cubes;  // solid, by facing as `solid`
        size_t kept = 0;
        float mostTile = kMostSmallTile;
        float texCoordUnits = MeshVertex::kTexCoordUnits;
    };
    std::vector<Member> parts(members.size());
    for (size_t m = 0; m < members.size(); ++m) {
        Member& part = parts[m];
        part.index = members[m];
        auto keep = [&](const std::vector<FaceRecord>& faces, ByFacing* only = nullptr) {
            for (const FaceRecord& face : faces) {
                const int32_t* p = face.blockPosition;
                if (p[0] < min.X || p[0] >= max.X || p[1] < min.Y || p[1] >= max.Y || p[2] < min.Z ||
                    p[2] >= max.Z) {
                    continue;
                }
                ByFacing& group = only != nullptr ? *only : face.color.A < 255 ? part.seeThrough : part.solid;
                group[static_cast<size_t>(QuadFacing(face.corners) + 1)].push_back(&face);
                ++part.kept;
            }
        };
        keep(batches[part.index]->faces);
        const TextureBatch& batch = *batches[part.index];
        std::vector<char> lookKept(batch.cubeLooks.size(), 0);
        for (const TextureBatch::CubeFace& cube : batch.cubeFaces) {
            const int32_t* p = cube.block;
            if (p[0] < min.X || p[0] >= max.X || p[1] < min.Y || p[1] >= max.Y || p[2] < min.Z ||
                p[2] >= max.Z) {
                continue;
            }
            const TextureBatch::CubeLook& look = batch.cubeLooks[cube.look];
            part.cubes[static_cast<size_t>(look.facing + 1)].push_back({&cube, &batch});
            lookKept[cube.look] = 1;
            ++part.kept;
        }
        if (min == capMin && max == capMax && part.index < capFaces.size()) {
            keep(capFaces[part.index]);
        }
        if (min == capMin && max == capMax && part.index < edgeFaces.size()) {
            for (size_t e = 0; e < 4; ++e) {
                keep(edgeFaces[part.index][e], &part.edges[e]);
            }
        }
        // Faces that show a whole image of their own (a pack's texture) may merge into faces
        // that repeat it: the texture units then reach as far as kMostBlocks of them.
        float farthestUv = 0, widestUv = 0;
        for (const ByFacing* group : {&part.solid, &part.seeThrough, &part.edges[0], &part.edges[1],
                                      &part.edges[2], &part.edges[3]}) {
            for (const auto& faces : *group) {
                for (const FaceRecord* face : faces) {
                    float low[2] = {face->texCoords[0][0], face->texCoords[0][1]}, high[2] = {low[0], low[1]};
                    for (const auto& t : face->texCoords) {
                        for (int k = 0; k < 2; ++k) {
                            low[k] = std::min(low[k], t[k]);
                            high[k] = std::max(high[k], t[k]);
                            farthestUv = std::max(farthestUv, std::abs(t[k]));
                        }
                    }
                    widestUv = std::max({widestUv, high[0] - low[0], high[1] - low[1]});
                }
            }
        }
        for (size_t l = 0; l < lookKept.size(); ++l) {
            if (lookKept[l] == 0) {
                continue;
            }
            const FaceRecord& face = batch.cubeLooks[l].face;
            float low[2] = {face.texCoords[0][0], face.texCoords[0][1]}, high[2] = {low[0], low[1]};
            for (const auto& t : face.texCoords) {
                for (int k = 0; k < 2; ++k) {
                    low[k] = std::min(low[k], t[k]);
                    high[k] = std::max(high[k], t[k]);
                    farthestUv = std::max(farthestUv, std::abs(t[k]));
                }
            }
            widestUv = std::max({widestUv, high[0] - low[0], high[1] - low[1]});
        }
        if (MergesTiles() && widestUv > kMostSmallTile) {
            part.mostTile = std::min(widestUv, 1.0f);
            part.texCoordUnits = MeshVertex::TexCoordUnits(farthestUv + kMostBlocks * part.mostTile);
        }
    }
    // The members draw as one in the coarsest units any of them needs while those still place a
    // coordinate within 1/32 of a texel of the array's images (as the finest units do an atlas 256
    // texels wide); otherwise those with the same units and tiles together.
    float coarsest = MeshVertex::kTexCoordUnits;
    for (const Member& part : parts) {
        coarsest = std::min(coarsest, part.texCoordUnits);
    }
    const TextureBatch& first = *batches[members.front()];
    const bool together = array < 0 || (32.0f * static_cast<float>(first.width) <= coarsest &&
                                        32.0f * static_cast<float>(first.height) <= coarsest);
    // Every corner recorded lies in the bounds; the caps lie in the chunk's own cells, well within
    // the units' reach.
    float farthest = 0;
    for (const Point3f& p : {boundsMin, boundsMax}) {
        if (boundsMin.X <= boundsMax.X) {
            farthest = std::max({farthest, std::abs(p.X), std::abs(p.Y), std::abs(p.Z)});
        }
    }
    std::vector<bool> done(parts.size(), false);
    for (size_t lead = 0; lead < parts.size(); ++lead) {
        if (done[lead]) {
            continue;
        }
        std::vector<const Member*> drawn;
        for (size_t m = lead; m < parts.size(); ++m) {
            if (!done[m] && (together || (parts[m].texCoordUnits == parts[lead].texCoordUnits &&
                                          parts[m].mostTile == parts[lead].mostTile))) {
                done[m] = true;
                drawn.push_back(&parts[m]);
            }
        }
        Compiled compiled;
        compiled.texture = batches[drawn.front()->index]->texture;
        compiled.array = array;
        compiled.positionUnits = MeshVertex::PositionUnits(farthest);
        size_t kept = 0;
        for (const Member* part : drawn) {
            compiled.textures.push_back(batches[part->index]->texture);
            compiled.textureFaces.push_back(static_cast<int>(part->kept));
            compiled.texCoordUnits = std::min(compiled.texCoordUnits, part->texCoordUnits);
            kept += part->kept;
        }
        compiled.vertices.reserve(kept * 4);
        const auto inset = [&](int texels) {
            return static_cast<int16_t>(std::max(
                1.0f,
                std::floor(compiled.texCoordUnits / (32.0f * static_cast<float>(std::max(texels, 1))))));
        };
        const TextureBatch& shown = *batches[drawn.front()->index];
        compiled.insetU = inset(shown.width);
        compiled.insetV = inset(shown.height);
        // Texture by texture, in the order they were drawn before they shared an array: faces that
        // lie on one another, and see-through ones blended over one another, show as they did.
        // One tile size a batch (the program repeats tiles of one size): the first face that
        // merges fixes it, and faces of another size stay apart.
        // The solid faces of every texture as one run a facing (each texture's in its order, the
        // textures in theirs): they merge and draw together. Every member's faces show tiles no
        // wider than its own reach, so the widest reach leaves each face as its own would.
        TileGrid grid;
        if (drawn.size() == 1) {
            AppendRuns(drawn.front()->solid, compiled, grid, drawn.front()->mostTile, &drawn.front()->cubes);
        } else {
            ByFacing solid;
            std::array<std::vector<CubeFaceRef>, 7> cubes;
            float mostTile = kMostSmallTile;
            for (const Member* part : drawn) {
                for (size_t f = 0; f < solid.size(); ++f) {
                    solid[f].insert(solid[f].end(), part->solid[f].begin(), part->solid[f].end());
                    cubes[f].insert(cubes[f].end(), part->cubes[f].begin(), part->cubes[f].end());
                }
                mostTile = std::max(mostTile, part->mostTile);
            }
            AppendRuns(solid, compiled, grid, mostTile, &cubes);
        }
        compiled.firstTranslucentRun = static_cast<int>(compiled.runs.size());
        for (size_t m = 0; m < drawn.size(); ++m) {
            AppendRuns(drawn[m]->seeThrough, compiled, grid, drawn[m]->mostTile);
            // Last, blended with the see-through ones: each edge's faces in runs of their own.
            for (size_t e = 0; e < 4; ++e) {
                const size_t from = compiled.runs.size();
                AppendRuns(drawn[m]->edges[e], compiled, grid, drawn[m]->mostTile);
                for (size_t r = from; r < compiled.runs.size(); ++r) {
                    compiled.runs[r].edge = static_cast<int8_t>(e);
                }
            }
        }
        // Reserved for every face, and fewer once merged: what waits for the upload is no larger
        // than what it holds.
        if (compiled.vertices.capacity() > compiled.vertices.size() + compiled.vertices.size() / 4) {
            compiled.vertices.shrink_to_fit();
        }
        built.push_back(std::move(compiled));
    }
}

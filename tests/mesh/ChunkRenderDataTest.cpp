#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "FakeTexture.h"
#include "WorldTestSupport.h"
#include "geometry/Box.h"
#include "geometry/Face.h"
#include "mesh/ChunkCache.h"
#include "mesh/ChunkMesh.h"

namespace {

namespace fs = std::filesystem;

// Every test gets its own cache root, removed afterwards.
// Records go to the cache at their first compile here, whatever fits in memory.
class MeshTest : public testing::Test {
protected:
    void SetUp() override {
        ChunkCache::SetRoot(dir.Path());
        ChunkMesh::SetKeptRecordsBudget(0);
    }
    void TearDown() override {
        ChunkMesh::SetKeptRecordsBudget(ChunkMesh::kKeptRecordsBudget);
        ChunkCache::RemoveAll();
    }
    TempDir dir;
};

Face UnitFace(ITexture* texture, Colorb color = {255, 255, 255, 255}) {
    return Face({0, 0, 0}, {16, 0, 0}, {16, 16, 0}, {0, 16, 0}, color, texture, {0, 0}, 16, 16);
}

bool SameVertices(const std::vector<MeshVertex>& a, const std::vector<MeshVertex>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(MeshVertex)) == 0;
}

TEST(MeshTransform, AxisNormalisation) {
    const float d = static_cast<float>(1 / std::sqrt(2.0));
    const struct {
        int in[3];
        std::array<float, 3> out;
    } cases[] = {
        {{0, 1, 0}, {0, 1, 0}},   {{0, 5, 0}, {0, 1, 0}},       {{0, -3, 0}, {0, -1, 0}},
        {{7, 0, 0}, {1, 0, 0}},   {{1, 1, 0}, {d, d, 0}},       {{0, 25, 0}, {0, 1, 0}},
        {{0, 0, -1}, {0, 0, -1}}, {{3, 0, 4}, {0.6f, 0, 0.8f}}, {{0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto axis = ChunkMesh::NormalizedAxis(c.in[0], c.in[1], c.in[2]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(axis[i], c.out[i], 1e-6) << c.in[0] << "," << c.in[1] << "," << c.in[2];
        }
    }
}

TEST(MeshTransform, RotateTranslateScaleAndTheStack) {
    ChunkMesh a(0, 0), b(0, 0);
    a.Rotate(90, 0, 1, 0);
    b.Rotate(90, 0, 5, 0);
    EXPECT_EQ(a.Transform(), b.Transform());
    // About y by 90 degrees, as glRotatef: x' = z, z' = -x.
    EXPECT_NEAR(a.Transform()[8], 1, 1e-6);
    EXPECT_NEAR(a.Transform()[2], -1, 1e-6);

    ChunkMesh m(0, 0);
    m.Rotate(45, 0, 0, 0);  // no axis: nothing
    EXPECT_EQ(m.Transform(), ChunkMesh::Identity());
    m.PopState();  // nothing saved: nothing changes
    EXPECT_EQ(m.Transform(), ChunkMesh::Identity());
    m.Translate(1, 2, 3);
    m.PushState();
    m.Scale(2, 3, 4);
    m.Translate(1, 1, 1);  // post-multiplied: scaled, then moved
    EXPECT_EQ(m.Transform()[12], 3);
    EXPECT_EQ(m.Transform()[13], 5);
    EXPECT_EQ(m.Transform()[14], 7);
    m.PopState();
    ChunkMesh::Matrix moved = ChunkMesh::Identity();
    moved[12] = 1, moved[13] = 2, moved[14] = 3;
    EXPECT_EQ(m.Transform(), moved);
    // A diagonal axis is a rotation about the diagonal, as glRotatef makes it: the axis stays put,
    // lengths are kept, and 180 degrees about (1, 1, 0) swaps x and y and flips z.
    ChunkMesh c(0, 0);
    c.Rotate(180, 1, 1, 0);
    const auto& t = c.Transform();
    const float expected[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(t[i], expected[i], 1e-6) << i;
    }
    ChunkMesh e(0, 0);
    e.Rotate(60, 2, 2, 0);
    EXPECT_NEAR(e.Transform()[0] + e.Transform()[4], 1, 1e-6);  // (1, 1, 0) maps to itself
    EXPECT_NEAR(e.Transform()[1] + e.Transform()[5], 1, 1e-6);
    EXPECT_NEAR(e.Transform()[10], 0.5, 1e-6);  // cos 60 about z's axis part
}

TEST_F(MeshTest, FacesAreTransformedTaggedAndReversed) {
    FakeTexture texture(16, 16);
    ChunkMesh mesh(0, 0);
    mesh.SetBlockPosition({3, 4, 5});
    mesh.Translate(16, 32, 48);
    mesh.Draw(UnitFace(&texture, {1, 2, 3, 4}), true);
    mesh.Draw(UnitFace(nullptr), true);
    ASSERT_EQ(mesh.Batches().size(), 2u);
    const auto& faces = mesh.Batches()[0]->faces;
    ASSERT_EQ(faces.size(), 2u);
    const FaceRecord& front = faces[0];
    const FaceRecord& back = faces[1];
    const Point3f expectedFront[4] = {{16, 32, 48}, {32, 32, 48}, {32, 48, 48}, {16, 48, 48}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(front.corners[i], expectedFront[i]);
        EXPECT_EQ(back.corners[i], expectedFront[3 - i]);  // opposite winding
        // Corners at one position carry the same texture coordinate in both records.
        EXPECT_EQ(front.texCoords[i][0], uv[i][0]);
        EXPECT_EQ(back.texCoords[3 - i][0], uv[i][0]);
        EXPECT_EQ(back.texCoords[3 - i][1], uv[i][1]);
    }
    for (const FaceRecord* r : {&front, &back}) {
        EXPECT_EQ(r->color, (Colorb{1, 2, 3, 4}));
        EXPECT_EQ(r->blockPosition[0], 3);
        EXPECT_EQ(r->blockPosition[1], 4);
        EXPECT_EQ(r->blockPosition[2], 5);
    }
    const FaceRecord& untexturedBack = mesh.Batches()[1]->faces[1];
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(untexturedBack.texCoords[i][0], 0);
        EXPECT_EQ(untexturedBack.texCoords[i][1], 0);
    }
}

TEST_F(MeshTest, OneBatchPerTextureInFirstUseOrder) {
    FakeTexture a(16, 16), b(16, 16);
    ChunkMesh mesh(0, 0);
    EXPECT_TRUE(mesh.Batches().empty());
    mesh.Draw(UnitFace(&b), false);
    mesh.Draw(Box(&a));
    mesh.Draw(UnitFace(nullptr), false);
    mesh.Draw(UnitFace(&b), false);
    mesh.Draw(Box(&a, {16, 8, 16}, {0, 8, 0}));  // two boxes of one texture share a batch
    const auto& batches = mesh.Batches();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0]->texture, &b);
    EXPECT_EQ(batches[1]->texture, &a);
    EXPECT_EQ(batches[2]->texture, nullptr);
    EXPECT_EQ(batches[0]->faces.size(), 2u);
    EXPECT_EQ(batches[1]->faces.size(), 12u);
    EXPECT_EQ(batches[2]->faces.size(), 1u);
}

TEST_F(MeshTest, AFaceOnOneTileOfAnAtlasIsRecordedOnTheTileAndDrawsWithTheOtherSmallPictures) {
    FakeAtlas atlas;
    FakeTexture own(16, 16);
    own.layer = {0, 300};  // another 16-texel picture, in the tiles' array
    ChunkMesh mesh(0, 0);
    const auto onAtlas = [&](Point2i texel, int w, int h) {
        return Face({0, 0, 0}, {16, 0, 0}, {16, 16, 0}, {0, 16, 0}, Colorb_White, &atlas.atlas, texel, w, h);
    };
    mesh.Draw(onAtlas({48, 32}, 16, 16), false);  // tile (3, 2), whole
    mesh.Draw(onAtlas({52, 40}, 8, 8), true);     // a part of it, both sides
    mesh.Draw(onAtlas({56, 32}, 16, 16), false);  // across two tiles: stays on the atlas
    mesh.Draw(UnitFace(&own), false);
    FaceRecord recorded{};  // as the native looks record a face
    const float last[4][2] = {{0.9375f, 0.9375f}, {1, 0.9375f}, {1, 1}, {0.9375f, 1}};
    std::copy(&last[0][0], &last[0][0] + 8, &recorded.texCoords[0][0]);
    mesh.AddFace(&atlas.atlas, recorded);

    const auto& batches = mesh.Batches();
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_EQ(batches[0]->texture, atlas.Tile(3, 2));
    EXPECT_EQ(batches[1]->texture, &atlas.atlas);
    EXPECT_EQ(batches[2]->texture, &own);
    EXPECT_EQ(batches[3]->texture, atlas.Tile(15, 15));
    ASSERT_EQ(batches[0]->faces.size(), 3u);
    ASSERT_EQ(batches[1]->faces.size(), 1u);
    const struct {
        const FaceRecord& face;
        float uv[4][2];
    } cases[] = {
        {batches[0]->faces[0], {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {batches[0]->faces[1], {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 1}, {0.25f, 1}}},
        {batches[0]->faces[2], {{0.25f, 1}, {0.75f, 1}, {0.75f, 0.5f}, {0.25f, 0.5f}}},  // the back
        {batches[1]->faces[0],
         {{0.21875f, 0.125f}, {0.28125f, 0.125f}, {0.28125f, 0.1875f}, {0.21875f, 0.1875f}}},
        {batches[3]->faces[0], {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(cases[i].face.texCoords[c][0], cases[i].uv[c][0]) << i << " corner " << c;
            EXPECT_EQ(cases[i].face.texCoords[c][1], cases[i].uv[c][1]) << i << " corner " << c;
        }
    }
    // The tiles and the other picture compile (and draw) as one; the face across tiles apart.
    const auto compiled = mesh.Compile({0, 0, 0}, {1, 1, 1});
    ASSERT_EQ(compiled.size(), 2u);
    EXPECT_EQ(compiled[0].array, 0);
    EXPECT_EQ(compiled[0].textures.size(), 3u);
    // Their faces of one facing in one run: the tile's two fronts with the other picture's face;
    // the tile's back, and the last tile's face (of no facing), in runs of their own.
    ASSERT_EQ(compiled[0].vertices.size(), 5u * 4);
    std::vector<int> counts;
    for (const FacingRun& run : compiled[0].runs) {
        counts.push_back(run.count);
    }
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<int>{4, 4, 12}));
    EXPECT_EQ(compiled[1].array, 1);
}

TEST_F(MeshTest, BoxesAreDrawnAtTheirPositionAndLeaveTheTransformAsItWas) {
    ChunkMesh mesh(0, 0);
    mesh.Translate(100, 0, 0);
    mesh.Draw(Box(nullptr, {2, 4, 6}, {1, 2, 3}));
    ChunkMesh::Matrix moved = ChunkMesh::Identity();
    moved[12] = 100;
    EXPECT_EQ(mesh.Transform(), moved);
    const auto& faces = mesh.Batches()[0]->faces;
    ASSERT_EQ(faces.size(), 6u);
    // North corner 0 is (W, 0, iN) = (2, 0, 0) relative to the box: (103, 2, 3) in the chunk.
    EXPECT_EQ(faces[0].corners[0], (Point3f{103, 2, 3}));
    // Top corner 2 is (W - iS, iT, D - iW) = (2, 0, 6): (103, 2, 9).
    EXPECT_EQ(faces[5].corners[2], (Point3f{103, 2, 9}));
}

// Two blocks, (0, 0, 0) and (0, 1, 0), one face each.
void FillTwoBlocks(ChunkMesh& mesh, ITexture* texture) {
    for (int y = 0; y < 2; ++y) {
        mesh.PushState();
        mesh.SetBlockPosition({0, y, 0});
        mesh.Translate(0, float(-16 * y), 0);
        mesh.Draw(UnitFace(texture), false);
        mesh.PopState();
    }
}

TEST_F(MeshTest, CompileKeepsTheClipBoxAndReadsFacesBackFromTheCache) {
    FakeTexture texture(16, 16);
    ChunkMesh mesh(4, 7);
    FillTwoBlocks(mesh, &texture);
    const TextureBatch& batch = *mesh.Batches()[0];

    EXPECT_EQ(mesh.Compile({0, 0, 0}, {1, 1, 1}).at(0).vertices.size(), 4u);  // only the lower block
    EXPECT_TRUE(batch.facesInFile);
    EXPECT_EQ(batch.faces.capacity(), 0u);  // released: the file has them
    const std::string file = ChunkCache::FileName(4, 7);
    EXPECT_EQ(fs::path(file).filename(), "chunk_4_7.cnk");
    EXPECT_LT(fs::file_size(file), 2 * sizeof(FaceRecord)) << "the records are kept compressed";

    EXPECT_EQ(mesh.Compile({0, 0, 0}, {1, 0, 1}).at(0).vertices.size(), 0u);  // nothing
    const auto first = mesh.Compile({0, 0, 0}, {1, 2, 1}).at(0).vertices;     // both again, from the file
    EXPECT_EQ(first.size(), 8u);
    EXPECT_TRUE(SameVertices(mesh.Compile({0, 0, 0}, {1, 2, 1}).at(0).vertices, first));
    EXPECT_EQ(first[4].y, -16 * MeshVertex::kPositionUnits);  // the upper block's face, moved up one block
    // u = 1, a 32nd of one of the image's 16 texels in from the edge.
    EXPECT_EQ(first[1].u, MeshVertex::kTexCoordUnits - MeshVertex::kTexCoordUnits / (32 * 16));
}

// Records are kept in memory between compiles while every mesh's together fit the budget: no file
// is written for them, a later compile draws them all the same, and a mesh let go frees its
// share. Past the budget they go to the file as before.
TEST_F(MeshTest, RecordsWithinTheBudgetStayInMemoryAndTheRestGoToTheCache) {
    FakeTexture texture(16, 16);
    const int64_t two = 2 * static_cast<int64_t>(sizeof(FaceRecord));
    ChunkMesh::SetKeptRecordsBudget(two + 1);
    {
        ChunkMesh kept(1, 1);
        FillTwoBlocks(kept, &texture);
        const auto first = kept.Compile({0, 0, 0}, {1, 2, 1}).at(0).vertices;
        EXPECT_EQ(first.size(), 8u);
        EXPECT_FALSE(kept.Batches()[0]->facesInFile);
        EXPECT_EQ(kept.Batches()[0]->faces.size(), 2u);
        EXPECT_FALSE(fs::exists(ChunkCache::FileName(1, 1)));
        EXPECT_EQ(ChunkMesh::KeptRecordBytes(), two);
        EXPECT_EQ(kept.Compile({0, 0, 0}, {1, 1, 1}).at(0).vertices.size(), 4u);
        EXPECT_TRUE(SameVertices(kept.Compile({0, 0, 0}, {1, 2, 1}).at(0).vertices, first));
        EXPECT_EQ(ChunkMesh::KeptRecordBytes(), two) << "counted once, however often compiled";

        ChunkMesh written(2, 1);  // no room left for its two
        FillTwoBlocks(written, &texture);
        EXPECT_EQ(written.Compile({0, 0, 0}, {1, 2, 1}).at(0).vertices.size(), 8u);
        EXPECT_TRUE(written.Batches()[0]->facesInFile);
        EXPECT_TRUE(fs::exists(ChunkCache::FileName(2, 1)));
        EXPECT_EQ(ChunkMesh::KeptRecordBytes(), two);
    }
    EXPECT_EQ(ChunkMesh::KeptRecordBytes(), 0);
}

TEST_F(MeshTest, CompiledVerticesMatchTheFaceRecordsInRunsOfOneFacingShadedByDirection) {
    FakeTexture texture(32, 32);
    ChunkMesh mesh(0, 0);
    mesh.SetBlockPosition({0, 0, 0});
    const Colorb first{200, 100, 50, 6}, second{1, 2, 3, 4};
    // A degenerate face (no normal: full light), then two faces towards +z (0.8 light) that make
    // one run in their recorded order.
    mesh.Draw(Face({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, first, &texture, {8, 16}, 8, 8), false);
    mesh.Draw(Face({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, second, &texture, {0, 0}, 32, 32), false);
    mesh.Draw(Face({5, 5, 5}, {6, 5, 5}, {6, 6, 5}, {5, 6, 5}, first, &texture, {0, 0}, 1, 1), false);
    const auto compiled = mesh.Compile({0, 0, 0}, {1, 1, 1}).at(0);
    const auto& v = compiled.vertices;
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(compiled.positionUnits, MeshVertex::kPositionUnits);
    EXPECT_EQ(v[2].x, 7 * MeshVertex::kPositionUnits);
    EXPECT_EQ(v[2].y, 8 * MeshVertex::kPositionUnits);
    EXPECT_EQ(v[2].z, 9 * MeshVertex::kPositionUnits);
    // Each texture coordinate a 32nd of a texel of the 32-texel image in from the edge of the
    // face's picture.
    const float in = MeshVertex::kTexCoordUnits / (32 * 32);
    EXPECT_EQ(v[2].u, 0.5f * MeshVertex::kTexCoordUnits - in);
    EXPECT_EQ(v[2].v, 0.75f * MeshVertex::kTexCoordUnits - in);
    EXPECT_EQ(v[0].u, 0.25f * MeshVertex::kTexCoordUnits + in);
    EXPECT_EQ(v[2].color, first);
    EXPECT_EQ(v[5].u, MeshVertex::kTexCoordUnits - in);  // the whole image: u = 1
    EXPECT_EQ(v[8].x, 5 * MeshVertex::kPositionUnits);   // the third face after the second
    EXPECT_EQ(v[8].color, (Colorb{160, 80, 40, 6}));
    ASSERT_EQ(compiled.runs.size(), 2u);
    const struct {
        int first, count, axis, sign;
        float planeMin, planeMax;
    } expected[] = {{0, 4, -1, 0, 0, 0}, {4, 8, 2, 1, 0, 5}};
    for (size_t i = 0; i < 2; ++i) {
        const FacingRun& run = compiled.runs[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(run.first, expected[i].first);
        EXPECT_EQ(run.count, expected[i].count);
        EXPECT_EQ(run.axis, expected[i].axis);
        if (run.axis >= 0) {
            EXPECT_EQ(run.sign, expected[i].sign);
            EXPECT_EQ(run.planeMin, expected[i].planeMin);
            EXPECT_EQ(run.planeMax, expected[i].planeMax);
        }
    }
}

TEST(FaceLight, ByDirectionAsTheGameShades) {
    const struct {
        Point3f corners[4];
        float light;
    } cases[] = {
        {{{0, 3, 0}, {1, 3, 0}, {1, 3, 1}, {0, 3, 1}}, 1.0f},  // facing -y: up
        {{{0, 3, 0}, {0, 3, 1}, {1, 3, 1}, {1, 3, 0}}, 0.5f},  // facing +y: down
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 0.8f},  // along z
        {{{2, 0, 0}, {2, 0, 1}, {2, 1, 1}, {2, 1, 0}}, 0.6f},  // along x
        {{{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {0, 1, 0}}, 0.7f},  // a plant's diagonal
        {{{0, 3, 0}, {0, 3, 0}, {1, 3, 1}, {1, 3, 0}}, 0.5f},  // triangle (0, 1, 2) empty
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 1.0f},  // a line: no normal
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(FaceLight(c.corners), c.light, 1e-6) << c.corners[1].X << "," << c.corners[2].Y;
    }
}

TEST_F(MeshTest, CornerLightTurnsTheQuadAndFollowsReversedFaces) {
    FakeTexture texture(16, 16);
    ChunkMesh mesh(0, 0);
    mesh.SetBlockPosition({0, 0, 0});
    // A face towards +y (down: half light) whose corner 0 is dark: drawn from corner 1, diagonal 1-3.
    Face face({0, 3, 0}, {0, 3, 1}, {1, 3, 1}, {1, 3, 0}, Colorb_White, &texture, {0, 0}, 16, 16);
    face.Shade = {128, 255, 255, 255};
    mesh.Draw(face, true);
    const auto v = mesh.Compile({0, 0, 0}, {1, 1, 1}).at(0).vertices;
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[0].z, MeshVertex::kPositionUnits);  // corner 1 first
    EXPECT_EQ(v[3].z, 0);
    EXPECT_EQ(v[3].x, 0);
    EXPECT_EQ(v[3].color, (Colorb{64, 64, 64, 255}));
    // The back face has the corners reversed and the dark corner with them; facing up: full light.
    bool darkFound = false;
    for (size_t i = 4; i < 8; ++i) {
        if (v[i].x == 0 && v[i].z == 0) {
            EXPECT_EQ(v[i].color, (Colorb{128, 128, 128, 255}));
            darkFound = true;
        } else {
            EXPECT_EQ(v[i].color, (Colorb{255, 255, 255, 255}));
        }
    }
    EXPECT_TRUE(darkFound);
}

// A face of a model drawn without shade is as light whichever way it faces; its corner light stays.
TEST_F(MeshTest, AnUnshadedFaceKeepsItsCornerLightButNotItsDirections) {
    FakeTexture texture(16, 16);
    ChunkMesh mesh(0, 0);
    mesh.SetBlockPosition({0, 0, 0});
    Face face({2, 0, 0}, {2, 0, 1}, {2, 1, 1}, {2, 1, 0}, Colorb_White, &texture, {0, 0}, 16,
              16);  // along x: 0.6
    face.Shade = {128, 128, 128, 128};
    mesh.Draw(face, false);
    face.Unshaded = true;
    mesh.Draw(face, false);
    const auto v = mesh.Compile({0, 0, 0}, {1, 1, 1}).at(0).vertices;
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[0].color, (Colorb{77, 77, 77, 255}));
    EXPECT_EQ(v[4].color, (Colorb{128, 128, 128, 255}));
}

TEST(QuadFacing, AxisAndSideOfPlanarQuadsOnly) {
    const struct {
        Point3f corners[4];
        int facing;
    } cases[] = {
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 5},   // z plane, normal +z
        {{{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}, 4},   // the same, wound the other way
        {{{2, 0, 0}, {2, 0, 1}, {2, 1, 1}, {2, 1, 0}}, 0},   // x plane, normal -x
        {{{0, 3, 0}, {0, 3, 1}, {1, 3, 1}, {1, 3, 0}}, 3},   // y plane, normal +y
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}}, -1},  // not in one plane
        {{{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}, -1},  // a bow tie: its triangles turn both ways
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, -1},  // a line
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuadFacing(c.corners), c.facing) << c.corners[1].X << "," << c.corners[1].Y;
    }
}

TEST(MeshVertex, UnitsRoundAsNearbyintAndStayWithinSixteenBits) {
    // Ties go to the even neighbour either side of zero; what lies past 16 bits, or is no number,
    // is kept at the edge.
    const struct {
        float scaled;
        int16_t units;
    } cases[] = {{0.0f, 0},           {0.5f, 0},         {1.5f, 2},         {2.5f, 2},
                 {-0.5f, 0},          {-1.5f, -2},       {-2.5f, -2},       {7.49f, 7},
                 {-7.51f, -8},        {32766.5f, 32766}, {32767.4f, 32767}, {32767.6f, 32767},
                 {-32767.6f, -32767}, {1e9f, 32767},     {-1e9f, -32767},   {INFINITY, 32767},
                 {-INFINITY, -32767}, {NAN, -32767}};
    for (const auto& c : cases) {
        EXPECT_EQ(MeshVertex::ToUnits(c.scaled), c.units) << c.scaled;
    }
    // Every quarter and a few odd fractions across the range, against the library's rounding.
    for (float t = -32767.0f; t <= 32767.0f; t += 0.25f) {
        for (const float f : {0.0f, 0.1f, 0.2f}) {
            const float scaled = t + f;
            ASSERT_EQ(MeshVertex::ToUnits(scaled),
                      static_cast<int16_t>(std::clamp(std::nearbyint(scaled), -32767.0f, 32767.0f)))
                << scaled;
        }
    }
}

TEST(MeshVertex, PositionsAreExactToAQuarterUnitAndAFarBatchTakesCoarserUnits) {
    // A chunk column 256 blocks high with a block to spare, and less, keeps quarter units.
    for (float farthest : {0.0f, 256.0f, 16.0f * 258, 8191.75f}) {
        EXPECT_EQ(MeshVertex::PositionUnits(farthest), 4) << farthest;
    }
    EXPECT_EQ(MeshVertex::PositionUnits(8192.5f), 2);
    EXPECT_EQ(MeshVertex::PositionUnits(1e6f), 1.0f / 32);
    EXPECT_EQ(MeshVertex::Position(7.25f, 4), 29);
    EXPECT_EQ(MeshVertex::Position(-0.125f, 4), 0);  // halfway: to even
    EXPECT_EQ(MeshVertex::Position(1e6f, 4), 32767);

    // A face a script drew far above its chunk is drawn where it was recorded, in coarser units.
    FakeTexture texture(16, 16);
    ChunkMesh mesh(0, 0);
    mesh.SetBlockPosition({0, 0, 0});
    mesh.Draw(
        Face({0, 0, 0}, {16, 0, 0}, {16, 20000, 0}, {0, 20000, 0}, Colorb_White, &texture, {0, 0}, 16, 16),
        false);
    const auto compiled = mesh.Compile({0, 0, 0}, {1, 1, 1}).at(0);
    EXPECT_EQ(compiled.positionUnits, 1);
    ASSERT_EQ(compiled.vertices.size(), 4u);
    EXPECT_EQ(compiled.vertices[2].y, 20000);
    EXPECT_EQ(compiled.vertices[2].x, 16);
}

TEST(MeshVertex, TextureCoordinatesAreExactForPowerOfTwoImagesAndClamped) {
    for (int width : {1, 16, 256, 4096, 8192}) {
        for (int texel = 0; texel <= width; texel += std::max(1, width / 16)) {
            const float t = static_cast<float>(texel) / static_cast<float>(width);
            EXPECT_EQ(MeshVertex::TexCoord(t) / MeshVertex::kTexCoordUnits, t) << texel << "/" << width;
        }
    }
    EXPECT_EQ(MeshVertex::TexCoord(-1.5f), -12288);
    EXPECT_EQ(MeshVertex::TexCoord(100.0f), 32767);
    EXPECT_EQ(MeshVertex::TexCoord(-100.0f), -32767);
}

TEST_F(MeshTest, FacesStayInMemoryWhenTheCacheCannotBeWritten) {
    const std::string notAFolder = dir.File("file");
    std::ofstream(notAFolder) << "x";
    ChunkCache::SetRoot(notAFolder);  // "file/temp" cannot be made
    FakeTexture texture(16, 16);
    ChunkMesh mesh(0, 0);
    FillTwoBlocks(mesh, &texture);
    EXPECT_EQ(mesh.Compile({0, 0, 0}, {1, 1, 1}).at(0).vertices.size(), 4u);
    const TextureBatch& batch = *mesh.Batches()[0];
    EXPECT_FALSE(batch.facesInFile);
    EXPECT_EQ(batch.faces.size(), 2u);
    EXPECT_EQ(mesh.Compile({0, 0, 0}, {1, 2, 1}).at(0).vertices.size(), 8u);
}

TEST_F(MeshTest, MissingShortOrDamagedCacheFilesReadNothing) {
    FakeTexture texture(16, 16);
    ChunkMesh mesh(1, 1);
    FillTwoBlocks(mesh, &texture);
    mesh.Compile({0, 0, 0}, {1, 2, 1});
    const std::string file = ChunkCache::FileName(1, 1);
    const auto size = fs::file_size(file);
    fs::resize_file(file, size - 5);  // cut short
    EXPECT_EQ(mesh.Compile({0, 0, 0}, {1, 2, 1}).at(0).vertices.size(), 0u);
    {
        ChunkMesh other(2, 2);
        FillTwoBlocks(other, &texture);
        other.Compile({0, 0, 0}, {1, 2, 1});
        const std::string damaged = ChunkCache::FileName(2, 2);
        std::fstream bytes(damaged, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp(12);
        bytes.put('\xff').put('\xff').put('\xff');  // the compressed data made nonsense
        bytes.close();
        EXPECT_EQ(other.Compile({0, 0, 0}, {1, 2, 1}).at(0).vertices.size(), 0u);
    }
    {
        // One byte of the faces changed where it still inflates: the checksum tells.
        ChunkMesh other(3, 3);
        FillTwoBlocks(other, &texture);
        other.Compile({0, 0, 0}, {1, 2, 1});
        const std::string damaged = ChunkCache::FileName(3, 3);
        const auto at = static_cast<std::streamoff>(12 + fs::file_size(damaged)) / 2;
        std::fstream bytes(damaged, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekg(at);
        const char was = static_cast<char>(bytes.get());
        bytes.seekp(at);
        bytes.put(static_cast<char>(was ^ 0x10));
        bytes.close();
        EXPECT_EQ(other.Compile({0, 0, 0}, {1, 2, 1}).at(0).vertices.size(), 0u);
    }

    TextureBatch batch;
    batch.faces.resize(3);
    EXPECT_FALSE(ChunkCache::ReadChunk(dir.File("nothing.cnk"), {&batch}));
    EXPECT_TRUE(batch.faces.empty());
    // Files that claim more than they hold: more batches than the mesh has, more faces than there
    // are bytes for, a packed size past the end.
    const struct {
        const char* what;
        std::vector<int32_t> words;
    } liars[] = {
        {"more batches", {3, 0, 0, 0, 0, 0, 0}},
        {"a huge count", {1, 0x7fffffff, 0}},
        {"past the end", {1, 1, 1000}},
        {"bytes left over", {1, 0, 0, 7}},
    };
    for (const auto& liar : liars) {
        SCOPED_TRACE(liar.what);
        const std::string file = dir.File("liar.cnk");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(liar.words.data()),
                   static_cast<std::streamsize>(liar.words.size() * 4));
        TextureBatch other;
        EXPECT_FALSE(ChunkCache::ReadChunk(file, {&batch}));
        EXPECT_FALSE(ChunkCache::ReadChunk(file, {&batch, &other})) << "nor with a batch more";
        EXPECT_TRUE(batch.faces.empty());
    }
}

TEST_F(MeshTest, TheCacheFolderIsThisProcessesOwnAndLeavesUserFilesAlone) {
    fs::create_directories(dir.File("temp"));
    const std::string userFile = dir.File("temp/chunk_0_0_0.cnk");
    std::ofstream(userFile) << "mine";
    FakeTexture texture(16, 16);
    ChunkMesh mesh(0, 0);
    FillTwoBlocks(mesh, &texture);
    mesh.Compile({0, 0, 0}, {1, 2, 1});
    const fs::path folder = ChunkCache::Folder();
    EXPECT_EQ(folder.parent_path(), fs::path(dir.File("temp")));
    EXPECT_EQ((fs::status(folder).permissions() & fs::perms::all), fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(folder / "chunk_0_0.cnk"));

    ChunkCache::RemoveAll();
    EXPECT_FALSE(fs::exists(folder));
    std::ifstream in(userFile);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "mine");  // the user's file and folder stay

    fs::remove(userFile);
    ChunkCache::RemoveAll();
    EXPECT_FALSE(fs::exists(dir.File("temp")));  // empty now, so it goes too
}

// A cache folder removed while the viewer runs (a cleaner of temporary files) is made again by the
// next mesh that writes its faces, and they read back whole.
TEST_F(MeshTest, ARemovedCacheFolderIsMadeAgainByTheNextWrite) {
    FakeTexture texture(16, 16);
    ChunkMesh first(0, 0);
    FillTwoBlocks(first, &texture);
    first.Compile({0, 0, 0}, {1, 2, 1});
    const fs::path folder = ChunkCache::Folder();
    ASSERT_TRUE(fs::exists(folder / "chunk_0_0.cnk"));
    fs::remove_all(dir.File("temp"));

    ChunkMesh second(1, 0);
    FillTwoBlocks(second, &texture);
    const auto built = second.Compile({0, 0, 0}, {1, 2, 1}).at(0).vertices;
    EXPECT_TRUE(second.Batches()[0]->facesInFile);
    EXPECT_TRUE(fs::exists(folder / "chunk_1_0.cnk"));
    EXPECT_TRUE(SameVertices(second.Compile({0, 0, 0}, {1, 2, 1}).at(0).vertices, built)) << "read back";
}

TEST_F(MeshTest, FoldersOfViewersThatAreGoneAreRemovedAndOthersStay) {
    // A process that has ended: its pid is free now.
    const pid_t gone = fork();
    if (gone == 0) {
        _exit(0);
    }
    waitpid(gone, nullptr, 0);
    const fs::path temp = dir.File("temp");
    const fs::path abandoned = temp / ("cubiscope-" + std::to_string(gone) + "-abc123");
    const fs::path running = temp / "cubiscope-1-def456";  // init is always there
    const fs::path unrelated = temp / "cubiscope-notes";
    for (const fs::path& folder : {abandoned, running, unrelated}) {
        fs::create_directories(folder);
        std::ofstream(folder / "chunk_0_0_0.cnk") << "x";
    }
    FakeTexture texture(16, 16);
    ChunkMesh mesh(0, 0);
    FillTwoBlocks(mesh, &texture);
    mesh.Compile({0, 0, 0}, {1, 2, 1});
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(unrelated));
    EXPECT_EQ(fs::path(ChunkCache::Folder())
                  .filename()
                  .string()
                  .rfind("cubiscope-" + std::to_string(getpid()) + "-", 0),
              0u);
    ChunkCache::RemoveAll();
}

TEST_F(MeshTest, WithoutARootTheCacheIsInTheUsersCacheFolder) {
    const char* before = std::getenv("XDG_CACHE_HOME");
    const std::string saved = before != nullptr ? before : "";
    setenv("XDG_CACHE_HOME", dir.File("cache").c_str(), 1);
    ChunkCache::SetRoot("");
    FakeTexture texture(16, 16);
    ChunkMesh mesh(0, 0);
    FillTwoBlocks(mesh, &texture);
    mesh.Compile({0, 0, 0}, {1, 2, 1});
    EXPECT_EQ(fs::path(ChunkCache::Folder()).parent_path(), fs::path(dir.File("cache/cubiscope")));
    ChunkCache::RemoveAll();
    EXPECT_FALSE(fs::exists(dir.File("cache/cubiscope")));  // left empty, so it goes
    if (before != nullptr) {
        setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CACHE_HOME");
    }
    ChunkCache::SetRoot(dir.Path());
}

}  // namespace

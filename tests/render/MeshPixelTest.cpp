#include <gtest/gtest.h>

#include <GL/glew.h>

#include <memory>
#include <vector>

#include "GLTestSupport.h"
#include "geometry/Face.h"
#include "mesh/TileMerge.h"
#include "render/FaceProgram.h"
#include "render/GLChunkRenderData.h"
#include "render/GLRenderer.h"
#include "render/GLTexture.h"
#include "render/GLThread.h"
#include "render/TextureArrays.h"

namespace {

const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255}, kYellow{255, 255, 0, 255};

Face Quad(ITexture* texture, float x0, float y0, float x1, float y1) {
    return Face({x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, {255, 255, 255, 255}, texture, {0, 0}, 4,
                4);
}

// Both drawing paths: vertex buffer objects, and client arrays in memory.
class MeshPixels : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        SharedGL();
        savedState = UseVertexBuffers;
        UseVertexBuffers = GetParam();
        redTexture.LoadFromPixels(SolidPixels(4, 4, kRed).data(), 4, 4);
        blueTexture.LoadFromPixels(SolidPixels(4, 4, kBlue).data(), 4, 4);
    }
    void TearDown() override {
        redTexture.Delete();
        blueTexture.Delete();
        UseVertexBuffers = savedState;
    }
    std::vector<uint8_t> Draw(GLChunkRenderData& mesh) {
        BeginPixelFrame();
        mesh.RenderMesh();
        return SharedGL().ReadPixels();
    }

    // Block (0, 0, 0) red at the top left, block (1, 0, 0) blue at the bottom right.
    void RecordRedAndBlue(GLChunkRenderData& mesh) {
        mesh.SetBlockPosition({0, 0, 0});
        mesh.Draw(Quad(&redTexture, 0, 0, 32, 32), false);
        mesh.SetBlockPosition({1, 0, 0});
        mesh.Draw(Quad(&blueTexture, 32, 32, 64, 64), false);
    }

    GLTexture redTexture, blueTexture;
    bool savedState = false;
};

TEST_P(MeshPixels, TwoTexturesInOneMeshDrawWhereTheirFacesAre) {
    GLChunkRenderData mesh(nullptr, 0, 0);
    mesh.SetBlockPosition({0, 0, 0});
    mesh.Draw(Quad(&redTexture, 0, 0, 32, 32), false);
    mesh.SetBlockPosition({1, 0, 0});
    mesh.Draw(Quad(&blueTexture, 32, 32, 64, 64), false);
    mesh.SetBlockPosition({0, 0, 0});
    mesh.Draw(Quad(&redTexture, 32, 0, 64, 32), false);
    ASSERT_EQ(mesh.Batches().size(), 2u);  // one draw call per texture
    mesh.Compile({0, 0, 0}, {2, 1, 1});
    GLChunkRenderData::TakeReleasedBytes();
    // Two pictures of one size are layers of one array: one batch, drawn in one call.
    ASSERT_EQ(mesh.DrawBatches().size(), 1u);
    EXPECT_EQ(mesh.DrawBatches()[0].textureFaces, (std::vector<int>{2, 1}));
    const uint64_t callsBefore = GLChunkRenderData::DrawCallsMade();
    auto pixels = Draw(mesh);
    EXPECT_EQ(GLChunkRenderData::DrawCallsMade() - callsBefore, 1u);
    EXPECT_EQ(PixelAt(pixels, 64, 10, 10), Lit(kRed));
    EXPECT_EQ(PixelAt(pixels, 64, 50, 10), Lit(kRed));
    EXPECT_EQ(PixelAt(pixels, 64, 50, 50), Lit(kBlue));
    EXPECT_EQ(PixelAt(pixels, 64, 10, 50), kBlack);
    if (UseVertexBuffers) {
        EXPECT_TRUE(mesh.DrawBatches()[0].vertices.empty());  // uploaded, memory copy released
        EXPECT_NE(mesh.DrawBatches()[0].buffer, 0u);
        EXPECT_GE(GLChunkRenderData::TakeReleasedBytes(), 12 * sizeof(MeshVertex));  // counted for trimming
    }

    // A narrower clip box drops block (1, 0, 0); widening it brings it back, no refill.
    mesh.Compile({0, 0, 0}, {1, 1, 1});
    pixels = Draw(mesh);
    EXPECT_EQ(PixelAt(pixels, 64, 50, 50), kBlack);
    EXPECT_EQ(PixelAt(pixels, 64, 10, 10), Lit(kRed));
    mesh.Compile({0, 0, 0}, {2, 1, 1});
    EXPECT_EQ(PixelAt(Draw(mesh), 64, 50, 50), Lit(kBlue));

    // A texture reloaded in place (a pack switch) shows its new image without a recompile, and
    // the other texture keeps its own.
    const unsigned moves = TextureArrays::Moves();
    redTexture.LoadFromPixels(SolidPixels(4, 4, kYellow).data(), 4, 4);
    pixels = Draw(mesh);
    EXPECT_EQ(PixelAt(pixels, 64, 10, 10), Lit(kYellow));
    EXPECT_EQ(PixelAt(pixels, 64, 50, 50), Lit(kBlue));
    EXPECT_EQ(TextureArrays::Moves(), moves);
    // Of another size, it moves to another array, said so that the chunks are built again; till
    // then the mesh, even compiled again, draws the picture it had, never following the texture.
    redTexture.LoadFromPixels(SolidPixels(8, 8, kRed).data(), 8, 8);
    EXPECT_EQ(TextureArrays::Moves(), moves + 1);
    mesh.Compile({0, 0, 0}, {2, 1, 1});
    EXPECT_EQ(PixelAt(Draw(mesh), 64, 10, 10), Lit(kYellow));
    GLChunkRenderData rebuilt(nullptr, 0, 0);
    RecordRedAndBlue(rebuilt);
    rebuilt.Compile({0, 0, 0}, {2, 1, 1});
    EXPECT_EQ(rebuilt.DrawBatches().size(), 2u);
    pixels = Draw(rebuilt);
    EXPECT_EQ(PixelAt(pixels, 64, 10, 10), Lit(kRed));
    EXPECT_EQ(PixelAt(pixels, 64, 50, 50), Lit(kBlue));
}

// A texture deleted while a mesh still draws its layer leaves the mesh drawing what it drew (its
// image stays in the layer until the layer is needed again), never a freed texture, and compiling
// the mesh again follows no pointer to it; a new texture takes another layer.
TEST_P(MeshPixels, ATextureDeletedUnderAMeshLeavesItsPictureUntilTheMeshIsCompiledAgain) {
    GLChunkRenderData mesh(nullptr, 0, 0);
    auto doomed = std::make_unique<GLTexture>();
    doomed->LoadFromPixels(SolidPixels(4, 4, kYellow).data(), 4, 4);
    const TextureLayer was = doomed->Layer();
    mesh.SetBlockPosition({0, 0, 0});
    mesh.Draw(Quad(doomed.get(), 0, 0, 32, 32), false);
    mesh.Compile({0, 0, 0}, {1, 1, 1});
    ASSERT_EQ(PixelAt(Draw(mesh), 64, 10, 10), Lit(kYellow));
    doomed->Delete();
    doomed.reset();
    GLTexture next;
    next.LoadFromPixels(SolidPixels(4, 4, kBlue).data(), 4, 4);
    EXPECT_NE(next.Layer(), was);
    EXPECT_EQ(PixelAt(Draw(mesh), 64, 10, 10), Lit(kYellow));
    // Compiled again (a layer peeled before the chunk is built anew), it follows no texture.
    mesh.Compile({0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(PixelAt(Draw(mesh), 64, 10, 10), Lit(kYellow));
    next.Delete();
}

// The worker recompiles while the GL thread paints: a paint between two batches of a recompile
// shows the previous compile whole, and the paint after it the new one.
TEST_P(MeshPixels, APaintInTheMiddleOfARecompileDrawsEveryBatch) {
    // Of another size than red: a batch of its own.
    blueTexture.LoadFromPixels(SolidPixels(8, 8, kBlue).data(), 8, 8);
    GLChunkRenderData mesh(nullptr, 0, 0);
    RecordRedAndBlue(mesh);
    mesh.Compile({0, 0, 0}, {2, 1, 1});
    auto pixels = Draw(mesh);  // uploads both batches
    ASSERT_EQ(PixelAt(pixels, 64, 50, 50), Lit(kBlue));

    std::vector<std::vector<uint8_t>> between;
    mesh.Mesh().afterBatchCompiled = [&](size_t) { between.push_back(Draw(mesh)); };
    mesh.Compile({0, 0, 0}, {2, 1, 1});
    ASSERT_EQ(between.size(), 2u);
    for (const auto& paint : between) {
        EXPECT_EQ(PixelAt(paint, 64, 10, 10), Lit(kRed));
        EXPECT_EQ(PixelAt(paint, 64, 50, 50), Lit(kBlue));
    }
    pixels = Draw(mesh);
    EXPECT_EQ(PixelAt(pixels, 64, 10, 10), Lit(kRed));
    EXPECT_EQ(PixelAt(pixels, 64, 50, 50), Lit(kBlue));

    // A recompile that drops block (1, 0, 0), painted in the middle: old picture, then new.
    between.clear();
    mesh.Compile({0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(PixelAt(between.at(0), 64, 50, 50), Lit(kBlue));
    pixels = Draw(mesh);
    EXPECT_EQ(PixelAt(pixels, 64, 50, 50), kBlack);
    EXPECT_EQ(PixelAt(pixels, 64, 10, 10), Lit(kRed));
}

TEST_P(MeshPixels, OnlyReversedFacesShowTheirBack) {
    GLChunkRenderData mesh(nullptr, 0, 0);
    // Wound anticlockwise on screen: its front faces away and is culled.
    mesh.Draw(
        Face({0, 0, 0}, {0, 32, 0}, {32, 32, 0}, {32, 0, 0}, {255, 255, 255, 255}, &redTexture, {0, 0}, 4, 4),
        false);
    mesh.Draw(Face({32, 0, 0}, {32, 32, 0}, {64, 32, 0}, {64, 0, 0}, {255, 255, 255, 255}, &blueTexture,
                   {0, 0}, 4, 4),
              true);
    mesh.Compile({0, 0, 0}, {1, 1, 1});
    const auto pixels = Draw(mesh);
    EXPECT_EQ(PixelAt(pixels, 64, 10, 10), kBlack);
    EXPECT_EQ(PixelAt(pixels, 64, 50, 10), Lit(kBlue));
}

TEST_P(MeshPixels, SeeThroughFacesAreDrawnApartAfterTheRest) {
    GLChunkRenderData mesh(nullptr, 0, 0);
    mesh.Draw(Quad(&redTexture, 0, 0, 32, 64), false);
    Face water = Quad(&blueTexture, 32, 0, 64, 64);
    water.Color = {255, 255, 255, 128};
    mesh.Draw(water, false);
    mesh.Draw(Quad(&redTexture, 0, 0, 32, 64), false);  // one batch may hold both kinds
    mesh.Compile({0, 0, 0}, {1, 1, 1});
    auto pixels = Draw(mesh);
    EXPECT_EQ(PixelAt(pixels, 64, 10, 10), Lit(kRed));
    EXPECT_EQ(PixelAt(pixels, 64, 50, 10), kBlack) << "not with the faces that hide what is behind them";
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    mesh.RenderTranslucent();
    glDisable(GL_BLEND);
    pixels = SharedGL().ReadPixels();
    const Rgba blended = PixelAt(pixels, 64, 50, 10);
    EXPECT_NEAR(blended.b, Lit(kBlue).b / 2, 2) << blended << ": half the blue over the black";
    EXPECT_EQ(blended.r, 0);
}

// Textures of one size share a batch, and their faces keep the order of their textures: a
// see-through face blends over those of a texture drawn first, whichever way it faces (here the
// blue one is slanted, the red one faces the eye).
TEST_P(MeshPixels, SeeThroughFacesOfOneArrayBlendInTheOrderOfTheirTextures) {
    GLChunkRenderData mesh(nullptr, 0, 0);
    Face red = Quad(&redTexture, 0, 0, 64, 64);
    red.Color = {255, 255, 255, 128};
    mesh.Draw(red, false);
    Face blue({0, 0, 0}, {64, 0, 0}, {64, 64, 1}, {0, 64, 1}, {255, 255, 255, 128}, &blueTexture, {0, 0}, 4,
              4);
    mesh.Draw(blue, false);
    mesh.Compile({0, 0, 0}, {1, 1, 1});
    ASSERT_EQ(mesh.DrawBatches().size(), 1u);
    Draw(mesh);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    mesh.RenderTranslucent();
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    const Rgba seen = PixelAt(SharedGL().ReadPixels(), 64, 32, 32);
    EXPECT_GT(seen.b, seen.r + 30) << seen << ": the blue over the red";
    EXPECT_GT(seen.r, 20) << seen;
}

// Whole-block faces that show one tile, side by side, become one face that repeats the tile, and
// look exactly as the separate faces did: straight, mirrored, and next to a face that stays alone.
TEST_P(MeshPixels, FacesMergedIntoOneThatRepeatsTheirTileLookAsTheSeparateFacesDid) {
    ASSERT_TRUE(FaceProgram::Prepare());
    // An atlas of 16 x 16 tiles of 16 texels: each texel says where it is in its tile and which tile.
    std::vector<uint8_t> texels(256 * 256 * 4);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            uint8_t* t = &texels[(size_t(y) * 256 + x) * 4];
            t[0] = static_cast<uint8_t>(x % 16 * 16);
            t[1] = static_cast<uint8_t>(y % 16 * 16);
            t[2] = static_cast<uint8_t>(x / 16 + y / 16 * 16);
            t[3] = 255;
        }
    }
    GLTexture atlas;
    atlas.LoadFromPixels(texels.data(), 256, 256);
    const auto tile = [&](float x, float y, int column, int row) {
        return Face({x, y, 0}, {x + 16, y, 0}, {x + 16, y + 16, 0}, {x, y + 16, 0}, {255, 255, 255, 255},
                    &atlas, {16 * column, 16 * row}, 16, 16);
    };
    const auto build = [&](GLChunkRenderData& mesh) {
        for (float y : {0.0f, 16.0f}) {
            for (float x : {0.0f, 16.0f}) {
                mesh.Draw(tile(x, y, 3, 5), false);  // a square of four
            }
            mesh.Draw(tile(32, y, 2, 1).FlipX(), false);  // a column of two, mirrored
        }
        mesh.Draw(tile(48, 0, 7, 7), false);  // alone
        mesh.Compile({0, 0, 0}, {1, 1, 1});
    };
    std::vector<uint8_t> pictures[2];
    size_t vertices[2] = {0, 0};
    for (bool merge : {false, true}) {
        ChunkMesh::SetMergeTiles(merge);
        GLChunkRenderData mesh(nullptr, 0, 0);
        build(mesh);
        vertices[merge] = size_t(mesh.DrawBatches().at(0).vertexCount);
        pictures[merge] = Draw(mesh);
    }
    // A context that cannot take flat values from the first vertex draws the same.
    GLChunkRenderData::DrawAsWithoutFirstVertexFlat(true);
    GLChunkRenderData turned(nullptr, 0, 0);
    build(turned);
    const std::vector<uint8_t> turnedPicture = Draw(turned);
    GLChunkRenderData::DrawAsWithoutFirstVertexFlat(false);
    ChunkMesh::SetMergeTiles(false);
    EXPECT_TRUE(turnedPicture == pictures[1]) << "the merged faces look otherwise with the indices turned";
    EXPECT_EQ(vertices[0], 7u * 4);
    EXPECT_EQ(vertices[1], 3u * 4);
    EXPECT_EQ(PixelAt(pictures[1], 64, 20, 5), Lit({4 * 16, 5 * 16, 3 + 5 * 16, 255}));  // the second block
    EXPECT_EQ(PixelAt(pictures[1], 64, 34, 20), Lit({(15 - 2) * 16, 4 * 16, 2 + 1 * 16, 255}));  // mirrored
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the merged faces look otherwise";
    atlas.Delete();
}

// A texture that is one whole image (a pack's block texture) repeats across merged faces as well:
// the batch's texture units reach as far as the merged faces need.
TEST_P(MeshPixels, FacesShowingAWholeImageOfTheirOwnMergeAndLookAsBefore) {
    ASSERT_TRUE(FaceProgram::Prepare());
    std::vector<uint8_t> texels(16 * 16 * 4);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            uint8_t* t = &texels[(size_t(y) * 16 + x) * 4];
            t[0] = static_cast<uint8_t>(x * 16);
            t[1] = static_cast<uint8_t>(y * 16);
            t[2] = 100;
            t[3] = 255;
        }
    }
    GLTexture image;
    image.LoadFromPixels(texels.data(), 16, 16);
    std::vector<uint8_t> pictures[2];
    size_t vertices[2] = {0, 0};
    float units[2] = {0, 0};
    for (bool merge : {false, true}) {
        ChunkMesh::SetMergeTiles(merge);
        GLChunkRenderData mesh(nullptr, 0, 0);
        for (float y : {0.0f, 16.0f, 32.0f}) {
            for (float x : {0.0f, 16.0f, 32.0f}) {
                mesh.Draw(Face({x, y, 0}, {x + 16, y, 0}, {x + 16, y + 16, 0}, {x, y + 16, 0},
                               {255, 255, 255, 255}, &image, {0, 0}, 16, 16),
                          false);
            }
        }
        mesh.Compile({0, 0, 0}, {1, 1, 1});
        vertices[merge] = size_t(mesh.DrawBatches().at(0).vertexCount);
        units[merge] = mesh.DrawBatches().at(0).texCoordUnits;
        pictures[merge] = Draw(mesh);
    }
    ChunkMesh::SetMergeTiles(false);
    EXPECT_EQ(vertices[0], 9u * 4);
    EXPECT_EQ(vertices[1], 1u * 4);
    EXPECT_EQ(units[0], MeshVertex::kTexCoordUnits) << "as before without merging";
    EXPECT_LE(units[1] * (1 + kMostBlocks), 32767) << "a merged face of the most blocks fits";
    EXPECT_EQ(PixelAt(pictures[1], 64, 20, 5), Lit({4 * 16, 5 * 16, 100, 255}));  // the second block
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the merged faces look otherwise";
    image.Delete();
}

TEST_P(MeshPixels, NothingIsDrawnBeforeGLIsReadyOrForAnEmptyMesh) {
    GLChunkRenderData empty(nullptr, 0, 0);
    empty.Compile({0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(PixelAt(Draw(empty), 64, 10, 10), kBlack);

    GLChunkRenderData mesh(nullptr, 0, 0);
    mesh.Draw(Quad(&redTexture, 0, 0, 64, 64), false);
    mesh.Compile({0, 0, 0}, {1, 1, 1});
    GLReady = false;
    const auto pixels = Draw(mesh);
    GLReady = true;
    EXPECT_EQ(PixelAt(pixels, 64, 10, 10), kBlack);
    EXPECT_EQ(PixelAt(Draw(mesh), 64, 10, 10), Lit(kRed));  // kept its data, draws later
}

// Every mesh draws its quads through indices of the context's own: in a second context, whose
// meshes' buffers took the names the first context's objects have, and in the first again.
TEST_P(MeshPixels, EachContextDrawsWithItsOwnIndices) {
    GLChunkRenderData first(nullptr, 0, 0);
    first.Draw(Quad(&redTexture, 0, 0, 32, 32), false);
    first.Compile({0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(PixelAt(Draw(first), 64, 10, 10), Lit(kRed));
    {
        HeadlessGLContext second(64, 64);
        ApplyInitialGLState();
        GLTexture blue;
        blue.LoadFromPixels(SolidPixels(4, 4, kBlue).data(), 4, 4);
        std::vector<std::unique_ptr<GLChunkRenderData>> meshes;
        for (int i = 0; i < 16; ++i) {
            meshes.push_back(std::make_unique<GLChunkRenderData>(nullptr, 0, 0));
            meshes.back()->Draw(Quad(&blue, 0, 0, 32, 32), false);
            meshes.back()->Compile({0, 0, 0}, {1, 1, 1});
            meshes.back()->Upload();
        }
        BeginPixelFrame(second);
        meshes.back()->RenderMesh();
        EXPECT_EQ(PixelAt(second.ReadPixels(), 64, 10, 10), Lit(kBlue));
        meshes.clear();
        blue.Delete();
    }
    SharedGL().MakeCurrent();
    EXPECT_EQ(PixelAt(Draw(first), 64, 10, 10), Lit(kRed));
}

// A mesh's buffers are of the context it was uploaded in: in another, whose own buffer took the
// same name, it draws nothing and deleting it leaves that buffer be; its own is deleted when its
// context is current again.
TEST_P(MeshPixels, AMeshDrawsAndIsDeletedOnlyInItsOwnContext) {
    if (!GetParam()) {
        return;  // client arrays: no buffers
    }
    auto first = std::make_unique<GLChunkRenderData>(nullptr, 0, 0);
    first->Draw(Quad(&redTexture, 0, 0, 32, 32), false);
    first->Compile({0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(PixelAt(Draw(*first), 64, 10, 10), Lit(kRed));
    ASSERT_FALSE(first->DrawBatches().empty());
    const GLuint name = first->DrawBatches()[0].buffer;
    ASSERT_NE(name, 0u);
    {
        HeadlessGLContext second(64, 64);
        ApplyInitialGLState();
        // Buffers of the second context until one has the first mesh's name.
        std::vector<GLuint> own;
        while (own.size() < name + 64 && (own.empty() || own.back() != name)) {
            own.push_back(0);
            glGenBuffers(1, &own.back());
            glBindBuffer(GL_ARRAY_BUFFER, own.back());
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        ASSERT_EQ(own.back(), name);
        BeginPixelFrame(second);
        first->RenderMesh();
        EXPECT_EQ(PixelAt(second.ReadPixels(), 64, 10, 10), kBlack);
        first.reset();
        EXPECT_TRUE(glIsBuffer(name)) << "the second context's own buffer";
        glDeleteBuffers(static_cast<GLsizei>(own.size()), own.data());
    }
    SharedGL().MakeCurrent();
    EXPECT_TRUE(glIsBuffer(name)) << "not yet deleted in its own context";
    GLThread::RunDeferredDeletions();
    EXPECT_FALSE(glIsBuffer(name));
}

INSTANTIATE_TEST_SUITE_P(Paths, MeshPixels, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "VertexBuffers" : "ClientArrays";
                         });

}  // namespace

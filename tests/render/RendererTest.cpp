/*
 * Checks the renderer in its two modes and the GL set-up around it. While a target mesh is set,
 * calls are forwarded to it, and ending the build compiles it; with no target, the matrix calls
 * move GLView's model-view stack and the draw calls throw. Tests that issue GL calls themselves
 * run SharedGL() first, since it provides the context. GL's state, GLView's matrices and
 * UseVertexBuffers outlive a single test, so what a test changes there matters to the ones after
 * it.
 */
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <GL/glu.h>

#include <typeinfo>

#include "GLTestSupport.h"
#include "geometry/Box.h"
#include "geometry/Face.h"
#include "render/FaceProgram.h"
#include "render/GLChunkRenderData.h"
#include "render/GLRenderer.h"
#include "render/GLTexture.h"
#include "render/GLView.h"

namespace {

// Records what reaches the target, including the addresses of the numeric arguments, which
// forwarding must hand on unchanged.
class RecordingMesh : public IChunkRenderData {
public:
    // One string per call, in call order. Numbers go through std::to_string, so a float has six
    // decimals (1.5f is "1.500000") and a bool is 1 or 0.
    std::vector<std::string> calls;
    // Held for comparing addresses only. They may point at a caller's temporary, so they must not
    // be read through once the call is over.
    const float* lastAngle = nullptr;
    const int* lastAxisY = nullptr;
    Point3i compiledMin, compiledMax;

    void Translate(const float& x, const float& y, const float& z) override { Add("Translate", x, y, z); }
    void Rotate(const float& angle, const int& x, const int& y, const int& z) override {
        lastAngle = &angle;
        lastAxisY = &y;
        Add("Rotate", angle, x, y, z);
    }
    void Scale(const float& x, const float& y, const float& z) override { Add("Scale", x, y, z); }
    void PushState() override { calls.push_back("PushState"); }
    void PopState() override { calls.push_back("PopState"); }
    void Draw(const Face&, const bool& reverse) override { Add("DrawFace", reverse); }
    // Only the X bound is recorded: a box of {8, 8, 8} gives "DrawBox 8".
    void Draw(const Box& box) override { Add("DrawBox", box.Bounds.X); }
    void SetBlockPosition(const Point3i& p) override { Add("SetBlockPosition", p.X, p.Y, p.Z); }
    void Compile(const Point3i& min, const Point3i& max) override {
        // The corners stay out of the call string and are compared as points. A second Compile
        // would overwrite them.
        compiledMin = min, compiledMax = max;
        calls.push_back("Compile");
    }
    void RenderMesh() override { calls.push_back("RenderMesh"); }

private:
    // Takes its values by copy, which is why Rotate stores its addresses before calling here. The
    // fold over the comma operator appends from left to right, so (90.0f, 0, 1, 0) becomes "Rotate
    // 90.000000 0 1 0".
    template <typename... T>
    void Add(const char* name, T... values) {
        std::string call = name;
        ((call += " " + std::to_string(values)), ...);
        calls.push_back(call);
    }
};

// Passes only if the call throws std::exception itself. An exception of a derived type such as
// std::runtime_error is caught too, but fails the type comparison.
template <typename F>
void ExpectPlainException(F&& call, const char* what) {
    try {
        call();
        ADD_FAILURE() << what << " did not throw";
    } catch (const std::exception& error) {
        // On a reference to a polymorphic type, typeid gives the dynamic type, so a subclass is
        // told apart here.
        EXPECT_EQ(typeid(error), typeid(std::exception)) << what;
    }
}

TEST(Renderer, DrawingWithoutATargetThrowsAPlainException) {
    HeadlessRenderer renderer;
    ExpectPlainException([&] { renderer.Draw(Box()); }, "Draw(Box)");
    ExpectPlainException([&] { renderer.Draw(Face(), false); }, "Draw(Face)");
    ExpectPlainException([&] { renderer.SetBlockPosition({1, 2, 3}); }, "SetBlockPosition");
}

TEST(Renderer, BuildModeForwardsEveryCallUnchanged) {
    HeadlessRenderer renderer;
    RecordingMesh mesh;
    // These corners play no part in the result: the ones compiled come from the SetTarget call
    // that ends the build.
    renderer.SetTarget(&mesh, {}, {});
    // Named variables rather than literals, so that their addresses can be compared with the ones
    // the mesh received.
    const float angle = 90;
    const int one = 1, zero = 0;
    renderer.PushState();
    renderer.SetBlockPosition({1, 2, 3});
    renderer.Translate(1.5f, 2, 3);
    renderer.Rotate(angle, zero, one, zero);
    renderer.Scale(2, 2, 2);
    renderer.Draw(Face(), true);
    renderer.Draw(Box(nullptr, {8, 8, 8}));
    renderer.PopState();
    EXPECT_EQ(mesh.lastAngle, &angle);  // the same references, not copies
    EXPECT_EQ(mesh.lastAxisY, &one);
    // Replacing the target compiles the outgoing mesh with the corners of this call.
    renderer.SetTarget(nullptr, {0, 1, 2}, {3, 4, 5});
    renderer.SetTarget(nullptr, {9, 9, 9}, {9, 9, 9});  // no target: nothing compiled
    const std::vector<std::string> expected = {"PushState",
                                               "SetBlockPosition 1 2 3",
                                               "Translate 1.500000 2.000000 3.000000",
                                               "Rotate 90.000000 0 1 0",
                                               "Scale 2.000000 2.000000 2.000000",
                                               "DrawFace 1",
                                               "DrawBox 8",
                                               "PopState",
                                               "Compile"};
    // Compares the whole list, so an extra call, a missing one or a changed order fails as well as
    // a wrong value.
    EXPECT_EQ(mesh.calls, expected);
    EXPECT_EQ(mesh.compiledMin, (Point3i{0, 1, 2}));
    EXPECT_EQ(mesh.compiledMax, (Point3i{3, 4, 5}));
    EXPECT_EQ(renderer.Target(), nullptr);
}

TEST(Renderer, DirectModeMovesTheViewMatricesAsGLWouldToTheBit) {
    SharedGL();
    HeadlessRenderer renderer;
    // GL's own matrix stack is the reference: what the face program draws through must be what the
    // fixed pipeline drew, bit for bit (angles about one axis included, whose 1 stays 1).
    const struct {
        // Turns about y both ways, about x past 180 degrees and about negative z, then two slanted
        // axes that are not of unit length: (1, 1, 0) is √2 long and (-2, 1, 3) is √14, so
        // normalising must round as GL does.
        float angle;
        int x, y, z;
    } turns[] = {{90, 0, 1, 0},     {-30, 0, 1, 0}, {215, 1, 0, 0},
                 {17.5f, 0, 0, -1}, {40, 1, 1, 0},  {33, -2, 1, 3}};
    for (const auto& turn : turns) {
        // The stack is shared with other tests. Starting from identity also makes the check after
        // PopState meaningful.
        GLView::ModelView().LoadIdentity();
        renderer.PushState();
        renderer.Translate(1, 2, 3);
        renderer.Rotate(turn.angle, turn.x, turn.y, turn.z);
        renderer.Scale(2, 3, -4);
        // A copy, because PopState below changes what Top() gives.
        const Matrix4 ours = GLView::ModelView().Top();
        renderer.PopState();
        EXPECT_EQ(GLView::ModelView().Top(), IdentityMatrix()) << "popped";
        float theirs[16];
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(1, 2, 3);
        glRotatef(turn.angle, float(turn.x), float(turn.y), float(turn.z));
        glScalef(2, 3, -4);
        glGetFloatv(GL_MODELVIEW_MATRIX, theirs);
        glLoadIdentity();
        for (int i = 0; i < 16; ++i) {
            // Exact equality, with no tolerance. Both sides use GL's column-major order, so
            // elements 12 to 14 hold the translation.
            EXPECT_EQ(ours[i], theirs[i])
                << turn.angle << " about " << turn.x << turn.y << turn.z << ", " << i;
        }
    }
    // The projections, against GLU's and GL's.
    float theirs[16];
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(53.13, 800.0 / 500.0, 3.5, 123456.0);
    glGetFloatv(GL_PROJECTION_MATRIX, theirs);
    const Matrix4 perspective = PerspectiveMatrix(53.13, 800.0 / 500.0, 3.5, 123456.0);
    glLoadIdentity();
    // Bottom is 48 and top is 0, so y runs downward as in window coordinates, and element 5 is
    // negative: 2 / (0 - 48).
    glOrtho(0, 64, 48, 0, -100, 100);
    float ortho[16];
    glGetFloatv(GL_PROJECTION_MATRIX, ortho);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    const Matrix4 ours = OrthoMatrix(0, 64, 48, 0, -100, 100);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(perspective[i], theirs[i]) << i;
        EXPECT_EQ(ours[i], ortho[i]) << i;
    }
}

TEST(Renderer, InitGLSetsTheFlagsOncePerProcess) {
    SharedGL();  // the first InitGLOnce ran here
    EXPECT_TRUE(GLReady);
    const bool vertexBuffers = UseVertexBuffers;
    // Set to the opposite of what was detected, so a second detection would show by putting the
    // old value back.
    UseVertexBuffers = !vertexBuffers;
    EXPECT_TRUE(InitGLOnce());
    EXPECT_EQ(UseVertexBuffers, !vertexBuffers);  // a later call leaves them alone
    // The flag is global, so the detected value is restored for the tests that follow.
    UseVertexBuffers = vertexBuffers;
}

TEST(Renderer, CreatesEmptyTexturesAndMeshes) {
    HeadlessRenderer renderer;
    // The factory methods return raw pointers that the caller owns.
    std::unique_ptr<ITexture> texture(renderer.CreateTexture());
    EXPECT_NE(dynamic_cast<GLTexture*>(texture.get()), nullptr);
    EXPECT_EQ(texture->GetWidth(), -1);
    std::unique_ptr<IChunkRenderData> mesh(renderer.CreateChunkRenderData(3, 4));
    auto* glMesh = dynamic_cast<GLChunkRenderData*>(mesh.get());
    ASSERT_NE(glMesh, nullptr);
    EXPECT_TRUE(glMesh->Batches().empty());
}

TEST(Renderer, SetRenderTargetDrawsIntoATexture) {
    SharedGL();
    HeadlessRenderer renderer;
    GLTexture canvas;
    // Black at first, so both the red and the green read back later must come from drawing into
    // the texture.
    canvas.LoadFromPixels(SolidPixels(8, 8, {0, 0, 0, 255}).data(), 8, 8);
    renderer.SetRenderTarget(&canvas);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The target's projection runs y upward: (0, 0) is the bottom-left texel. This quad covers
    // the left half, wound clockwise as seen there.
    glDisable(GL_DEPTH_TEST);
    // The y corners are swapped, 8 before 0, because y runs upward here. In the usual order the
    // winding would be reversed, and face culling would drop the quad.
    DrawTexturedQuad(nullptr, 0, 8, 4, 0, {0, 255, 0, 255});
    glEnable(GL_DEPTH_TEST);
    renderer.SetRenderTarget(nullptr);

    std::vector<uint8_t> texels(8 * 8 * 4);
    glBindTexture(GL_TEXTURE_2D, canvas.GetID());
    // Reads the texture's own level 0, not a framebuffer, which proves where the drawing went.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // The quad covers x 0 to 3, so texel 1 is drawn and goes through the face program's shading,
    // hence Lit. Texel 6 keeps the clear colour, which no shader touches.
    EXPECT_EQ(PixelAt(texels, 8, 1, 3), Lit(Rgba{0, 255, 0, 255}));
    EXPECT_EQ(PixelAt(texels, 8, 6, 3), (Rgba{255, 0, 0, 255}));
    canvas.Delete();

    GLTexture empty;  // nothing to attach: incomplete
    ExpectPlainException([&] { renderer.SetRenderTarget(&empty); }, "SetRenderTarget(empty)");
    // Goes back to the default target whatever the failed call left bound.
    renderer.SetRenderTarget(nullptr);
    glClearColor(0.52f, 0.8f, 0.92f, 1.0f);
}

TEST(Renderer, InitialStateAndFrameSetUp) {
    SharedGL();
    ApplyInitialGLState();
    for (GLenum capability : {GL_CULL_FACE, GL_DEPTH_TEST}) {
        EXPECT_TRUE(glIsEnabled(capability)) << capability;
    }
    // Texturing and the alpha test are the face program's; nothing of the fixed pipeline is on.
    for (GLenum capability : {GL_TEXTURE_2D, GL_ALPHA_TEST, GL_BLEND, GL_LIGHTING, GL_FOG}) {
        EXPECT_FALSE(glIsEnabled(capability)) << capability;
    }
    ASSERT_TRUE(FaceProgram::Prepare());
    EXPECT_STREQ(FaceProgram::Version(), "330 core");
    GLint frontFace = 0;
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    EXPECT_EQ(frontFace, GL_CW);
    float clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_NEAR(clear[0], 0.52, 1e-3);
    EXPECT_NEAR(clear[2], 0.92, 1e-3);

    // SetupFrame must clear the same framebuffer that ReadPixels reads below.
    SharedGL().BindFramebuffer();
    SetupFrame(64, 32);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 32);
    // 90 degrees vertically: cot(45) = 1 on the y axis, aspect 2 on x.
    const Matrix4& projection = GLView::Projection();
    // Element 5 is cot(fov / 2) and element 0 is that over the aspect ratio: 1 / (64 / 32) = 0.5.
    EXPECT_NEAR(projection[5], 1, 1e-6);
    EXPECT_NEAR(projection[0], 0.5, 1e-6);
    EXPECT_EQ(GLView::ModelView().Top(), IdentityMatrix());
    const auto pixels = SharedGL().ReadPixels();
    // The clear colour in bytes: 0.52 * 255 = 132.6 rounds to 133, 0.8 * 255 = 204, and 0.92 * 255
    // = 234.6 rounds to 235.
    EXPECT_EQ(PixelAt(pixels, 64, 5, 5), (Rgba{133, 204, 235, 255}));  // cleared to the sky colour
}

}  // namespace

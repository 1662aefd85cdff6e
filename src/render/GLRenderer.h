#pragma once

#include "render/RendererBase.h"

// Process-wide GL facts, written once by the first InitGLOnce on the GL thread before anything is
// built, read everywhere afterwards.
extern bool GLReady;           // meshes draw nothing until it is set
extern bool UseVertexBuffers;  // meshes upload into buffer objects, else draw from client arrays

// Initialises GLEW for the current context and, the first time it succeeds in the process, sets
// GLReady and UseVertexBuffers. Returns false when GLEW could not load the GL entry points.
bool InitGLOnce();
// The GL state the viewer draws with: clockwise front faces culled from behind, depth test, light
// blue clear colour (texturing and the alpha test are the face program's).
void ApplyInitialGLState();
// Per frame: clear, viewport, a perspective projection (vertical field of view in degrees; 90 is
// the viewer's normal view) and an identity model view (GLView's).
void SetupFrame(int width, int height, double fieldOfView = 90.0, double nearPlane = 0.1,
                double farPlane = 99999.0);

// The OpenGL renderer; in direct mode its matrix operations move GLView's model view. The canvas-bound slots
// stay abstract: wxGLRenderer (viewer) and HeadlessRenderer (tests, command-line tool) supply them.
class GLRenderer : public RendererBase {
public:
    ~GLRenderer() override;
    void Translate(const float& x, const float& y, const float& z) override;
    void Rotate(const float& angle, const int& x, const int& y, const int& z) override;
    void Scale(const float& x, const float& y, const float& z) override;
    void PushState() override;
    void PopState() override;
    // In direct mode these three throw std::exception (no message).
    ITexture* CreateTexture() override;
    // @throw std::exception (no message) when the framebuffer is incomplete; it stays bound.
    void SetRenderTarget(ITexture* texture) override;
    IChunkRenderData* CreateChunkRenderData(const int& chunkX, const int& chunkZ) override;

protected:
    unsigned int framebuffer = 0;
};

// A GLRenderer for a context that HeadlessGLContext made current: no canvas to bind or swap.
class HeadlessRenderer : public GLRenderer {
public:
    void InitGL(wxGLCanvas&, wxGLContext&) override { InitGLOnce(); }
    void MakeCurrent(wxGLCanvas&, wxGLContext&) override {}
    void SwapBuffers(wxGLCanvas&) override;
};

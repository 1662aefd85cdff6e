#pragma once

#include "render/RendererBase.h"

// The renderer one chunk build draws through: build mode only, every drawing and matrix
// operation forwarded to its own target, so several workers build at once, each with a
// transform stack of its own. Textures, meshes and the hub are the owner's (the renderer that
// draws the meshes); the hub is shared, not owned.
class BuildRenderer : public RendererBase {
public:
    explicit BuildRenderer(RendererBase& owner);

    void Translate(const float& x, const float& y, const float& z) override;
    void Rotate(const float& angle, const int& x, const int& y, const int& z) override;
    void Scale(const float& x, const float& y, const float& z) override;
    void PushState() override;
    void PopState() override;
    ITexture* CreateTexture() override;
    void SetRenderTarget(ITexture*) override {}
    IChunkRenderData* CreateChunkRenderData(const int& chunkX, const int& chunkZ) override;
    void InitGL(wxGLCanvas&, wxGLContext&) override {}
    void MakeCurrent(wxGLCanvas&, wxGLContext&) override {}
    void SwapBuffers(wxGLCanvas&) override {}

private:
    RendererBase& owner;
};

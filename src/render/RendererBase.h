#pragma once

#include <memory>
#include <string>

#include "geometry/Geometry.h"
#include "render/IRenderResources.h"

class Box;
struct Block;
class Schematic;
class Face;
class IChunkRenderData;
class ITexture;
class wxGLCanvas;
class wxGLContext;

// The one drawing interface. Direct mode (no target): matrix operations act on the current GL
// matrix stack. Build mode (a target mesh set with SetTarget): every drawing and matrix operation
// is forwarded unchanged to the target, which records geometry; no GL call is made, so build mode
// is usable from the chunk build worker. The slots are in this order on purpose; numeric
// arguments are const references because scripts pass them that way.
class RendererBase {
public:
    RendererBase() = default;
    RendererBase(const RendererBase&) = delete;
    RendererBase& operator=(const RendererBase&) = delete;
    virtual ~RendererBase();
    virtual void Translate(const float& x, const float& y, const float& z) = 0;
    virtual void Rotate(const float& angle, const int& x, const int& y, const int& z) = 0;
    virtual void Scale(const float& x, const float& y, const float& z) = 0;
    virtual void PushState() = 0;
    virtual void PopState() = 0;
    // Forwarded to the target; without one (direct mode) they throw std::exception (no message).
    virtual void Draw(const Face& face, const bool& reverse);
    virtual void Draw(const Box& box);
    virtual void SetBlockPosition(const Point3i& position);
    // A new, empty texture; the caller owns the object.
    virtual ITexture* CreateTexture() = 0;
    // Draw into `texture` (null: back to the window's framebuffer). GL thread only.
    virtual void SetRenderTarget(ITexture* texture) = 0;
    // A new, empty mesh for chunk (chunkX, chunkZ); the caller owns it.
    virtual IChunkRenderData* CreateChunkRenderData(const int& chunkX, const int& chunkZ) = 0;
    // Enters build mode with `data`, or with null leaves it, compiling the old target against the
    // clip box first.
    virtual void SetTarget(IChunkRenderData* data, const Point3i& clipMin, const Point3i& clipMax);
    virtual void InitGL(wxGLCanvas& canvas, wxGLContext& context) = 0;
    virtual void MakeCurrent(wxGLCanvas& canvas, wxGLContext& context) = 0;
    virtual void SwapBuffers(wxGLCanvas& canvas) = 0;

    IChunkRenderData* Target() const { return target; }

    // Face `face` (0..5) of `box` alone, as Draw(box) draws it.
    void DrawBoxFace(const Box& box, const int& face);

    // The script operations that go through the hub.
    ITexture* GetTexture(const std::string& name);
    void ExecuteRenderer(Schematic& schematic, const Block& block, const Point3i& position);

    // The resources this renderer draws with (the hub): one it owns, destroyed with it, or one it
    // borrows; null until LoadTexturePack makes one.
    IRenderResources* Hub() const { return hub; }
    // Owns `owned` from now on and draws with it (null: none); the hub it had is let go.
    void AdoptHub(std::unique_ptr<IRenderResources> owned);
    // Draws with `borrowed`, which stays its owner's (a hub while it is made, or another
    // renderer's); the hub it owned is let go.
    void BorrowHub(IRenderResources* borrowed);

protected:
    IChunkRenderData* target = nullptr;  // not owned; written and read only by the thread that builds

private:
    std::unique_ptr<IRenderResources> ownedHub;
    IRenderResources* hub = nullptr;  // ownedHub's, or borrowed
};

#pragma once

#include <memory>

#include "geometry/Geometry.h"

class RendererBase;
class Schematic;

// The camera controller as the viewport sees it. The slots are in this order on purpose; numeric
// arguments are const references, as everywhere in the renderer and controller interfaces.
class ControllerBase {
public:
    explicit ControllerBase(RendererBase* renderer);
    ControllerBase(const ControllerBase&) = delete;
    ControllerBase& operator=(const ControllerBase&) = delete;

    virtual void Reset() = 0;
    virtual ~ControllerBase();
    virtual int GetViewWidth() = 0;
    virtual int GetViewHeight() = 0;
    virtual void ResetAndRepaint();
    // Any thread may ask; the repaint itself happens on the GL thread.
    virtual void RequestRepaint() = 0;
    virtual void MouseDown(const Point2i& position, const int& button) = 0;
    virtual void MouseMove(const Point2i& position, const int& button) = 0;
    virtual void MouseUp(const Point2i& position, const int& button) = 0;
    virtual void MouseWheel(const int& rotation) = 0;
    virtual void RenderScene() = 0;
    virtual void* GetNativeHandle() = 0;

    Schematic* GetSchematic() const { return schematic.get(); }
    RendererBase* GetRenderer() const { return renderer; }

protected:
    // Owned: a replaced schematic is released as soon as no chunk build can read it any more
    // (see ViewportController::SetSchematic).
    std::unique_ptr<Schematic> schematic;
    RendererBase* renderer;  // the shared renderer; not owned
};

#pragma once

#include <atomic>
#include <string>

#include "viewport/ViewportController.h"

class wxGLContext;
class wxViewportGLCanvas;

// The camera controller bound to the viewer's canvas: its size, its repaints, its GL context and
// the keyboard state.
class wxViewportController : public ViewportController {
public:
    // Creates the view renderer, initialises GL when the canvas is already on screen (EnsureGL)
    // and starts the worker. `renderer` is the shared renderer.
    wxViewportController(wxViewportGLCanvas* canvas, wxGLContext* context, RendererBase* renderer);
    ~wxViewportController() override;

    void Reset() override;
    int GetViewWidth() override;
    int GetViewHeight() override;
    // Any thread. Goes through the canvas's event queue; requests made while one is pending
    // collapse into it.
    void RequestRepaint() override;
    void* GetNativeHandle() override;
    bool IsKeyDown(int keyCode) override;

    // Initialises GL on the canvas once it is on screen (a window that is not shown yet has no
    // drawable to make the context current on). True when GL is ready; false for good once it
    // failed, after the canvas told the user.
    bool EnsureGL();

    // GL thread, from the queued request: the pending flag is cleared, then the canvas refreshed.
    void RepaintNow();
    // Draws the view at `width` x `height` instead of the canvas's size until cleared (0, 0): for
    // a picture drawn offscreen.
    void SetViewSizeOverride(int width, int height) {
        overrideWidth = width;
        overrideHeight = height;
    }
    // Queued repaint requests that reached the GUI thread (for tests).
    uint64_t RepaintsDelivered() const { return repaintsDelivered; }

private:
    wxViewportGLCanvas* canvas;  // not owned
    wxGLContext* context;        // not owned
    bool glStarted = false;
    std::string glError;  // why GL could not start; then it is not tried again
    std::atomic<bool> repaintPending{false};
    uint64_t repaintsDelivered = 0;  // GUI thread
    int overrideWidth = 0, overrideHeight = 0;
};

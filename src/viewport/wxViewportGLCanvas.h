#pragma once

#include <GL/glew.h>

#include <wx/glcanvas.h>

#include <functional>
#include <string>
#include <vector>

#include "geometry/Geometry.h"

class wxViewportController;
class RendererBase;

// The process-wide renderer that owns the render resource hub and builds every chunk. Created by
// the first canvas, destroyed with it.
extern RendererBase* SharedRenderer;

// The OpenGL window inside the main window: holds the GL context, owns the camera controller and
// forwards its paint, size, mouse and focus events to it. GUI thread only.
class wxViewportGLCanvas : public wxGLCanvas {
public:
    explicit wxViewportGLCanvas(wxWindow* parent);
    ~wxViewportGLCanvas() override;

    // Takes ownership of `newContext`; it must have been made for this canvas.
    void SetContext(wxGLContext* newContext);
    // Creates the controller for this canvas and its context, then the hub for the default pack.
    void AttachController();

    wxGLContext* GetContext() const { return context; }
    wxViewportController* GetController() const { return controller; }

    // Draws one whole frame into the back buffer without swapping (the paint handler swaps).
    void DrawFrame();
    // Draws the view as it is at `width` x `height` into a framebuffer of its own (it may be larger
    // than the window) and reads it back: RGBA rows from the top. False, with why, when GL cannot.
    bool DrawPicture(int width, int height, std::vector<uint8_t>& rgba, std::string& error);
    // The shown model at full detail with its layers written to `path` (see ModelExport), the
    // chunks built again on this thread; `progress(done, total)` may return false to stop. False,
    // with `error` set (empty when stopped), when nothing was written.
    bool ExportModel(const std::string& path, const std::function<bool(int, int)>& progress,
                     std::string& error);
    // Tells the user, once and without blocking the caller, that nothing can be drawn and why.
    void ReportDrawingUnavailable(const std::string& reason);
    // Ends a look drag under way and gives the pointer back (focus lost, or capture taken away).
    void EndLookDrag();
    // Called after a left click (a press and release without the view turning) chose a block, or
    // none on the sky (the controller's Selected()).
    std::function<void()> onSelect;

private:
    wxGLContext* context = nullptr;              // owned
    wxViewportController* controller = nullptr;  // owned
    Point2i pressedAt;                           // where the left button went down
    bool turnedSincePress = false;               // the view turned while it was down

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void OnMouseUp(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseEnter(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKillFocus(wxFocusEvent& event);

    wxDECLARE_EVENT_TABLE();
};

/*
 * Runs the OpenGL window: it turns wxWidgets events into controller calls and draws frames,
 * pictures and exports through the shared renderer. SetContext must come before AttachController,
 * and until the latter has run the event handlers find no controller and do nothing. Each drawing
 * path first asks EnsureGL, then makes the context current, then lets the controller work. Only
 * the paint handler swaps buffers; other code asks for a repaint. A left press, the motion after
 * it and its release share pressedAt and turnedSincePress, which tell a click from a drag.
 */
#include "viewport/wxViewportGLCanvas.h"

#include <algorithm>
#include <cstdio>

#include <wx/dcclient.h>
#include <wx/msgdlg.h>

#include "render/GLRenderer.h"
#include "render/GLThread.h"
#include "render/wxGLRenderer.h"
#include "resources/ResourceHub.h"
#include "viewport/ModelExport.h"
#include "viewport/wxViewportController.h"

// The code counts on one canvas at a time: a canvas's destructor deletes this renderer and sets it
// to null, and the next canvas makes a new one.
RendererBase* SharedRenderer = nullptr;

wxBEGIN_EVENT_TABLE(wxViewportGLCanvas, wxGLCanvas) EVT_PAINT(wxViewportGLCanvas::OnPaint)
    EVT_SIZE(wxViewportGLCanvas::OnSize) EVT_MOUSEWHEEL(wxViewportGLCanvas::OnMouseWheel)
        EVT_LEFT_DOWN(wxViewportGLCanvas::OnMouseDown) EVT_LEFT_UP(wxViewportGLCanvas::OnMouseUp)
            EVT_RIGHT_DOWN(wxViewportGLCanvas::OnMouseDown) EVT_RIGHT_UP(wxViewportGLCanvas::OnMouseUp)
                EVT_MIDDLE_DOWN(wxViewportGLCanvas::OnMouseDown) EVT_MIDDLE_UP(wxViewportGLCanvas::OnMouseUp)
                    EVT_LEFT_DCLICK(wxViewportGLCanvas::OnMouseDown)
                        EVT_RIGHT_DCLICK(wxViewportGLCanvas::OnMouseDown)
                            EVT_MIDDLE_DCLICK(wxViewportGLCanvas::OnMouseDown)
                                EVT_MOTION(wxViewportGLCanvas::OnMouseMove)
                                    EVT_ENTER_WINDOW(wxViewportGLCanvas::OnMouseEnter)
                                        EVT_MOUSE_CAPTURE_LOST(wxViewportGLCanvas::OnCaptureLost)
                                            EVT_KILL_FOCUS(wxViewportGLCanvas::OnKillFocus)
                                                wxEND_EVENT_TABLE()

                                                    namespace {
    // Double buffered with a depth buffer: the viewer draws whole frames with depth testing.
    wxGLAttributes CanvasAttributes() {
        wxGLAttributes attributes;
        attributes.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).EndList();
        return attributes;
    }

}  // namespace

wxViewportGLCanvas::wxViewportGLCanvas(wxWindow* parent)
    : wxGLCanvas(parent, CanvasAttributes(), wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "GLCanvas") {
    if (SharedRenderer == nullptr) {
        SharedRenderer = new wxGLRenderer();
    }
}

wxViewportGLCanvas::~wxViewportGLCanvas() {
    // Meshes, textures and buffers are GL objects of this context: release them with it current.
    if (context != nullptr && SharedRenderer != nullptr) {
        SharedRenderer->MakeCurrent(*this, *context);
    }
    // The order matters: the controller holds plain pointers to the renderer and the context, so
    // it goes first, and the context goes last because the others release their GL objects in it.
    delete controller;
    controller = nullptr;
    delete SharedRenderer;
    SharedRenderer = nullptr;
    delete context;
    // No context of this thread is left to draw in: textures loaded from now on (by the next
    // canvas's modules, before its context is current) wait for the next GL thread.
    GLThread::Release();
}

// Only stores the pointer. The controller copies it when it is constructed, so this has to be
// called before AttachController.
void wxViewportGLCanvas::SetContext(wxGLContext* newContext) {
    context = newContext;
}

void wxViewportGLCanvas::AttachController() {
    controller = new wxViewportController(this, context, SharedRenderer);
    LoadTexturePack("", *controller->GetRenderer());
}

// Needs an attached controller, which it does not test for; OnPaint checks before calling. When GL
// is not ready the back buffer is left as it was.
void wxViewportGLCanvas::DrawFrame() {
    if (!controller->EnsureGL()) {
        return;
    }
    SharedRenderer->MakeCurrent(*this, *context);
    controller->DrawFrame();
}

bool wxViewportGLCanvas::ExportModel(const std::string& path, const std::function<bool(int, int)>& progress,
                                     std::string& error) {
    if (controller == nullptr || !controller->EnsureGL()) {
        error = "OpenGL is not available";
        return false;
    }
    SharedRenderer->MakeCurrent(*this, *context);
    bool stopped = false;
    ExportedModel model = CollectModel(*controller, [&](int done, int total) {
        // Holds the answer of the latest progress call, to tell a stop by the user from a failure
        // afterwards. An empty `progress` never stops: the left side is false, so the callback
        // returns true.
        stopped = progress && !progress(done, total);
        return !stopped;
    });
    if (stopped) {
        error.clear();
        return false;
    }
    return WriteModel(std::move(model), path, error);
}

bool wxViewportGLCanvas::DrawPicture(int width, int height, std::vector<uint8_t>& rgba, std::string& error) {
    if (controller == nullptr || !controller->EnsureGL()) {
        error = "OpenGL is not available";
        return false;
    }
    SharedRenderer->MakeCurrent(*this, *context);
    // Starts at 0, so a query that writes nothing refuses every size. With a limit of 16384, a
    // side of 16384 passes while 0 and 16385 are refused.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    if (width < 1 || height < 1 || width > largest || height > largest) {
        error = "the graphics driver draws pictures of 1 to " + std::to_string(largest) + " pixels a side";
        return false;
    }
    GLuint framebuffer = 0, buffers[2] = {0, 0};
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(2, buffers);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    // An incomplete framebuffer skips the drawing but still falls through to the clean-up below,
    // so both paths free the GL objects.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // A framed view is framed for the picture's own size, as render frames it.
        controller->SetViewSizeOverride(width, height);
        controller->ViewResized();
        controller->DrawFrame();
        // Back to the canvas's size before anything else asks for it; ViewResized follows each
        // change of the override, as no size event announces it.
        controller->SetViewSizeOverride(0, 0);
        controller->ViewResized();
        std::vector<uint8_t> upsideDown(size_t(width) * height * 4);
        // Rows are packed without padding, so each takes exactly width * 4 bytes, as the copy
        // below assumes.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, upsideDown.data());
        rgba.resize(upsideDown.size());
        const size_t row = size_t(width) * 4;
        for (int y = 0; y < height; ++y) {
            // OpenGL returns the bottom row first. For a height of 3, output rows 0, 1 and 2 come
            // from rows 2, 1 and 0.
            std::copy_n(&upsideDown[size_t(height - 1 - y) * row], row, &rgba[size_t(y) * row]);
        }
    } else {
        error = "the graphics driver cannot draw a picture of that size";
    }
    // Binding 0 makes the window's own framebuffer the target again, so the next paint reaches the
    // canvas.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(2, buffers);
    glDeleteFramebuffers(1, &framebuffer);
    controller->RequestRepaint();
    return complete;
}

void wxViewportGLCanvas::OnPaint(wxPaintEvent&) {
    // Has to exist even when nothing is drawn: it marks the damaged area as painted, and without
    // it some platforms keep sending paint events. Hence it stands before the early return.
    wxPaintDC validate(this);
    if (controller == nullptr || !controller->EnsureGL()) {
        return;
    }
    DrawFrame();
    SharedRenderer->SwapBuffers(*this);
}

// The lambda copies `reason`, since the caller's string may be gone when the dialog opens. That it
// is told once rests on EnsureGL, which does not try again after a failure.
void wxViewportGLCanvas::ReportDrawingUnavailable(const std::string& reason) {
    // Shown from the event loop: this may be called inside a paint or a constructor.
    CallAfter([this, reason] {
        wxMessageDialog dialog(wxGetTopLevelParent(this),
                               "Cubiscope cannot draw in this window: " + wxString::FromUTF8(reason) +
                                   ".\n\nFiles still open and the menus work, but the view stays empty. "
                                   "Updating the graphics driver, or starting with GDK_BACKEND=x11 on a "
                                   "Wayland desktop, usually helps.",
                               "OpenGL is not available", wxOK | wxICON_ERROR);
        dialog.ShowModal();
    });
}

void wxViewportGLCanvas::OnSize(wxSizeEvent&) {
    // Size events can arrive while the window is being built, before AttachController.
    if (controller == nullptr) {
        return;
    }
    SharedRenderer->MakeCurrent(*this, *context);
    controller->ViewResized();
    controller->QueueChunks(false);
    controller->RequestRepaint();
}

void wxViewportGLCanvas::OnMouseWheel(wxMouseEvent& event) {
    if (controller != nullptr) {
        controller->MouseWheel(event.GetWheelRotation());
    }
}

void wxViewportGLCanvas::OnMouseDown(wxMouseEvent& event) {
    if (controller == nullptr) {
        return;
    }
    // A quick second press comes as a double click: it starts a drag all the same.
    const int button = event.GetButton() == wxMOUSE_BTN_LEFT    ? 0
                       : event.GetButton() == wxMOUSE_BTN_RIGHT ? 2
                                                                : 1;
    // Only the left button starts a possible click, so pressing another one during a drag leaves
    // the record of the left press alone.
    if (button == 0) {
        pressedAt = {event.GetX(), event.GetY()};
        turnedSincePress = false;
    }
    controller->MouseDown({event.GetX(), event.GetY()}, button);
    // While the view is dragged the pointer belongs to the canvas, so the release reaches it
    // wherever it happens.
    if (controller->IsLookDragging() && !HasCapture()) {
        // The HasCapture test keeps it to one capture per drag, matching the single ReleaseMouse
        // at its end, even if a second button goes down meanwhile.
        CaptureMouse();
    }
}

void wxViewportGLCanvas::OnMouseUp(wxMouseEvent& event) {
    if (controller == nullptr) {
        return;
    }
    const int button = event.LeftUp() ? 0 : event.RightUp() ? 2 : 1;
    // Worked out before MouseUp, which ends the look drag this test relies on. Pressed at (200,
    // 150) and released without motion, it is a click and picks at that point; after a move to
    // (203, 150) it is not.
    const bool click = button == 0 && controller->IsLookDragging() && !turnedSincePress;
    controller->MouseUp({event.GetX(), event.GetY()}, button);
    if (click) {
        // A click without a turn picks the block under the pointer where it went down.
        controller->Select(controller->PickCell(pressedAt));
        if (onSelect) {
            onSelect();
        }
    }
    // Letting go of another button while the left one still drags keeps the capture.
    if (!controller->IsLookDragging() && HasCapture()) {
        ReleaseMouse();
    }
}

// Ends the drag as a left release at the last known pointer position, there being no mouse event
// to take one from. It bypasses OnMouseUp, so no block is selected.
void wxViewportGLCanvas::EndLookDrag() {
    if (controller != nullptr && controller->IsLookDragging()) {
        controller->MouseUp(controller->LastPointer(), 0);
    }
    if (HasCapture()) {
        ReleaseMouse();
    }
}

void wxViewportGLCanvas::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // The capture is gone already (another window took it): only the drag ends.
    if (controller != nullptr && controller->IsLookDragging()) {
        // ReleaseMouse is not called here, as wxWidgets has already dropped the capture; a window
        // that captures the mouse is required to handle this event.
        controller->MouseUp(controller->LastPointer(), 0);
    }
}

void wxViewportGLCanvas::OnKillFocus(wxFocusEvent& event) {
    EndLookDrag();
    // Lets the default focus handling run as well.
    event.Skip();
}

void wxViewportGLCanvas::OnMouseMove(wxMouseEvent& event) {
    if (controller == nullptr) {
        return;
    }
    controller->MouseMove({event.GetX(), event.GetY()}, 0);
    if (controller->IsLookDragging()) {
        // Stays true once set, so a pointer that comes back to the pressed point does not turn a
        // drag into a click again.
        turnedSincePress = turnedSincePress || event.GetX() != pressedAt.X || event.GetY() != pressedAt.Y;
        const wxSize size = GetClientSize();
        const Point2i centre{size.GetWidth() / 2, size.GetHeight() / 2};
        // The pointer is put back in the middle after each move, so a drag never runs out of room
        // at the window's edge. In an 800 x 600 canvas that is (400, 300), recorded as the last
        // position before the warp so that the motion event the warp may cause arrives where the
        // pointer is already known to be.
        controller->SetLastPointer(centre);
        WarpPointer(centre.X, centre.Y);
    }
}

void wxViewportGLCanvas::OnMouseEnter(wxMouseEvent&) {
    // Hovering is enough to give the canvas the keyboard focus, without a click that could select
    // a block.
    SetFocus();
}

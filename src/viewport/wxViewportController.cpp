/*
 * Connects the camera controller to its canvas: GL start-up, view size, repaint requests and key
 * state. EnsureGL is called from the constructor, from Reset and by the canvas before it draws, so
 * a canvas hidden at construction gets its GL on a later call. Repaints may be asked for on
 * another thread, but the refresh itself runs from the canvas's event queue, with repaintPending
 * as the state both sides share.
 */
#include "viewport/wxViewportController.h"

#include <wx/utils.h>

#include "mesh/ChunkMesh.h"
#include "render/FaceProgram.h"
#include "render/GLRenderer.h"
#include "render/wxGLRenderer.h"
#include "viewport/wxViewportGLCanvas.h"

wxViewportController::wxViewportController(wxViewportGLCanvas* canvas, wxGLContext* context,
                                           RendererBase* renderer)
    : ViewportController(renderer), canvas(canvas), context(context) {
    viewRenderer = std::make_unique<wxGLRenderer>();
    EnsureGL();
    StartWorker();
}

bool wxViewportController::EnsureGL() {
    if (glStarted || !glError.empty() || !canvas->IsShownOnScreen()) {
        return glStarted;
    }
    renderer->InitGL(*canvas, *context);
    if (auto* gl = dynamic_cast<wxGLRenderer*>(renderer); gl != nullptr && !gl->StartError().empty()) {
        // Said once; the window stays usable (menus, quitting), it only draws nothing.
        glError = gl->StartError();
        canvas->ReportDrawingUnavailable(glError);
        return false;
    }
    if (!FaceProgram::Prepare()) {
        glError = "its OpenGL cannot run the program that draws the faces (OpenGL 3.0 or later is needed)";
        canvas->ReportDrawingUnavailable(glError);
        return false;
    }
    ApplyInitialGLState();
    // Whole-block faces that show one tile are merged unless that is switched off.
    ChunkMesh::SetMergeTiles(FaceProgram::Wanted());
    glStarted = true;
    return true;
}

// Shutdown is called while this body runs, when virtual calls still reach the overrides of this
// class; in the base destructor they no longer would.
wxViewportController::~wxViewportController() {
    viewRenderer.reset();
    Shutdown();
}

void wxViewportController::Reset() {
    renderer->MakeCurrent(*canvas, *context);
    EnsureGL();
    ViewportController::Reset();
}

int wxViewportController::GetViewWidth() {
    // Zero means no override: with 1920 set on an 800 pixel wide canvas this gives 1920, and 800
    // again after the override is cleared.
    return overrideWidth > 0 ? overrideWidth : canvas->GetClientSize().GetWidth();
}

int wxViewportController::GetViewHeight() {
    return overrideHeight > 0 ? overrideHeight : canvas->GetClientSize().GetHeight();
}

void wxViewportController::RequestRepaint() {
    // exchange returns the old value, so of three requests in a row only the first sees false and
    // queues a call.
    if (repaintPending.exchange(true)) {
        return;
    }
    // The canvas outlives the controller's worker, and a canvas that is destroyed drops the calls
    // still queued for it.
    wxViewportGLCanvas* target = canvas;
    target->CallAfter([target] {
        if (wxViewportController* controller = target->GetController()) {
            controller->RepaintNow();
        }
    });
}

void wxViewportController::RepaintNow() {
    repaintPending = false;
    ++repaintsDelivered;
    canvas->Refresh(true);
}

void* wxViewportController::GetNativeHandle() {
    return canvas->GetHandle();
}

bool wxViewportController::IsKeyDown(int keyCode) {
    return wxGetKeyState(static_cast<wxKeyCode>(keyCode));
}

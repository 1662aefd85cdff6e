/*
 * Ties a Control2DBase to a wxWidgets OpenGL canvas, giving it a drawable, a size, repaints and
 * key state. Construction makes the view renderer, tries to start GL and then starts the worker;
 * GL may still be waiting at that point, because EnsureGL does nothing until the canvas is on
 * screen. The outcome is kept in glStarted and glError, so later calls return at once after
 * success or failure.
 */
#include "viewport/wxControl2D.h"

#include <wx/utils.h>

#include "mesh/ChunkMesh.h"
#include "render/FaceProgram.h"
#include "render/GLRenderer.h"
#include "render/wxGLRenderer.h"
#include "viewport/wxViewportGLCanvas.h"

wxControl2D::wxControl2D(wxViewportGLCanvas* canvas, wxGLContext* context, RendererBase* renderer)
    : Control2DBase(renderer), canvas(canvas), context(context) {
    viewRenderer = std::make_unique<wxGLRenderer>();
    EnsureGL();
    StartWorker();
}

bool wxControl2D::EnsureGL() {
    // Three cases leave here: started gives true, failed gives false for good, and a hidden canvas
    // gives false with nothing recorded, so a later call tries again.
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

wxControl2D::~wxControl2D() {
    viewRenderer.reset();
    Shutdown();
}

void wxControl2D::Reset() {
    // The context is made current first, as EnsureGL returns early without touching it once GL has
    // started.
    renderer->MakeCurrent(*canvas, *context);
    EnsureGL();
    Control2DBase::Reset();
}

int wxControl2D::GetViewWidth() {
    return overrideWidth > 0 ? overrideWidth : canvas->GetClientSize().GetWidth();
}

int wxControl2D::GetViewHeight() {
    return overrideHeight > 0 ? overrideHeight : canvas->GetClientSize().GetHeight();
}

void wxControl2D::RequestRepaint() {
    if (repaintPending.exchange(true)) {
        return;
    }
    // The canvas outlives the controller's worker, and a canvas that is destroyed drops the calls
    // still queued for it.
    wxViewportGLCanvas* target = canvas;
    target->CallAfter([target] {
        if (wxControl2D* controller = target->GetController()) {
            controller->RepaintNow();
        }
    });
}

void wxControl2D::RepaintNow() {
    // Cleared before the refresh, so that a request arriving from now on queues a call of its own.
    repaintPending = false;
    ++repaintsDelivered;
    canvas->Refresh(true);
}

void* wxControl2D::GetNativeHandle() {
    return canvas->GetHandle();
}

bool wxControl2D::IsKeyDown(int keyCode) {
    return wxGetKeyState(static_cast<wxKeyCode>(keyCode));
}

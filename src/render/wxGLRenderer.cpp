/*
 * Starts GL on a wxWidgets canvas and ties later calls to the outcome: the step of InitGL that
 * fails leaves its reason in startError, and while that is not empty MakeCurrent and SwapBuffers
 * do nothing.
 */
#include <GL/glew.h>

#include "render/wxGLRenderer.h"

#include <utility>

#include <wx/glcanvas.h>

#include "render/GLThread.h"

bool wxGLRenderer::failNextStartForTest = false;

void wxGLRenderer::InitGL(wxGLCanvas& canvas, wxGLContext& context) {
    // Taken and cleared before the checks, so the flag is spent on this call even when the context
    // fails first.
    const bool failForTest = std::exchange(failNextStartForTest, false);
    if (!context.IsOK()) {
        startError = "no OpenGL context could be made for the window";
    } else if (!context.SetCurrent(canvas)) {
        startError = "the OpenGL context could not be made current";
    } else if (failForTest || !InitGLOnce()) {
        startError = "the OpenGL functions could not be loaded (GLEW)";
    } else {
        GLThread::Claim(&context);
        return;
    }
}

void wxGLRenderer::MakeCurrent(wxGLCanvas& canvas, wxGLContext& context) {
    if (!startError.empty() || !context.IsOK()) {
        return;
    }
    context.SetCurrent(canvas);
    GLThread::Claim(&context);
}

void wxGLRenderer::SwapBuffers(wxGLCanvas& canvas) {
    if (startError.empty()) {
        canvas.SwapBuffers();
    }
}

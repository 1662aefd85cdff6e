#include <GL/glew.h>

#include "wxGLRenderer.h"

#include <wx/glcanvas.h>

#include "GLThread.h"

void wxGLRenderer::InitGL(wxGLCanvas& canvas, wxGLContext& context) {
    MakeCurrent(canvas, context);
    InitGLOnce();
}

void wxGLRenderer::MakeCurrent(wxGLCanvas& canvas, wxGLContext& context) {
    context.SetCurrent(canvas);
    GLThread::Claim();
}

void wxGLRenderer::SwapBuffers(wxGLCanvas& canvas) {
    canvas.SwapBuffers();
}

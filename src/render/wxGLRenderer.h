#pragma once

#include "GLRenderer.h"

// The GLRenderer bound to the viewer's GL canvas and context. GUI library only.
class wxGLRenderer : public GLRenderer {
public:
    // Makes the context current, initialises GLEW and, once per process, the GL flags.
    void InitGL(wxGLCanvas& canvas, wxGLContext& context) override;
    // Makes the context current on the canvas and claims this thread as the GL thread.
    void MakeCurrent(wxGLCanvas& canvas, wxGLContext& context) override;
    void SwapBuffers(wxGLCanvas& canvas) override;
};

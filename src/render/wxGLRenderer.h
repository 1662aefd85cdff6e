#pragma once

#include <string>

#include "render/GLRenderer.h"

// The GLRenderer bound to the viewer's GL canvas and context. GUI library only.
class wxGLRenderer : public GLRenderer {
public:
    // Makes the context current, initialises GLEW and, once per process, the GL flags. When that
    // fails, StartError says why and the renderer makes no GL call on the canvas from then on.
    void InitGL(wxGLCanvas& canvas, wxGLContext& context) override;
    // Makes the context current on the canvas and claims this thread as the GL thread.
    void MakeCurrent(wxGLCanvas& canvas, wxGLContext& context) override;
    void SwapBuffers(wxGLCanvas& canvas) override;

    // Empty while GL started (or was not tried yet).
    const std::string& StartError() const { return startError; }
    // Tests: the next InitGL fails as if GLEW could not load.
    static bool failNextStartForTest;

private:
    std::string startError;
};

#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An OpenGL compatibility context with no window and no display (EGL on Mesa's surfaceless
// platform), drawing into a framebuffer object of the given size. Creating it makes it current on
// the calling thread, claims that thread as the GL thread and initialises GLEW and the process's
// GL flags. Several may live at once. For the tests and the command-line renderer.
class HeadlessGLContext {
public:
    // @throw std::runtime_error naming the step that failed.
    HeadlessGLContext(int width, int height);
    ~HeadlessGLContext();
    HeadlessGLContext(const HeadlessGLContext&) = delete;
    HeadlessGLContext& operator=(const HeadlessGLContext&) = delete;

    int Width() const { return pixelWidth; }
    int Height() const { return pixelHeight; }
    // Makes the context current again on the calling thread (after another was), and claims it.
    void MakeCurrent();
    // Binds the context's own framebuffer and viewport again (after drawing elsewhere).
    void BindFramebuffer();
    // The framebuffer's pixels, RGBA, rows top to bottom.
    std::vector<uint8_t> ReadPixels();
    std::string Renderer() const;

private:
    int pixelWidth;
    int pixelHeight;
    void* eglDisplay = nullptr;
    void* eglContext = nullptr;
    unsigned int framebufferName = 0;
    unsigned int colorBuffer = 0;
    unsigned int depthBuffer = 0;
};

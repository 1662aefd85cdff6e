/*
 * Brings up a desktop GL context through EGL with no surface at all and gives it a framebuffer
 * object to draw into. The constructor's steps depend on each other: display, API, config,
 * context, making it current, then the claim of the GL thread, and only then GL calls. Drawing
 * lands in the two renderbuffers, and ReadPixels fetches the colour one; MakeCurrent is the way
 * back after another context has been current.
 */
#include "render/HeadlessGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glew.h>

#include <atomic>
#include <stdexcept>

#include "render/GLRenderer.h"
#include "render/GLThread.h"

namespace {

// eglGetError reports on the calling thread's latest EGL call and resets the error, so this must
// run right after the step that failed, with no EGL call between.
[[noreturn]] void Fail(const std::string& step) {
    throw std::runtime_error("headless OpenGL: " + step + " failed (EGL error 0x" + [] {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", eglGetError());
        return std::string(hex);
    }() + ")");
}

// Contexts alive: they share the one display, which goes with the last of them.
std::atomic<int> liveContexts{0};

}  // namespace

HeadlessGLContext::HeadlessGLContext(int width, int height) : pixelWidth(width), pixelHeight(height) {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        Fail("eglGetPlatformDisplayEXT lookup");
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        Fail("eglInitialize");
    }
    eglDisplay = display;
    ++liveContexts;
    // EGL starts out bound to OpenGL ES, and eglCreateContext makes a context of whichever API is
    // bound; without this it would not be desktop GL.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        Fail("eglBindAPI");
    }
    // Nothing is drawn to an EGL surface, so any config that renders desktop GL will do; the
    // surfaceless platform offers pbuffer configs only.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs == 0) {
        Fail("eglChooseConfig");
    }
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        Fail("eglCreateContext");
    }
    eglContext = context;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        Fail("eglMakeCurrent");
    }
    GLThread::Claim(this);
    InitGLOnce();

    glGenFramebuffers(1, &framebufferName);
    glGenRenderbuffers(1, &colorBuffer);
    glGenRenderbuffers(1, &depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebufferName);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        throw std::runtime_error("headless OpenGL: the framebuffer is incomplete");
    }
    BindFramebuffer();
}

HeadlessGLContext::~HeadlessGLContext() {
    if (framebufferName != 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebufferName);
        glDeleteRenderbuffers(1, &colorBuffer);
        glDeleteRenderbuffers(1, &depthBuffer);
    }
    if (eglDisplay != nullptr) {
        // A context that is still current is only marked for deletion by eglDestroyContext, so it
        // is detached first.
        eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (eglContext != nullptr) {
            eglDestroyContext(eglDisplay, eglContext);
        }
        // eglTerminate ends the display for every context on it, so only the last one alive calls
        // it.
        if (--liveContexts == 0) {
            eglTerminate(eglDisplay);
        }
    }
    GLThread::Release();
}

void HeadlessGLContext::MakeCurrent() {
    if (!eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, eglContext)) {
        Fail("eglMakeCurrent");
    }
    GLThread::Claim(this);
    BindFramebuffer();
}

void HeadlessGLContext::BindFramebuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, framebufferName);
    // The viewport is context state that does not follow the framebuffer binding, so it is set
    // along with it.
    glViewport(0, 0, pixelWidth, pixelHeight);
}

std::vector<uint8_t> HeadlessGLContext::ReadPixels() {
    glBindFramebuffer(GL_FRAMEBUFFER, framebufferName);
    glFinish();
    std::vector<uint8_t> pixels(size_t(pixelWidth) * pixelHeight * 4);
    // Rows are width * 4 bytes, already a multiple of 4, so this alignment adds no padding and the
    // image fills the vector exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, pixelWidth, pixelHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL's rows run bottom to top.
    const size_t row = size_t(pixelWidth) * 4;
    // Swaps rows from both ends inwards: with height 5, row 0 with 4 and 1 with 3, while row 2
    // stays.
    for (int y = 0; y < pixelHeight / 2; ++y) {
        std::swap_ranges(pixels.begin() + y * row, pixels.begin() + (y + 1) * row,
                         pixels.begin() + (pixelHeight - 1 - y) * row);
    }
    return pixels;
}

std::string HeadlessGLContext::Renderer() const {
    // glGetString can return null, from which a std::string must not be built.
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name != nullptr ? name : "";
}

#include "render/GLRenderer.h"

#include <GL/glew.h>

#include <exception>

#include "render/GLChunkRenderData.h"
#include "render/GLTexture.h"
#include "render/GLThread.h"
#include "render/GLView.h"
#include "render/TextureLevels.h"

bool GLReady = false;
bool UseVertexBuffers = false;

namespace {

bool initDone = false;

}  // namespace

bool InitGLOnce() {
    glewExperimental = GL_TRUE;
    // Runs on every call, since the entry points are loaded for the context that is current now;
    // the flags below are set just once.
    const GLenum result = glewInit();
    // With an EGL context Debian's GLEW loads every entry point, then reports that it found no
    // GLX display (4); that is success here.
    const bool loaded = result == GLEW_OK || result == 4;
    // A failed call leaves initDone false, so a later call with a working context can still set
    // the flags. After the first success they keep their values.
    if (!initDone && loaded) {
        UseVertexBuffers = loaded && GLEW_ARB_vertex_buffer_object;
        GLReady = true;
        initDone = true;
    }
    return loaded;
}

void ApplyInitialGLState() {
    // Texturing and the alpha test are the face program's (FaceProgram).
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.52f, 0.8f, 0.92f, 1.0f);
}

void SetupFrame(int width, int height, double fieldOfView, double nearPlane, double farPlane) {
    GLThread::RunDeferredDeletions();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The picture stays opaque: a texel's alpha decides only whether it is drawn (and how much of
    // a see-through face shows), so pictures read back (Save Picture, render) carry no holes where
    // cut-outs or far texture levels have a low alpha.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glViewport(0, 0, width, height);
    const double aspect = height > 0 ? static_cast<double>(width) / height : 1.0;
    GLView::Projection() = PerspectiveMatrix(fieldOfView, aspect, nearPlane, farPlane);
    GLView::ModelView().LoadIdentity();
}

GLRenderer::~GLRenderer() = default;

void GLRenderer::Translate(const float& x, const float& y, const float& z) {
    if (target != nullptr) {
        target->Translate(x, y, z);
    } else {
        GLView::ModelView().Translate(x, y, z);
    }
}

void GLRenderer::Rotate(const float& angle, const int& x, const int& y, const int& z) {
    if (target != nullptr) {
        target->Rotate(angle, x, y, z);
    } else {
        GLView::ModelView().Rotate(angle, static_cast<float>(x), static_cast<float>(y),
                                   static_cast<float>(z));
    }
}

void GLRenderer::Scale(const float& x, const float& y, const float& z) {
    if (target != nullptr) {
        target->Scale(x, y, z);
    } else {
        GLView::ModelView().Scale(x, y, z);
    }
}

void GLRenderer::PushState() {
    if (target != nullptr) {
        target->PushState();
    } else {
        GLView::ModelView().Push();
    }
}

void GLRenderer::PopState() {
    if (target != nullptr) {
        target->PopState();
    } else {
        GLView::ModelView().Pop();
    }
}

ITexture* GLRenderer::CreateTexture() {
    return new GLTexture;
}

IChunkRenderData* GLRenderer::CreateChunkRenderData(const int& chunkX, const int& chunkZ) {
    return new GLChunkRenderData(this, chunkX, chunkZ);
}

void GLRenderer::SetRenderTarget(ITexture* texture) {
    if (texture == nullptr) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (framebuffer != 0) {
            glDeleteFramebuffers(1, &framebuffer);
        }
        framebuffer = 0;
        return;
    }
    if (framebuffer == 0) {
        glGenFramebuffers(1, &framebuffer);
    }
    auto* glTexture = dynamic_cast<GLTexture*>(texture);
    const GLuint name = glTexture != nullptr ? glTexture->GetID() : 0;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        throw std::exception();
    }
    const int width = texture->GetWidth();
    const int height = texture->GetHeight();
    glViewport(0, 0, width, height);
    GLView::Projection() = OrthoMatrix(0, static_cast<float>(width), 0, static_cast<float>(height), -1, 1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);  // a texture drawn into keeps its alpha
}

void HeadlessRenderer::SwapBuffers(wxGLCanvas&) {
    // There is no buffer to swap; waiting here means the frame is fully drawn on return.
    glFinish();
}

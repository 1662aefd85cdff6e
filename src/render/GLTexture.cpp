#include "render/GLTexture.h"

#include <GL/glew.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include <wx/stream.h>

#include "render/GLThread.h"

bool GLTexture::LoadFromStream(wxInputStream& stream) {
    auto image = std::make_shared<RgbaImage>();
    std::string error;
    if (!DecodePngStream(stream, *image, error)) {
        return false;  // the texture keeps what it had
    }
    Load(std::move(image));
    return true;
}

void GLTexture::LoadFromPixels(const unsigned char* pixels, const int& w, const int& h) {
    auto image = std::make_shared<RgbaImage>();
    image->width = w > 0 ? w : 0;
    image->height = h > 0 ? h : 0;
    const size_t bytes = size_t(image->width) * image->height * 4;
    image->pixels.assign(pixels, pixels + bytes);
    Load(std::move(image));
}

void GLTexture::Load(std::shared_ptr<const RgbaImage> image) {
    std::lock_guard<std::mutex> hold(lock_);
    if (loaded_) {
        DeleteLocked();
    }
    width = image->width;
    height = image->height;
    scale = 1;
    pending_ = std::move(image);
    loaded_ = true;
    if (GLThread::IsCurrent()) {
        UploadLocked();
    }
}

void GLTexture::TakeFrom(ITexture& other) {
    auto* source = dynamic_cast<GLTexture*>(&other);
    if (source == nullptr || source == this) {
        return;
    }
    std::scoped_lock hold(lock_, source->lock_);
    if (loaded_) {
        DeleteLocked();
    }
    id = source->id;
    pending_ = source->pending_;
    loaded_ = source->loaded_;
    shown_ = source->shown_;
    width = source->width;
    height = source->height;
    scale = source->scale;
}

void GLTexture::Delete() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!loaded_) {
        throw std::runtime_error("GLTexture::Delete called with no ID");
    }
    DeleteLocked();
}

void GLTexture::DeleteLocked() {
    shown_ = nullptr;  // only forgotten: the image is its owner's
    GLThread::DeleteTexture(id);
    id = 0;
    pending_.reset();
    loaded_ = false;
    width = height = scale = -1;
}

void GLTexture::UploadLocked() {
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pending_->width, pending_->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pending_->pixels.empty() ? nullptr : pending_->pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Far away, 16-pixel block pictures shimmer and stripe: a few smaller levels (not down to one
    // pixel, which would mix neighbouring tiles of an atlas) keep them calm. Up close the full
    // image is used unfiltered.
    const bool mipmaps = !pending_->pixels.empty() && (GLEW_VERSION_3_0 || GLEW_ARB_framebuffer_object);
    if (mipmaps) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 3);
        glGenerateMipmap(GL_TEXTURE_2D);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    pending_.reset();
}

unsigned int GLTexture::GetID() {
    GLThread::RunDeferredDeletions();
    GLTexture* shown = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (shown_ == nullptr) {
            if (pending_ && GLThread::IsCurrent()) {
                UploadLocked();
            }
            return id;
        }
        shown = shown_;
    }
    return shown->GetID();
}

void GLTexture::ShowImageOf(GLTexture& source) {
    if (&source == this) {
        return;
    }
    std::scoped_lock hold(lock_, source.lock_);
    if (loaded_) {
        DeleteLocked();
    }
    shown_ = source.shown_ != nullptr ? source.shown_ : &source;
    loaded_ = source.loaded_;
    width = source.width;
    height = source.height;
    scale = source.scale;
}

void GLTexture::Forget() {
    std::lock_guard<std::mutex> hold(lock_);
    shown_ = nullptr;
    id = 0;
    pending_.reset();
    loaded_ = false;
    width = height = scale = -1;
}

bool GLTexture::IsLoaded() const {
    std::lock_guard<std::mutex> hold(lock_);
    return loaded_;
}

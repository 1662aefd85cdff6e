/*
 * Keeps one decoded image in up to two places: a layer of the array textures, taken as soon as it
 * is loaded, and a GL texture of its own, uploaded from pendingImage the first time GetID asks on
 * the GL thread. A texture that shows another's image holds neither and forwards Layer and GetID
 * to that one. Methods ending in Locked expect the caller to hold `lock`, which is not recursive.
 */
#include "render/GLTexture.h"

#include <GL/glew.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include <wx/stream.h>

#include "render/GLThread.h"
#include "render/TextureArrays.h"
#include "render/TextureLevels.h"

bool GLTexture::LoadFromStream(wxInputStream& stream) {
    auto image = std::make_shared<RgbaImage>();
    std::string error;
    if (!DecodePngStream(stream, *image, error)) {
        return false;  // the texture keeps what it had
    }
    Load(std::move(image));
    return true;
}

// `pixels` must hold w * h * 4 bytes, rows without padding: 16 x 16 reads 1024. They are copied,
// so the caller keeps its buffer. A negative size counts as 0 and copies nothing.
void GLTexture::LoadFromPixels(const unsigned char* pixels, const int& w, const int& h) {
    auto image = std::make_shared<RgbaImage>();
    image->width = w > 0 ? w : 0;
    image->height = h > 0 ? h : 0;
    const size_t bytes = size_t(image->width) * image->height * 4;
    image->pixels.assign(pixels, pixels + bytes);
    Load(std::move(image));
}

void GLTexture::Load(std::shared_ptr<const RgbaImage> image) {
    std::lock_guard<std::mutex> hold(lock);
    // Loaded again (a pack switch), the image goes into the layer it had: the meshes that draw it
    // show the new one.
    TextureLayer had;
    // Read before DeleteLocked, which clears both.
    const bool wasShown = isLoaded && showing != nullptr;
    if (isLoaded) {
        if (showing == nullptr) {
            // Swapped out so that DeleteLocked finds an empty arrayLayer and does not give back
            // the layer about to be refilled.
            std::swap(had, arrayLayer);
        }
        DeleteLocked();
    }
    width = image->width;
    height = image->height;
    // Each load resets the scale, so SetScale has to come after it.
    scale = 1;
    arrayLayer = had.array >= 0 ? TextureArrays::Replace(had, image) : TextureArrays::Take(image);
    if (wasShown) {
        TextureArrays::NoteMove();  // drawn from the image it showed until now
    }
    pendingImage = std::move(image);
    isLoaded = true;
}

TextureLayer GLTexture::Layer() const {
    GLTexture* shown = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (showing == nullptr) {
            return arrayLayer;
        }
        shown = showing;
    }
    // Asked after `lock` is released, so no thread holds one texture's lock while waiting here for
    // another's.
    return shown->Layer();
}

void GLTexture::TakeFrom(ITexture& other) {
    auto* source = dynamic_cast<GLTexture*>(&other);
    if (source == nullptr || source == this) {
        return;
    }
    // Takes both locks without deadlock even if another thread names the pair the other way round;
    // the test above keeps one mutex from being locked twice.
    std::scoped_lock hold(lock, source->lock);
    TextureLayer had;
    const bool wasLoaded = isLoaded;
    bool inPlace = false;
    if (isLoaded) {
        if (showing == nullptr) {
            std::swap(had, arrayLayer);
        }
        DeleteLocked();
    }
    // Both textures now name the same GL texture, so the source must not be deleted through Delete
    // afterwards.
    id = source->id;
    arrayLayer = source->arrayLayer;
    if (had.array >= 0 && source->showing == nullptr && source->arrayLayer.array >= 0) {
        // The image goes into the layer this texture had, as for a load: the meshes that draw it
        // show the new one. The source's layer is given back (the source is only destroyed).
        if (auto image = TextureArrays::Image(source->arrayLayer); image != nullptr) {
            TextureArrays::Give(source->arrayLayer);
            source->arrayLayer = {};
            arrayLayer = TextureArrays::Replace(had, std::move(image));
            // Emptied so that the Give below does not return the layer now in use.
            had = {};
            inPlace = true;
        }
    }
    TextureArrays::Give(had);
    if (wasLoaded && !inPlace) {
        TextureArrays::NoteMove();  // drawn from another layer from now on
    }
    pendingImage = source->pendingImage;
    isLoaded = source->isLoaded;
    showing = source->showing;
    width = source->width;
    height = source->height;
    scale = source->scale;
}

void GLTexture::Delete() {
    std::lock_guard<std::mutex> hold(lock);
    if (!isLoaded) {
        throw std::runtime_error("GLTexture::Delete called with no ID");
    }
    DeleteLocked();
}

// An image still waiting for upload is simply dropped, so one replaced before GetID never becomes
// a GL texture.
void GLTexture::DeleteLocked() {
    if (showing == nullptr) {
        TextureArrays::Give(arrayLayer);
    }
    arrayLayer = {};
    showing = nullptr;  // only forgotten: the image is its owner's
    GLThread::DeleteTexture(id);
    id = 0;
    pendingImage.reset();
    isLoaded = false;
    width = height = scale = -1;
}

// Needs a current context and a pendingImage.
void GLTexture::UploadLocked() {
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pendingImage->width, pendingImage->height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, pendingImage->pixels.empty() ? nullptr : pendingImage->pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The smaller levels are made here rather than by the driver, so that every context draws
    // the same picture from afar and cut-outs keep their coverage (see SmallerTextureLevels).
    const std::vector<RgbaImage> smaller = SmallerTextureLevels(*pendingImage);
    for (size_t level = 0; level < smaller.size(); ++level) {
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level + 1), GL_RGBA, smaller[level].width,
                     smaller[level].height, 0, GL_RGBA, GL_UNSIGNED_BYTE, smaller[level].pixels.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // With 4 smaller images the levels run 0 to 4. Without this limit GL would expect a chain down
    // to 1 x 1 and treat a shorter one as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(smaller.size()));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    smaller.empty() ? GL_NEAREST : GL_NEAREST_MIPMAP_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Also marks the upload as done: GetID uploads only while this is set.
    pendingImage.reset();
}

unsigned int GLTexture::GetID() {
    GLThread::RunDeferredDeletions();
    GLTexture* shown = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (showing == nullptr) {
            if (pendingImage && GLThread::IsCurrent()) {
                UploadLocked();
            }
            // Still 0 if an image is waiting but this thread has no current context.
            return id;
        }
        shown = showing;
    }
    return shown->GetID();
}

// Going through GetID uploads a waiting image first and follows a shown texture. On false `image`
// is untouched.
bool GLTexture::ReadPixels(RgbaImage& image) {
    const unsigned int name = GetID();
    if (name == 0) {
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, name);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    if (w <= 0 || h <= 0) {
        glBindTexture(GL_TEXTURE_2D, 0);
        return false;
    }
    image.width = w;
    image.height = h;
    image.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void GLTexture::ShowImageOf(GLTexture& source) {
    if (&source == this) {
        return;
    }
    std::scoped_lock hold(lock, source.lock);
    if (isLoaded) {
        DeleteLocked();
        TextureArrays::NoteMove();
    }
    // Skips the middle texture: if B shows A and C is told to show B, C points at A, and reloading
    // B later leaves C alone.
    showing = source.showing != nullptr ? source.showing : &source;
    isLoaded = source.isLoaded;
    width = source.width;
    height = source.height;
    scale = source.scale;
}

// Gives back neither GL texture nor layer, unlike Delete, and may be called on an empty texture.
void GLTexture::Forget() {
    std::lock_guard<std::mutex> hold(lock);
    if (isLoaded) {
        TextureArrays::NoteMove();
    }
    showing = nullptr;
    id = 0;
    arrayLayer = {};
    pendingImage.reset();
    isLoaded = false;
    width = height = scale = -1;
}

bool GLTexture::IsLoaded() const {
    std::lock_guard<std::mutex> hold(lock);
    return isLoaded;
}

#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "geometry/ITexture.h"
#include "render/PngImage.h"

// The OpenGL texture. May be created and loaded on any thread: the image is decoded where it is
// loaded, and every GL call (generate, upload, delete) happens on the GL thread (see GLThread),
// which performs the pending work in GetID before it binds. Width, height and scale are known as
// soon as the image is decoded. The GL texture belongs to whichever GLTexture last received it and
// is released only by Delete, never by the destructor. Meshes draw the image from its layer of the
// array textures (TextureArrays), taken at the load; the texture of its own is made only for those
// who ask for it (GetID).
class GLTexture : public ITexture {
public:
    GLTexture() = default;
    ~GLTexture() override = default;

    const int& GetWidth() const override { return width; }
    const int& GetHeight() const override { return height; }
    const int& GetScale() const override { return scale; }
    void SetScale(const int& newScale) override { scale = newScale; }
    bool LoadFromStream(wxInputStream& stream) override;
    void LoadFromPixels(const unsigned char* pixels, const int& w, const int& h) override;
    void TakeFrom(ITexture& other) override;
    void Delete() override;
    // The layer of the array textures it is drawn from (that of the texture it shows, if it shows
    // another's image).
    TextureLayer Layer() const override;
    const TextureTiles* Tiles() const override { return tiles.load(std::memory_order_acquire); }
    void SetTiles(const TextureTiles* cut) override { tiles.store(cut, std::memory_order_release); }

    // GL thread only: performs a pending upload and returns the GL texture name (0 when empty).
    unsigned int GetID();
    // Shows `source`'s image without a copy of its own: GetID answers with the source's GL texture
    // (uploading it there if needed), so however many textures show one image it exists once on
    // the card. The source must outlive this texture or the next load, Delete or Forget of it.
    void ShowImageOf(GLTexture& source);
    // Empties the texture without releasing a GL texture (for textures that show another's image).
    void Forget();
    // True once an image is loaded (uploaded or waiting for the GL thread).
    bool IsLoaded() const;
    // GL thread only: the image as drawn (its largest level), rows in the order uploaded (top to
    // bottom). False when the texture holds none.
    bool ReadPixels(RgbaImage& image);

private:
    int width = -1;
    int height = -1;
    int scale = -1;
    unsigned int id = 0;

    mutable std::mutex lock;       // guards id, pendingImage, isLoaded, showing and arrayLayer
    GLTexture* showing = nullptr;  // whose image this shows; owns nothing then
    std::shared_ptr<const RgbaImage> pendingImage;  // decoded, waiting for the GL thread
    bool isLoaded = false;
    TextureLayer arrayLayer;  // taken at the load, given back by Delete
    std::atomic<const TextureTiles*> tiles{nullptr};

    void Load(std::shared_ptr<const RgbaImage> image);
    void DeleteLocked();
    void UploadLocked();
};

/*
 * Keeps textures under their names, loading each on first request through its pack source and
 * handing out the same object from then on. Load looks a name up and, on a miss, has the source
 * create, fill and add the texture; the atlas is then also cut into tile textures. SetPack refills
 * the existing objects in place, so pointers handed out earlier stay valid across a change of
 * pack. Textures without a usable image share the unknown one, and a separate set records which
 * do, because they must not delete it. Loaded, Load, SetPack and Release take the lock; the other
 * methods leave that to their callers.
 */
#include "resources/TextureStore.h"

#include <algorithm>
#include <vector>

#include "geometry/ITexture.h"
#include "render/GLTexture.h"
#include "render/RendererBase.h"
#include "render/TextureArrays.h"
#include "resources/Placeholder.h"
#include "resources/TexturePackSource.h"
#include "scripting/DebugOutput.h"

namespace {

// The leading underscore makes SetPack pass over both built-in images.
const char* const kUnknownName = "__unknown__";
const char* const kPlaceholderName = "__placeholder__";
const char* const kAtlasName = "terrain.png";
constexpr int kAtlasTiles = 16;  // a side

// 16 x 16, a 2 x 2 checkerboard of two dark greys at alpha 170.
std::vector<unsigned char> UnknownPixels() {
    std::vector<unsigned char> pixels;
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
            // Row 3, column 3 is in the first half both ways and gets 0x33; row 3, column 12
            // differs and gets 0x11.
            const unsigned char grey = (row < 8) == (column < 8) ? 0x33 : 0x11;
            pixels.insert(pixels.end(), {grey, grey, grey, 0xAA});
        }
    }
    return pixels;
}

}  // namespace

TextureStore::TextureStore(RendererBase& renderer, const std::string& packPath) : factory(renderer) {
    try {
        packSource = std::make_unique<TexturePackSource>(this, &renderer, packPath);
        std::unique_ptr<ITexture> unknown(renderer.CreateTexture());
        const auto pixels = UnknownPixels();
        unknown->LoadFromPixels(pixels.data(), 16, 16);
        // Fetched before the move below empties the unique_ptr; the map then owns the texture.
        fallbackTexture = unknown.get();
        textures.emplace(kUnknownName, std::move(unknown));
        std::unique_ptr<ITexture> placeholder(renderer.CreateTexture());
        const auto placeholderPixels = PlaceholderPixels();
        placeholder->LoadFromPixels(placeholderPixels.data(), 16, 16);
        placeholderTexture = placeholder.get();
        textures.emplace(kPlaceholderName, std::move(placeholder));
    } catch (...) {
        // A constructor that throws gets no destructor call, so the textures made so far are
        // released here.
        Release();
        throw;
    }
}

TextureStore::~TextureStore() {
    Release();
}

void TextureStore::Release() {
    std::lock_guard<std::recursive_mutex> hold(lock);
    for (auto& [name, texture] : textures) {
        // Must run while showingUnknown is still filled: deleting through a sharer would delete
        // the image the others show.
        if (showingUnknown.count(texture.get()) != 0) {
            if (auto* gl = dynamic_cast<GLTexture*>(texture.get())) {
                gl->Forget();  // "__unknown__" itself releases the shared image
            }
        } else if (texture->GetWidth() >= 0) {
            // A negative width means that no image was loaded, which leaves nothing to delete.
            texture->Delete();
        }
    }
    for (auto& [atlas, cut] : cuts) {
        for (auto& tile : cut->owned) {
            if (tile->GetWidth() >= 0) {
                tile->Delete();
            }
        }
    }
    cuts.clear();
    textures.clear();
    showingUnknown.clear();
    packSource.reset();
}

ITexture* TextureStore::Loaded(const std::string& name) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    return Find(name);
}

ITexture* TextureStore::Load(const std::string& name) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    // A name that failed to load is found here too, showing the unknown image, so it is not tried
    // again on each request.
    if (ITexture* texture = Find(name)) {
        return texture;
    }
    return Fill(name);
}

ITexture* TextureStore::Fill(const std::string& name) {
    ITexture* texture = packSource->LoadTexture(name);
    if (name == kAtlasName) {
        CutTiles(*texture);
    }
    return texture;
}

void TextureStore::CutTiles(ITexture& atlas) {
    // An atlas showing the unknown image is ruled out first, as its layer would not hold an atlas.
    std::shared_ptr<const RgbaImage> image =
        showingUnknown.count(&atlas) != 0 ? nullptr : TextureArrays::Image(atlas.Layer());
    // A standard atlas: tiles of 16 default-size texels a side at least.
    const int scale = std::max(atlas.GetScale(), 1);
    // At scale 2 each side needs at least 16 * 16 * 2 = 512 texels.
    if (image == nullptr || image->width < kAtlasTiles * 16 * scale ||
        image->height < kAtlasTiles * 16 * scale) {
        // Drawn whole from now on; the declared cubes that name its tiles show the unknown image.
        atlas.SetTiles(nullptr);
        if (const auto found = cuts.find(&atlas); found != cuts.end()) {
            const auto unknown = UnknownPixels();
            for (auto& tile : found->second->owned) {
                tile->LoadFromPixels(unknown.data(), 16, 16);
            }
        }
        return;
    }
    // Cut once per atlas and reused on a refill, so the tile pointers and the address given to
    // SetTiles stay the same.
    std::unique_ptr<Cut>& cut = cuts[&atlas];
    if (cut == nullptr) {
        cut = std::make_unique<Cut>();
        cut->tiles.columns = cut->tiles.rows = kAtlasTiles;
        for (int t = 0; t < kAtlasTiles * kAtlasTiles; ++t) {
            cut->owned.emplace_back(factory.CreateTexture());
            cut->tiles.tiles.push_back(cut->owned.back().get());
        }
    }
    // Whole tiles: an odd size is stretched to the next one.
    const auto whole = [](int side) { return (side + kAtlasTiles - 1) / kAtlasTiles * kAtlasTiles; };
    if (image->width != whole(image->width) || image->height != whole(image->height)) {
        image = std::make_shared<RgbaImage>(ResizeNearest(*image, whole(image->width), whole(image->height)));
    }
    const int w = image->width / kAtlasTiles, h = image->height / kAtlasTiles;
    std::vector<unsigned char> pixels(size_t(w) * size_t(h) * 4);
    for (int t = 0; t < kAtlasTiles * kAtlasTiles; ++t) {
        // Tiles count row by row: with 16-texel tiles, t = 18 is column 2 of row 1, so left is 32
        // and top is 16.
        const int left = (t % kAtlasTiles) * w, top = (t / kAtlasTiles) * h;
        for (int row = 0; row < h; ++row) {
            const unsigned char* from =
                image->pixels.data() + (size_t(top + row) * size_t(image->width) + left) * 4;
            std::copy(from, from + size_t(w) * 4, pixels.data() + size_t(row) * size_t(w) * 4);
        }
        ITexture& tile = *cut->owned[static_cast<size_t>(t)];
        tile.LoadFromPixels(pixels.data(), w, h);  // into the layer it had, when of the same size
        tile.SetScale(atlas.GetScale());
    }
    atlas.SetTiles(&cut->tiles);
}

void TextureStore::SetPack(const std::string& path) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    PackArchive& selected = packSource->SelectedPack();
    selected.Close();
    if (!path.empty() && !selected.Open(path)) {
        WriteDebugLine("Cubiscope: cannot open texture pack " + path);
    }
    // Fill finds each of these names present and adds none, so the map does not change during the
    // loop. Names without a dot are not refilled.
    for (const auto& [name, texture] : textures) {
        if (!name.empty() && name[0] != '_' && name.find('.') != std::string::npos) {
            Fill(name);
        }
    }
}

ITexture* TextureStore::Find(const std::string& name) const {
    const auto found = textures.find(name);
    return found == textures.end() ? nullptr : found->second.get();
}

// Takes ownership. The name must be new, as LoadTexture makes sure with Find: for a name already
// present the passed texture would be destroyed.
void TextureStore::Add(const std::string& name, ITexture* texture) {
    textures.emplace(name, std::unique_ptr<ITexture>(texture));  // never replaces an existing name
}

void TextureStore::ShowUnknown(ITexture& target) {
    // The unknown image must not become a sharer of itself, or Release would skip deleting it.
    if (&target == fallbackTexture) {
        return;
    }
    auto* gl = dynamic_cast<GLTexture*>(&target);
    auto* fallback = dynamic_cast<GLTexture*>(fallbackTexture);
    if (gl != nullptr && fallback != nullptr) {
        gl->ShowImageOf(*fallback);  // one GL texture for all, even when made before GL started
    } else {
        target.TakeFrom(*fallbackTexture);
    }
    showingUnknown.insert(&target);
}

void TextureStore::ForgetSharedImage(ITexture& target) {
    // Called before a refill, so that new pixels do not go into the image the other textures still
    // show. Does nothing for a texture with its own image.
    if (showingUnknown.erase(&target) != 0) {
        if (auto* gl = dynamic_cast<GLTexture*>(&target)) {
            gl->Forget();
        }
    }
}

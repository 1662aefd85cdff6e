#include "resources/TextureStore.h"

#include <vector>

#include "geometry/ITexture.h"
#include "render/GLTexture.h"
#include "render/RendererBase.h"
#include "resources/Placeholder.h"
#include "resources/TexturePackSource.h"
#include "scripting/DebugOutput.h"

namespace {

const char* const kUnknownName = "__unknown__";
const char* const kPlaceholderName = "__placeholder__";

// 16 x 16, a 2 x 2 checkerboard of two dark greys at alpha 170.
std::vector<unsigned char> UnknownPixels() {
    std::vector<unsigned char> pixels;
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
            const unsigned char grey = (row < 8) == (column < 8) ? 0x33 : 0x11;
            pixels.insert(pixels.end(), {grey, grey, grey, 0xAA});
        }
    }
    return pixels;
}

}  // namespace

TextureStore::TextureStore(RendererBase& renderer, const std::string& packPath) {
    try {
        packSource = std::make_unique<TexturePackSource>(this, &renderer, packPath);
        std::unique_ptr<ITexture> unknown(renderer.CreateTexture());
        const auto pixels = UnknownPixels();
        unknown->LoadFromPixels(pixels.data(), 16, 16);
        fallbackTexture = unknown.get();
        textures.emplace(kUnknownName, std::move(unknown));
        std::unique_ptr<ITexture> placeholder(renderer.CreateTexture());
        const auto placeholderPixels = PlaceholderPixels();
        placeholder->LoadFromPixels(placeholderPixels.data(), 16, 16);
        placeholderTexture = placeholder.get();
        textures.emplace(kPlaceholderName, std::move(placeholder));
    } catch (...) {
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
        if (showingUnknown.count(texture.get()) != 0) {
            if (auto* gl = dynamic_cast<GLTexture*>(texture.get())) {
                gl->Forget();  // "__unknown__" itself releases the shared image
            }
        } else if (texture->GetWidth() >= 0) {
            texture->Delete();
        }
    }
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
    if (ITexture* texture = Find(name)) {
        return texture;
    }
    return packSource->LoadTexture(name);
}

void TextureStore::SetPack(const std::string& path) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    PackArchive& selected = packSource->SelectedPack();
    selected.Close();
    if (!path.empty() && !selected.Open(path)) {
        WriteDebugLine("Cubiscope: cannot open texture pack " + path);
    }
    for (const auto& [name, texture] : textures) {
        if (!name.empty() && name[0] != '_' && name.find('.') != std::string::npos) {
            packSource->LoadTexture(name);
        }
    }
}

ITexture* TextureStore::Find(const std::string& name) const {
    const auto found = textures.find(name);
    return found == textures.end() ? nullptr : found->second.get();
}

void TextureStore::Add(const std::string& name, ITexture* texture) {
    textures.emplace(name, std::unique_ptr<ITexture>(texture));  // never replaces an existing name
}

void TextureStore::ShowUnknown(ITexture& target) {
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
    if (showingUnknown.erase(&target) != 0) {
        if (auto* gl = dynamic_cast<GLTexture*>(&target)) {
            gl->Forget();
        }
    }
}

#include "resources/TexturePackSource.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <wx/log.h>
#include <wx/wfstream.h>

#include "geometry/ITexture.h"
#include "render/PngImage.h"
#include "render/RendererBase.h"
#include "resources/TextureStore.h"
#include "scripting/DebugOutput.h"
#include "world/Printable.h"

std::string GameFolder() {
    const char* appdata = std::getenv("appdata");
    if (appdata != nullptr && *appdata != '\0') {
        return std::string(appdata) + "/.minecraft";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.minecraft";
}

namespace {

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

const std::string& GetDefaultPackPath() {
    static const std::string path = GameFolder() + "/bin/minecraft.jar";
    return path;
}

std::string GetTexturePackFolder() {
    return GameFolder() + "/texturepacks";
}

TexturePackSource::TexturePackSource(TextureStore* owner, RendererBase* factory, const std::string& selected)
    : store(owner), renderer(factory) {
    // Most users have no game files: the bundled images in the runtime folder stand in, so there
    // is nothing to say here (the viewer says it once at start).
    defaultPack.Open(GetDefaultPackPath());
    if (!selected.empty() && !selectedPack.Open(selected)) {
        WriteDebugLine("Cubiscope: cannot open texture pack " + selected);
    }
}

ITexture* TexturePackSource::LoadTexture(const std::string& name) {
    ITexture* existing = store->Find(name);
    ITexture* target = existing != nullptr ? existing : renderer->CreateTexture();
    FillTexture(name, *target);
    if (existing == nullptr) {
        store->Add(name, target);
    }
    return target;
}

bool TexturePackSource::LoadEntry(PackArchive& pack, const std::string& name, ITexture& target) {
    wxInputStream* stream = pack.OpenEntry(name);
    return stream != nullptr && target.LoadFromStream(*stream);
}

bool TexturePackSource::LoadPackImage(const std::string& name, int defaultWidth, ITexture& target,
                                      std::string& error) {
    wxInputStream* stream = selectedPack.OpenEntry(name);
    RgbaImage image;
    if (stream == nullptr || !DecodePngStream(*stream, image, error) || image.width <= 0 ||
        image.height <= 0) {
        error = "does not decode as PNG" + (error.empty() ? std::string() : " (" + error + ")");
        return false;
    }
    // A default image that did not decode has no width to divide by: scale 1.
    int scale = 1;
    if (defaultWidth > 0) {
        // Scripts address default-size texels times the scale. An image that is not a whole
        // multiple of the default's width (a smaller pack, or an odd size) is resized to the next
        // multiple, so that texels still land where the scripts expect them.
        scale = std::max(1, (image.width + defaultWidth - 1) / defaultWidth);
        const int width = scale * defaultWidth;
        if (width != image.width) {
            const int height =
                static_cast<int>(std::max<int64_t>(1, int64_t(image.height) * width / image.width));
            if (int64_t(width) * height > kMaxPngPixels) {
                error = "is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                        ", which scaled to " + std::to_string(width) + " x " + std::to_string(height) +
                        " is more than the " + std::to_string(kMaxPngPixels) + " pixels a texture may have";
                return false;
            }
            image = ResizeNearest(image, width, height);
        }
    }
    target.LoadFromPixels(image.pixels.data(), image.width, image.height);
    target.SetScale(scale);
    return true;
}

void TexturePackSource::FillTexture(const std::string& name, ITexture& target) {
    wxLogNull quiet;  // damaged archives and images are reported below, not in dialogs
    store->ForgetSharedImage(target);
    if (!defaultPack.Contains(name)) {
        if (IsRegularFile(name)) {
            wxFileInputStream file(wxString::FromUTF8(name));
            if (file.IsOk() && target.LoadFromStream(file)) {
                return;
            }
            WriteDebugLine("Cubiscope: texture " + name + " does not decode as PNG");
        }
        store->ShowUnknown(target);
        return;
    }
    std::unique_ptr<ITexture> fromDefault(renderer->CreateTexture());
    if (!LoadEntry(defaultPack, name, *fromDefault)) {
        WriteDebugLine("Cubiscope: texture " + name + " of the default pack does not decode as PNG");
    }
    if (selectedPack.Contains(name)) {
        std::unique_ptr<ITexture> fromPack(renderer->CreateTexture());
        std::string error;
        if (LoadPackImage(name, fromDefault->GetWidth(), *fromPack, error)) {
            target.TakeFrom(*fromPack);
            if (fromDefault->GetWidth() >= 0) {
                fromDefault->Delete();
            }
            return;
        }
        WriteDebugLine("Cubiscope: texture " + Printable(name, 4096) + " of the selected pack " + error +
                       "; the default's is drawn");
    }
    if (fromDefault->GetWidth() < 0) {
        store->ShowUnknown(target);
        return;
    }
    target.TakeFrom(*fromDefault);
}

#include "TexturePackSource.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include <wx/log.h>
#include <wx/wfstream.h>

#include "DebugOutput.h"
#include "ITexture.h"
#include "RendererBase.h"
#include "ResourceHub.h"

namespace {

std::string GameFolder() {
    const char* appdata = std::getenv("appdata");
    if (appdata != nullptr && *appdata != '\0') {
        return std::string(appdata) + "/.minecraft";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.minecraft";
}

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

TexturePackSource::TexturePackSource(ResourceHub* owner, RendererBase* factory, const std::string& selected)
    : hub(owner), renderer(factory) {
    if (!defaultPack.Open(GetDefaultPackPath())) {
        // Most users have no game files; say so once, quietly.
        WriteDebugLine("Cubiscope: no default texture pack at " + GetDefaultPackPath());
    }
    if (!selected.empty() && !selectedPack.Open(selected)) {
        WriteDebugLine("Cubiscope: cannot open texture pack " + selected);
    }
}

ITexture* TexturePackSource::LoadTexture(const std::string& name) {
    ITexture* existing = hub->FindTexture(name);
    ITexture* target = existing != nullptr ? existing : renderer->CreateTexture();
    FillTexture(name, *target);
    if (existing == nullptr) {
        hub->AddTexture(name, target);
    }
    return target;
}

bool TexturePackSource::LoadEntry(PackArchive& pack, const std::string& name, ITexture& target) {
    wxInputStream* stream = pack.OpenEntry(name);
    return stream != nullptr && target.LoadFromStream(*stream);
}

void TexturePackSource::FillTexture(const std::string& name, ITexture& target) {
    wxLogNull quiet;  // damaged archives and images are reported below, not in dialogs
    hub->ForgetSharedImage(target);
    if (!defaultPack.Contains(name)) {
        if (IsRegularFile(name)) {
            wxFileInputStream file(wxString::FromUTF8(name));
            if (file.IsOk() && target.LoadFromStream(file)) {
                return;
            }
            WriteDebugLine("Cubiscope: texture " + name + " does not decode as PNG");
        }
        hub->ShowUnknown(target);
        return;
    }
    std::unique_ptr<ITexture> fromDefault(renderer->CreateTexture());
    if (!LoadEntry(defaultPack, name, *fromDefault)) {
        WriteDebugLine("Cubiscope: texture " + name + " of the default pack does not decode as PNG");
    }
    if (selectedPack.Contains(name)) {
        std::unique_ptr<ITexture> fromPack(renderer->CreateTexture());
        if (LoadEntry(selectedPack, name, *fromPack)) {
            const int defaultWidth = fromDefault->GetWidth();
            // A default image that did not decode has no width to divide by: scale 1.
            fromPack->SetScale(defaultWidth > 0 ? fromPack->GetWidth() / defaultWidth : 1);
            target.TakeFrom(*fromPack);
            if (fromDefault->GetWidth() >= 0) {
                fromDefault->Delete();
            }
            return;
        }
        WriteDebugLine("Cubiscope: texture " + name + " of the selected pack does not decode as PNG");
    }
    if (fromDefault->GetWidth() < 0) {
        hub->ShowUnknown(target);
        return;
    }
    target.TakeFrom(*fromDefault);
}

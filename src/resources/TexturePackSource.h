#pragma once

#include <string>

#include "resources/PackArchive.h"

class ITexture;
class RendererBase;
class TextureStore;

// "$appdata/.minecraft/bin/minecraft.jar", or under $HOME when "appdata" is not set. Built on first
// use and kept for the process.
const std::string& GetDefaultPackPath();
// The game's folder: "$appdata/.minecraft", or "~/.minecraft" when "appdata" is not set.
std::string GameFolder();
// The folder of the game's texture packs, on the same rule: ".minecraft/texturepacks".
std::string GetTexturePackFolder();

// Fills textures by name from the default pack (minecraft.jar), the selected pack, a file on disk
// or the store's "__unknown__" image, in that order of precedence (a selected pack only replaces
// images the default pack has, possibly at a higher resolution, which becomes the scale).
// Used only by its store, with the store's lock held.
class TexturePackSource {
public:
    TexturePackSource(TextureStore* store, RendererBase* renderer, const std::string& selectedPack);

    // The store's texture of that name, refilled, or a new one filled and entered into the store.
    ITexture* LoadTexture(const std::string& name);
    void FillTexture(const std::string& name, ITexture& target);

    PackArchive& SelectedPack() { return selectedPack; }
    PackArchive& DefaultPack() { return defaultPack; }

private:
    TextureStore* store;
    RendererBase* renderer;
    PackArchive selectedPack;
    PackArchive defaultPack;

    // Loads `target` from the entry `name` of `pack`; false when the entry does not decode.
    bool LoadEntry(PackArchive& pack, const std::string& name, ITexture& target);
    // Loads `target` from the selected pack's image `name` with its scale against the default
    // image's width; false, with what is wrong with it in `error`, when it cannot be used.
    bool LoadPackImage(const std::string& name, int defaultWidth, ITexture& target, std::string& error);
};

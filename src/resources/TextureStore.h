#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "geometry/ITexture.h"

class RendererBase;
class TexturePackSource;

// The textures block renderer scripts ask for by name, and their owner: each filled by the pack
// source (the default pack, the selected pack, a file on disk) or showing the "__unknown__" image,
// and the "__placeholder__" image of blocks nothing draws. A texture stays for the store's life
// once made; a pack switch loads the images again into the same textures. The classic atlas
// ("terrain.png") is also cut into its 16 x 16 tiles (ITexture::Tiles), cut again at every load.
//
// Threads: any; its lock guards the textures, the pack archives and the image decoding. The pack
// source calls Find, Add, ShowUnknown and ForgetSharedImage with that lock held.
class TextureStore {
public:
    // Makes "__unknown__" and "__placeholder__" and opens the packs (`packPath` selected).
    TextureStore(RendererBase& renderer, const std::string& packPath);
    ~TextureStore();
    TextureStore(const TextureStore&) = delete;
    TextureStore& operator=(const TextureStore&) = delete;

    // The texture of that name if it is made already, else null.
    ITexture* Loaded(const std::string& name);
    // The texture of that name, made and filled the first time; never null.
    ITexture* Load(const std::string& name);
    // Closes the selected pack, opens `path` (empty: the default pack alone) and reloads in place
    // every texture whose name contains "." and does not begin with "_".
    void SetPack(const std::string& path);
    ITexture* Unknown() const { return fallbackTexture; }
    ITexture* Placeholder() const { return placeholderTexture; }

    // For the pack source, with the lock held.
    ITexture* Find(const std::string& name) const;
    void Add(const std::string& name, ITexture* texture);
    void ShowUnknown(ITexture& target);
    void ForgetSharedImage(ITexture& target);

private:
    std::recursive_mutex lock;
    RendererBase& factory;
    std::map<std::string, std::unique_ptr<ITexture>> textures;
    std::unique_ptr<TexturePackSource> packSource;
    ITexture* fallbackTexture = nullptr;
    ITexture* placeholderTexture = nullptr;
    // Textures that show the "__unknown__" GL texture without owning it; it is released once,
    // with "__unknown__" itself.
    std::set<ITexture*> showingUnknown;
    // The atlases' tiles, by atlas: made at the first cut, loaded again in place at every other.
    struct Cut {
        TextureTiles tiles;
        std::vector<std::unique_ptr<ITexture>> owned;
    };
    std::map<const ITexture*, std::unique_ptr<Cut>> cuts;

    // Loads `name` into its texture (made if new), and cuts it if it is an atlas.
    ITexture* Fill(const std::string& name);
    void CutTiles(ITexture& atlas);

    // Lets go of every texture (the shared image once) and the packs.
    void Release();
};

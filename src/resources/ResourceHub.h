#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "geometry/Geometry.h"
#include "mesh/CubeTable.h"
#include "render/IRenderResources.h"
#include "scripting/IRendererRegistry.h"

struct Block;
class ITexture;
class RendererBase;
class Schematic;
class ScriptHost;
class TexturePackSource;
namespace AngelScript {
class asIScriptObject;
}

// Everything block renderer scripts need besides the schematic: textures by name (with the
// "__unknown__" fallback), the texture pack source, the script host and the registry of block
// renderers. One per process, owned by the shared renderer.
//
// Threads: built, switched (SetTexturePack) and destroyed on the GL thread. GetTexture and
// ExecuteRenderer also run on the chunk build worker; the hub's lock guards the maps, the pack
// archives and the image decoding. A pack switch must not run while a chunk build uses the
// textures: the builder holds HoldBuilds() around each chunk, and SetTexturePack takes it too.
class ResourceHub : public IRenderResources, public IRendererRegistry {
public:
    static constexpr int kMaxRendererDepth = 32;

    // Creates the hub for `renderer` (which then owns it), the "__unknown__" texture, the script
    // host, and loads the renderer modules of the working directory's "renderers" folder.
    ResourceHub(const std::string& packPath, RendererBase* renderer);
    ~ResourceHub() override;
    ResourceHub(const ResourceHub&) = delete;
    ResourceHub& operator=(const ResourceHub&) = delete;

    // Never null: a name no source has shows the "__unknown__" image.
    ITexture* GetTexture(const std::string& name) override;
    // Closes the selected pack, opens `path` (empty: the default pack alone) and reloads in place
    // every texture whose name contains "." and does not begin with "_".
    void SetTexturePack(const std::string& path);
    // Draws one block through `target`: its registered renderer, or the fallback cube.
    void ExecuteRenderer(Schematic& schematic, RendererBase& target, const Block& block,
                         const Point3i& position) override;
    // Takes over the handle's reference; the first registration of an id stays.
    void AddRenderer(int id, AngelScript::asIScriptObject* renderer) override;
    void AddCube(int id, int data, int mask, const CubeShape& shape) override;
    const CubeTable* Cubes() const override { return publishedCubes.load(std::memory_order_acquire); }

    void ChunkBuilt() override;
    std::unique_lock<std::mutex> HoldBuilds() override { return std::unique_lock<std::mutex>(buildLock); }
    ScriptHost& Host() { return *scriptHost; }
    ITexture* UnknownTexture() const { return fallbackTexture; }
    bool HasRenderer(int id);

    // For the pack source, with the hub's lock held.
    ITexture* FindTexture(const std::string& name) const;
    void AddTexture(const std::string& name, ITexture* texture);
    void ShowUnknown(ITexture& target);
    void ForgetSharedImage(ITexture& target);

private:
    std::map<std::string, std::unique_ptr<ITexture>> textures;
    std::unique_ptr<TexturePackSource> packSource;
    std::unique_ptr<ScriptHost> scriptHost;
    ITexture* fallbackTexture = nullptr;
    std::map<int, AngelScript::asIScriptObject*> renderers;
    CubeTable cubes;  // filled while the modules load (lock), then published and never changed
    std::atomic<const CubeTable*> publishedCubes{nullptr};

    RendererBase* renderer;
    std::recursive_mutex lock;  // textures, pack archives, renderers, showingUnknown
    std::mutex buildLock;
    // Textures that show the "__unknown__" GL texture without owning it; it is released once,
    // with "__unknown__" itself.
    std::set<ITexture*> showingUnknown;

    // A declared cube: each present face whose neighbour does not hide it.
    void DrawCube(Schematic& schematic, RendererBase& target, const Block& block, const Point3i& position,
                  const CubeTable& table, const CubeShape& shape);
};

// Creates the renderer's hub for `path` the first time, later switches its pack.
void LoadTexturePack(const std::string& path, RendererBase& renderer);
// The renderer's hub, or null.
ResourceHub* HubOf(const RendererBase& renderer);

#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "geometry/Geometry.h"
#include "mesh/CubeTable.h"
#include "render/IRenderResources.h"
#include "resources/LookTable.h"
#include "resources/ScriptPool.h"
#include "resources/TextureStore.h"
#include "scripting/IRendererRegistry.h"

struct Block;
class ITexture;
class RendererBase;
class Schematic;
class Face;
class ScriptHost;
struct QuadLook;
namespace AngelScript {
class asIScriptObject;
}

// Everything block renderer scripts need besides the schematic: textures by name (a TextureStore,
// with the "__unknown__" fallback), the script sets (a ScriptPool), the table of declared cubes and
// the packs' looks (a LookTable). One per process, owned by the shared renderer.
//
// Threads: built, switched (SetTexturePack, SetLooks) and destroyed on the GL thread. GetTexture
// and ExecuteRenderer also run on the chunk build workers; the store's lock guards the textures,
// the pack archives and the image decoding, the look table's the looks' textures. Each build holds
// HoldBuilds(): a shared pass through the build gate, which a pack switch takes alone, and a script set of
// the thread's own for the build (made and loaded, quietly, the first time more threads build at once than
// there are sets). Without a hold, a thread draws with the first set, the one loaded by the constructor.
class ResourceHub : public IRenderResources, public IRendererRegistry {
public:
    static constexpr int kMaxRendererDepth = 32;
    // Creates the hub for `renderer` (which draws with it while it is made; LoadTexturePack then
    // gives it to the renderer), the "__unknown__" texture, the first script set, and loads the
    // renderer modules of the working directory's "renderers" folder.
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
    // Takes over the handle's reference; the first registration of an id stays, but a user
    // module's registration takes the id from a bundled one.
    void AddRenderer(int id, AngelScript::asIScriptObject* renderer, bool user) override;
    void AddLiquid(int id, int group, AngelScript::asIScriptObject* renderer) override;
    void AddLiquidLook(int id, int data, int mask, const CubeShape& look) override;
    void AddCube(int id, int data, int mask, const CubeShape& shape) override;
    void AddSnowyCube(int id, int data, int mask, const CubeShape& shape) override;
    const CubeTable* Cubes() const override { return publishedCubes.load(std::memory_order_acquire); }

    void ChunkBuilt() override;
    BuildHold HoldBuilds() override;
    // The first set's host.
    ScriptHost& Host();
    // Script sets made so far (one per thread that built at the same time as others).
    size_t ScriptSetCount();
    // For tests: called before each script set after the first is made, as making one can fail
    // (memory); and whether any build or pack switch holds the build gate.
    void SetScriptSetHook(std::function<void()> hook);
    bool BuildsHeld() { return gate.Held(); }
    ITexture* UnknownTexture() const { return textures->Unknown(); }
    // What blocks that nothing draws show (in their name's colour; see Placeholder.h).
    ITexture* PlaceholderTexture() const { return textures->Placeholder(); }
    bool HasRenderer(int id);
    const CubeShape* NativeCube(const Block& block) override;
    NativeLook LookOf(Schematic& schematic, const Block& block, const Point3i& position,
                      bool ownState = false) override;
    const QuadLook* ShapedQuadsAt(Schematic& schematic, const Block& block, const Point3i& position,
                                  bool ownState) override;
    uint64_t LooksEpoch() const override { return looksEpoch.load(std::memory_order_acquire); }

    // Block states the packs cover are drawn from their baked models, natively, before any
    // script; null or empty: none (the bundled looks alone). GL thread; waits for the builds
    // under way.
    void SetLooks(std::unique_ptr<PackStack> packs);
    // The names of the blocks nothing draws, drawn as a cube in their name's colour since the hub
    // was made ("minecraft:oak_fence", "mymod:thing"). Any thread.
    std::set<std::string> PlaceholderNames() const {
        std::lock_guard<std::mutex> hold(placeholderLock);
        return placeholderNames;
    }
    // The pack files found broken since the looks were set (each said once on standard error):
    // how many, and what the first said. Any thread.
    struct LooksTrouble {
        size_t count = 0;
        std::string first;
    };
    LooksTrouble Trouble();
    // Says a problem of the looks on standard error and counts it.
    void SayLooksTrouble(const std::string& message);

private:
    std::unique_ptr<TextureStore> textures;  // made first, released first
    std::unique_ptr<ScriptPool> scripts;     // made and loaded by the constructor
    CubeTable cubes;  // filled while the modules load (lock), then published and never changed
    std::atomic<const CubeTable*> publishedCubes{nullptr};

    RendererBase* renderer;
    std::recursive_mutex lock;  // the cubes while the modules load
    BuildGate gate;

    std::unique_ptr<LookTable> lookTable;  // changed only with the build gate held alone
    std::mutex troubleLock;
    LooksTrouble trouble;              // troubleLock
    std::atomic<uint64_t> looksEpoch;  // changed with the build gate held alone
    mutable std::mutex placeholderLock;
    std::set<std::string> placeholderNames;  // placeholderLock
    std::set<int32_t> placeholderIds;        // placeholderLock: the ids whose names are kept

    // A new value for looksEpoch, never given before in this process.
    static uint64_t NextLooksEpoch();
    // The set this thread draws with.
    ScriptSet& ActiveSet();
    // Lets go of the textures (the shared image once), the packs and the script sets.
    void Clear();
    // A declared cube: each present face whose neighbour does not hide it, its corners darkened
    // by the opaque cubes around them.
    void DrawCube(Schematic& schematic, RendererBase& target, const Block& block, const Point3i& position,
                  const CubeTable& table, const CubeShape& shape);
};

// Creates the renderer's hub for `path` the first time, later switches its pack.
void LoadTexturePack(const std::string& path, RendererBase& renderer);
// The renderer's hub, or null.
ResourceHub* HubOf(const RendererBase& renderer);

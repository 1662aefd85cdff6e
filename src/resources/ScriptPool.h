#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "mesh/CubeTable.h"
#include "scripting/IRendererRegistry.h"
#include "scripting/ModuleLoader.h"

struct Block;
class RendererBase;
class ScriptHost;
struct ScriptReports;
namespace AngelScript {
class asIScriptObject;
}

// The script objects one thread draws with: a script host with every module loaded into it, and the
// block renderers those modules registered. A pool (ScriptPool) has one per thread that builds at the same
// time, so the objects of a module are never run by two threads at once.
class ScriptSet : public IRendererRegistry {
public:
    ScriptSet(IRendererRegistry& cubes, std::shared_ptr<ScriptReports> reports, bool quiet);
    ~ScriptSet() override;
    ScriptSet(const ScriptSet&) = delete;
    ScriptSet& operator=(const ScriptSet&) = delete;

    // Into the first script set (the one the constructor loads).
    void AddRenderer(int id, AngelScript::asIScriptObject* renderer, bool user) override;
    void AddCube(int id, int data, int mask, const CubeShape& shape) override;
    void AddSnowyCube(int id, int data, int mask, const CubeShape& shape) override;
    void AddLiquid(int id, int group, AngelScript::asIScriptObject* renderer) override;
    void AddLiquidLook(int id, int data, int mask, const CubeShape& look) override;
    const CubeTable* Cubes() const override { return cubes.Cubes(); }
    // The liquid group of `id` (AddLiquid) while its declaring renderer draws it, else 0.
    int LiquidGroup(int id) const;
    // The group `id` is declared a liquid of (AddLiquid), whichever renderer draws it; 0 for none.
    int DeclaredLiquidGroup(int id) const {
        const auto found = liquids.find(id);
        return found != liquids.end() ? found->second.first : 0;
    }
    // The look declared for a liquid's value (AddLiquidLook), or null.
    const CubeShape* LiquidLook(const Block& block) const { return liquidLooks.Find(block); }
    // The renderer registered for `id`, or null. Read-only once the modules have loaded.
    AngelScript::asIScriptObject* Find(int id) const;
    // The renderer a module of the user's own folder registered for `id`, or null.
    AngelScript::asIScriptObject* FindUser(int id) const {
        return userRenderers.empty() ? nullptr : FindUserRenderer(id);
    }
    ScriptHost& Host() { return *host; }

private:
    IRendererRegistry& cubes;  // where cubes are declared: the hub
    std::map<int, AngelScript::asIScriptObject*> renderers;
    std::map<int, AngelScript::asIScriptObject*> userRenderers;            // also in renderers
    std::map<int, std::pair<int, AngelScript::asIScriptObject*>> liquids;  // group, declaring renderer
    CubeTable liquidLooks;
    std::unique_ptr<ScriptHost> host;

    AngelScript::asIScriptObject* FindUserRenderer(int id) const;
};

// The script sets of the block renderer modules: the first, which LoadFirst loads (saying what
// loading says), and one more for each thread that builds while every set is leased, loaded
// quietly from the bytecode the first compiled. A thread draws with the set it leased, any other
// thread with the first.
//
// Threads: Lease, Active and the counts from any thread. A set is made and loaded on the thread
// that leases it; it is the thread's active set meanwhile, so that its modules' Init calls are
// watched by its own host.
class ScriptPool {
public:
    // The first set, not loaded yet; `cubes` is where every set's modules declare cubes.
    ScriptPool(IRendererRegistry& cubes, RendererBase& renderer);
    ~ScriptPool();
    ScriptPool(const ScriptPool&) = delete;
    ScriptPool& operator=(const ScriptPool&) = delete;

    // Loads the modules of the renderer's folders into the first set. Throws what loading throws.
    void LoadFirst();
    // Leases a set to this thread until the returned call, which gives it back and makes the
    // thread's earlier set active again. The set is taken (an idle one, or a new one loaded) when
    // the thread first asks for it (Active): most chunks are drawn without a script, and loading
    // the modules once a thread is most of a short build's work.
    std::function<void()> Lease();
    // The set this thread leased, taken now if it is not yet, else the first. Throws when a new
    // set cannot be made; nothing is taken then.
    ScriptSet& Active();
    // The set this thread has taken under its lease, or null.
    ScriptSet* Taken() const;
    // The first set. What the sets' modules registered (the renderers' ids, liquids and looks) is
    // alike in every set, and read from this one.
    ScriptSet& First() { return *firstSet; }
    // Sets made so far.
    size_t Count();
    // For tests: called before each set after the first is made, as making one can fail (memory).
    void SetHook(std::function<void()> hook) { setHook = std::move(hook); }

private:
    IRendererRegistry& cubes;
    RendererBase& renderer;
    std::shared_ptr<ScriptReports> reports;
    std::mutex lock;
    std::vector<std::unique_ptr<ScriptSet>> sets;  // lock; the first made with the pool
    ScriptSet* firstSet = nullptr;                 // sets.front(), for the pool's life
    std::vector<ScriptSet*> idle;                  // lock
    ModuleBytecode compiledModules;                // written by the first set's load, read-only afterwards
    std::function<void()> setHook;

    ScriptSet* Take();
    void GiveBack(ScriptSet* set);
};

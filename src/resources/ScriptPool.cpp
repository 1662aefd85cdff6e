#include "resources/ScriptPool.h"

#include <angelscript.h>

#include "scripting/ScriptHost.h"

using namespace AngelScript;

namespace {

// The set a thread draws with while it holds a lease of a pool.
struct ActiveScripts {
    const ScriptPool* pool = nullptr;
    ScriptSet* set = nullptr;
};
thread_local ActiveScripts activeScripts;

}  // namespace

ScriptSet::ScriptSet(IRendererRegistry& cubeRegistry, std::shared_ptr<ScriptReports> reports, bool quiet)
    : cubes(cubeRegistry), host(std::make_unique<ScriptHost>(this, std::move(reports))) {
    host->SetQuiet(quiet);
}

ScriptSet::~ScriptSet() {
    for (auto& [id, object] : renderers) {
        object->Release();
    }
    renderers.clear();
    for (auto& [id, object] : userRenderers) {
        object->Release();
    }
    userRenderers.clear();
    for (auto& [id, liquid] : liquids) {
        liquid.second->Release();
    }
    liquids.clear();
    host.reset();
}

void ScriptSet::AddRenderer(int id, asIScriptObject* object, bool user) {
    if (object == nullptr) {
        return;
    }
    if (user) {
        if (!userRenderers.emplace(id, object).second) {
            object->Release();  // the first registration of an id stays
            return;
        }
        object->AddRef();
        if (const auto bundled = renderers.find(id); bundled != renderers.end()) {
            bundled->second->Release();
            renderers.erase(bundled);
        }
        renderers.emplace(id, object);
        return;
    }
    if (!renderers.emplace(id, object).second) {
        object->Release();  // the first registration of an id stays
    }
}

asIScriptObject* ScriptSet::FindUserRenderer(int id) const {
    const auto found = userRenderers.find(id);
    return found == userRenderers.end() ? nullptr : found->second;
}

void ScriptSet::AddCube(int id, int data, int mask, const CubeShape& shape) {
    cubes.AddCube(id, data, mask, shape);
}

void ScriptSet::AddSnowyCube(int id, int data, int mask, const CubeShape& shape) {
    cubes.AddSnowyCube(id, data, mask, shape);
}

void ScriptSet::AddLiquid(int id, int group, asIScriptObject* renderer) {
    // The declaration keeps its renderer alive, so that the comparison in LiquidGroup can never
    // meet another object at a reused address.
    if (group > 0 && renderer != nullptr && liquids.emplace(id, std::make_pair(group, renderer)).second) {
        renderer->AddRef();
    }
}

void ScriptSet::AddLiquidLook(int id, int data, int mask, const CubeShape& look) {
    liquidLooks.Declare(id, data, mask, look);
}

int ScriptSet::LiquidGroup(int id) const {
    const auto found = liquids.find(id);
    return found != liquids.end() && Find(id) == found->second.second ? found->second.first : 0;
}

asIScriptObject* ScriptSet::Find(int id) const {
    const auto found = renderers.find(id);
    return found == renderers.end() ? nullptr : found->second;
}

ScriptPool::ScriptPool(IRendererRegistry& cubeRegistry, RendererBase& owner)
    : cubes(cubeRegistry), renderer(owner), reports(std::make_shared<ScriptReports>()) {
    sets.push_back(std::make_unique<ScriptSet>(cubes, reports, false));
    firstSet = sets.front().get();
    idle.push_back(firstSet);
}

ScriptPool::~ScriptPool() {
    idle.clear();
    sets.clear();
}

void ScriptPool::LoadFirst() {
    LoadRendererModules(renderer, First().Host(), &compiledModules);
}

ScriptSet& ScriptPool::Active() {
    if (activeScripts.pool != this) {
        return First();
    }
    if (activeScripts.set == nullptr) {
        ScriptSet* set = Take();
        activeScripts.set = set;
    }
    return *activeScripts.set;
}

ScriptSet* ScriptPool::Taken() const {
    return activeScripts.pool == this ? activeScripts.set : nullptr;
}

size_t ScriptPool::Count() {
    std::lock_guard<std::mutex> hold(lock);
    return sets.size();
}

ScriptSet* ScriptPool::Take() {
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!idle.empty()) {
            ScriptSet* set = idle.back();
            idle.pop_back();
            return set;
        }
    }
    // More threads build at once than there are sets: one more, loaded on this thread. The first
    // set said whatever loading the modules had to say.
    if (setHook) {
        setHook();
    }
    auto set = std::make_unique<ScriptSet>(cubes, reports, true);
    const ActiveScripts previous = activeScripts;
    activeScripts = {this, set.get()};  // its Init calls are watched by its own host
    try {
        LoadRendererModules(renderer, set->Host(), &compiledModules);
    } catch (...) {
        activeScripts = previous;
        throw;
    }
    activeScripts = previous;
    std::lock_guard<std::mutex> hold(lock);
    sets.push_back(std::move(set));
    return sets.back().get();
}

void ScriptPool::GiveBack(ScriptSet* set) {
    std::lock_guard<std::mutex> hold(lock);
    idle.push_back(set);
}

std::function<void()> ScriptPool::Lease() {
    const ActiveScripts previous = activeScripts;
    std::function<void()> giveBack = [this, previous] {
        if (activeScripts.pool == this && activeScripts.set != nullptr) {
            GiveBack(activeScripts.set);
        }
        activeScripts = previous;
    };
    activeScripts = {this, nullptr};  // a set is taken when a script first runs
    return giveBack;
}

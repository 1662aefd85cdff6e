#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "geometry/Geometry.h"

namespace AngelScript {
class asIScriptContext;
class asIScriptEngine;
class asIScriptModule;
class asIScriptObject;
struct asSMessageInfo;
}  // namespace AngelScript
class EngineStrings;

struct Block;
class RendererBase;
class IRendererRegistry;
class Schematic;
class ScriptWatchdog;

// A renderer module's description, as its "ModuleInfo.as" returns it. The first, third and fourth
// strings are free text the viewer carries; Name is what other modules require; Dependencies
// lists required names separated by ";". Folder and Module are filled in by the loader.
struct ModuleInfo {
    std::string Title;
    std::string Name;
    std::string Author;
    std::string Version;
    std::string Dependencies;
    std::string Folder;
    AngelScript::asIScriptModule* Module = nullptr;
};

// What the hosts of one hub have reported, so that a renderer that fails on every worker's host is
// reported once, and one that timed out on one host is never run on another. Renderers are known
// by module and class name. Any thread.
struct ScriptReports {
    std::mutex lock;
    std::set<std::string> failed;
    std::set<std::string> timedOut;
    std::atomic<bool> anyTimedOut{false};  // spares the lock while nothing timed out
};

// The AngelScript engine with the whole block renderer API registered, and the modules loaded into
// it. A hub has one per chunk build worker: each runs on one thread at a time (RunRenderer nests
// when renderers draw other blocks), each call with an execution context of its own.
class ScriptHost {
public:
    // `reports` may be shared with other hosts; null: a book of its own.
    explicit ScriptHost(IRendererRegistry* registry, std::shared_ptr<ScriptReports> reports = nullptr);
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // Runs the object's Render(schematic, target, block, position). A script exception ends that
    // block's drawing; it is written to the debug output once per renderer object. A call that runs
    // past RenderBudget is aborted and reported once; the object is then never run again. Returns
    // false when the object did not draw the block for that reason (the caller draws a stand-in).
    bool RunRenderer(AngelScript::asIScriptObject* object, Schematic& schematic, RendererBase& target,
                     const Block& block, const Point3i& position);

    // Between two chunks: a full collection once the objects the collector tracks have doubled
    // since the last one (the engine does no step of its own after each call). Any thread.
    void CollectGarbage();

    // Executes a prepared context of a loading step (a module's description or Init) within
    // LoadBudget. Returns what Execute returned; asEXECUTION_ABORTED when it ran too long.
    int ExecuteLoadStep(AngelScript::asIScriptContext* context);

    // How long one Render call, and one loading step, may run. Process-wide; tests shorten them.
    static std::chrono::milliseconds RenderBudget();
    static std::chrono::milliseconds LoadBudget();
    static void SetBudgets(std::chrono::milliseconds render, std::chrono::milliseconds load);

    AngelScript::asIScriptEngine* Engine() const { return engine; }
    ScriptWatchdog& Watchdog() { return *watchdog; }
    IRendererRegistry* Registry() const { return registry; }
    // A quiet host says nothing while its modules compile and load (another host of the hub
    // already said it) and writes no code cache.
    void SetQuiet(bool value) { quiet = value; }
    bool Quiet() const { return quiet; }
    // Registration calls the engine refused (empty when the API is whole).
    const std::vector<std::string>& RegistrationErrors() const { return registrationErrors; }

    // Execution contexts: reused from a pool (the default) or made for every call.
    AngelScript::asIScriptContext* AcquireContext();
    void ReleaseContext(AngelScript::asIScriptContext* context);
    void SetReuseContexts(bool reuse) { reuseContexts = reuse; }

    // "section (row, column) : TYPE : text", TYPE being "ERR ", "WARN" or "INFO".
    static std::string FormatMessage(const AngelScript::asSMessageInfo& message);

private:
    // The engine's string constants, its own: the add-on's factory is one for every engine,
    // behind a lock that threads loading their modules at once queue on.
    std::unique_ptr<EngineStrings> strings;
    AngelScript::asIScriptEngine* engine = nullptr;
    IRendererRegistry* registry;  // not owned; may be null
    std::vector<std::string> registrationErrors;

    std::mutex poolLock;
    std::vector<AngelScript::asIScriptContext*> idleContexts;
    bool reuseContexts = true;
    std::shared_ptr<ScriptReports> reports;
    bool quiet = false;
    std::unique_ptr<ScriptWatchdog> watchdog;
    static constexpr unsigned kMinGCThreshold = 4096;
    std::atomic<unsigned> gcThreshold{kMinGCThreshold};

    static std::string RendererKey(AngelScript::asIScriptObject* object);
    void ReportException(AngelScript::asIScriptObject* object, AngelScript::asIScriptContext* context);
    bool HasTimedOut(AngelScript::asIScriptObject* object);
    void ReportTimeout(AngelScript::asIScriptObject* object, const Block& block, const Point3i& position);
};

// Registers the block renderer API (everything after the add-ons) on `engine`, in its fixed
// order. Every refused call is appended to `errors`.
void RegisterScriptApi(AngelScript::asIScriptEngine* engine, std::vector<std::string>& errors);

/*
 * Builds one script engine with its add-ons and the renderer API, then runs script code in it
 * under time limits. A render call takes a context from the pool, executes it under a watch and
 * puts it back; an exception or a timeout on the way is reported once per renderer class. Those
 * reports live in a book that hosts can share, so a class stopped on one host is skipped on the
 * others. String constants and contexts must be gone in the right order at shutdown, which the
 * destructor sees to.
 */
#include "scripting/ScriptHost.h"

#include <angelscript.h>
#include <angelscript/scriptarray.h>
#include <angelscript/scriptmath.h>
#include <angelscript/scriptstdstring.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "scripting/DebugOutput.h"
#include "scripting/ScriptWatchdog.h"
#include "world/Block.h"
#include "world/MemoryBudget.h"

using namespace AngelScript;

namespace {

// Both limits are in milliseconds and shared by the whole process; they are atomic because hosts
// on several threads read them.
std::atomic<int64_t> renderBudgetMs{1000};
std::atomic<int64_t> loadBudgetMs{10000};

// The void pointer is the host given to SetMessageCallback in the constructor. A quiet host drops
// its messages here, before they are formatted.
void MessageCallback(const asSMessageInfo* message, void* host) {
    if (!static_cast<ScriptHost*>(host)->Quiet()) {
        WriteDebugLine(ScriptHost::FormatMessage(*message));
    }
}

}  // namespace

// The string constants of one engine's modules, each kept once while any module holds it (by
// count). An engine is loaded and run by one thread at a time; the lock is never contended.
class EngineStrings : public asIStringFactory {
public:
    EngineStrings() = default;
    ~EngineStrings() override = default;
    const void* GetStringConstant(const char* data, asUINT length) override {
        std::lock_guard<std::mutex> hold(lock);
        // The count starts at 0 and is raised at once, so a new text ends up at 1. Three requests
        // for "stone" return the same address and leave the count at 3; the third release removes
        // the entry.
        auto [entry, made] = constants.try_emplace(std::string(data, length), 0);
        ++entry->second;
        return &entry->first;
    }
    int ReleaseStringConstant(const void* text) override {
        if (text == nullptr) {
            return asERROR;
        }
        std::lock_guard<std::mutex> hold(lock);
        const auto found = constants.find(*static_cast<const std::string*>(text));
        // Text alone is not enough: the address must be that of the stored key. An equal string
        // from elsewhere is refused and leaves the count alone.
        if (found == constants.end() || &found->first != text) {
            return asERROR;
        }
        if (--found->second == 0) {
            constants.erase(found);
        }
        return asSUCCESS;
    }
    // Either output may be null, so a caller can ask for the length first and then pass a buffer
    // of that size. No terminating zero is written.
    int GetRawStringData(const void* text, char* data, asUINT* length) const override {
        if (text == nullptr) {
            return asERROR;
        }
        const std::string& constant = *static_cast<const std::string*>(text);
        if (length != nullptr) {
            *length = static_cast<asUINT>(constant.size());
        }
        if (data != nullptr) {
            std::memcpy(data, constant.data(), constant.size());
        }
        return asSUCCESS;
    }

private:
    std::mutex lock;
    std::unordered_map<std::string, int> constants;  // nodes stay where they are
};

std::string ScriptHost::FormatMessage(const asSMessageInfo& message) {
    const char* type = message.type == asMSGTYPE_WARNING       ? "WARN"
                       : message.type == asMSGTYPE_INFORMATION ? "INFO"
                                                               : "ERR ";
    const char* section = message.section != nullptr ? message.section : "";
    const char* text = message.message != nullptr ? message.message : "";
    // The first pass only measures. The result leaves out the terminating zero, so the buffer gets
    // one byte more, which the final resize cuts off again.
    const int size =
        std::snprintf(nullptr, 0, "%s (%d, %d) : %s : %s\n", section, message.row, message.col, type, text);
    std::string line(size_t(size) + 1, '\0');
    std::snprintf(line.data(), line.size(), "%s (%d, %d) : %s : %s\n", section, message.row, message.col,
                  type, text);
    line.resize(size_t(size));
    return line;
}

std::chrono::milliseconds ScriptHost::RenderBudget() {
    return std::chrono::milliseconds(renderBudgetMs.load());
}

std::chrono::milliseconds ScriptHost::LoadBudget() {
    return std::chrono::milliseconds(loadBudgetMs.load());
}

void ScriptHost::SetBudgets(std::chrono::milliseconds render, std::chrono::milliseconds load) {
    renderBudgetMs = render.count();
    loadBudgetMs = load.count();
}

ScriptHost::ScriptHost(IRendererRegistry* owner, std::shared_ptr<ScriptReports> book)
    : registry(owner),
      reports(book != nullptr ? std::move(book) : std::make_shared<ScriptReports>()),
      watchdog(std::make_unique<ScriptWatchdog>()) {
    // The engine does not survive an allocation that fails: one that does gets the memory held
    // back for that (see KeepWithinAddressLimits), and what is still queued is not started.
    static const int allocators = asSetGlobalMemoryFunctions(
        [](size_t size) -> void* {
            void* memory = std::malloc(size);
            if (memory == nullptr && GiveBackReserve()) {
                memory = std::malloc(size);
            }
            return memory;
        },
        [](void* memory) { std::free(memory); });
    (void)allocators;
    // Sets up the thread support that engines share, before this one is created, because hosts may
    // live on different threads.
    asPrepareMultithread();
    engine = asCreateScriptEngine();
    engine->SetUserData(this);  // the host of the script a native function is called from
    engine->SetEngineProperty(asEP_DISALLOW_GLOBAL_VARS, true);
    // No collector step after every call: CollectGarbage runs between chunks instead.
    engine->SetEngineProperty(asEP_AUTO_GARBAGE_COLLECT, false);
    engine->SetMessageCallback(asFUNCTION(MessageCallback), this, asCALL_CDECL);
    // The string type has to exist before the string factory below and before the API, whose
    // declarations use it.
    RegisterStdString(engine);
    strings = std::make_unique<EngineStrings>();
    if (engine->RegisterStringFactory("string", strings.get()) < 0) {
        strings.reset();  // the add-on's, shared, stays
    }
    // True makes this the default array type, so scripts can write int[] as well as array<int>.
    RegisterScriptArray(engine, true);
    RegisterScriptMath(engine);
    RegisterScriptApi(engine, registrationErrors);
    // A refusal does not stop construction; the list stays available through RegistrationErrors.
    for (const std::string& error : registrationErrors) {
        WriteDebugLine("Cubiscope: script API registration failed: " + error);
    }
}

// The order matters. The watchdog goes first, while the contexts it was given still exist; the
// pooled contexts go before the engine that made them. The engine is shut down in the body because
// its modules give their constants back to the string factory, a member that is destroyed only
// after the body ends.
ScriptHost::~ScriptHost() {
    watchdog.reset();
    for (asIScriptContext* context : idleContexts) {
        context->Release();
    }
    engine->ShutDownAndRelease();
}

asIScriptContext* ScriptHost::AcquireContext() {
    if (reuseContexts) {
        std::lock_guard<std::mutex> hold(poolLock);
        if (!idleContexts.empty()) {
            // Last in, first out: the context most recently returned is the likeliest to be still
            // prepared for the same function. It leaves the pool while in use, so a nested render
            // call gets a different one.
            asIScriptContext* context = idleContexts.back();
            idleContexts.pop_back();
            return context;
        }
    }
    return engine->CreateContext();
}

void ScriptHost::ReleaseContext(asIScriptContext* context) {
    if (!reuseContexts) {
        context->Release();
        return;
    }
    // Left prepared: preparing the same function again (the common case, one renderer after
    // another of one type) is then much cheaper. Contexts hold no references to their arguments.
    std::lock_guard<std::mutex> hold(poolLock);
    idleContexts.push_back(context);
}

bool ScriptHost::RunRenderer(asIScriptObject* object, Schematic& schematic, RendererBase& target,
                             const Block& block, const Point3i& position) {
    // Checked by class, not by object: one timed-out object also stops the others of its class.
    if (HasTimedOut(object)) {
        return false;
    }
    asIScriptFunction* render = object->GetObjectType()->GetMethodByName("Render", true);
    if (render == nullptr) {
        return true;
    }
    bool drawn = true;
    asIScriptContext* context = AcquireContext();
    if (context->Prepare(render) >= 0) {
        context->SetObject(object);
        // Argument numbers follow the parameter order of IBlockRenderer::Render. Addresses are
        // passed, not copies, so the four objects must live until Execute returns.
        context->SetArgAddress(0, &schematic);
        context->SetArgAddress(1, &target);
        context->SetArgAddress(2, const_cast<Block*>(&block));
        context->SetArgAddress(3, const_cast<Point3i*>(&position));
        // The watch ends with this block, before the context goes back to the pool; otherwise it
        // could abort a later call that reuses the context.
        ScriptWatchdog::Watch watch(*watchdog, context, RenderBudget());
        const int result = context->Execute();
        if (result == asEXECUTION_EXCEPTION) {
            ReportException(object, context);
        } else if (result == asEXECUTION_ABORTED) {
            // Either this call ran too long, or one around it did and is unwinding.
            if (watch.TimedOut()) {
                ReportTimeout(object, block, position);
            }
            drawn = false;
        }
    }
    ReleaseContext(context);
    return drawn;
}

void ScriptHost::CollectGarbage() {
    asUINT size = 0;
    engine->GetGCStatistics(&size);
    if (size <= gcThreshold.load()) {
        return;
    }
    engine->GarbageCollect(asGC_FULL_CYCLE);
    engine->GetGCStatistics(&size);
    // After a full cycle leaves 3000 objects the next one waits until more than 6000 are tracked;
    // if 1000 are left, the minimum of 4096 applies instead of 2000.
    gcThreshold = std::max<asUINT>(kMinGCThreshold, 2 * size);
}

int ScriptHost::ExecuteLoadStep(asIScriptContext* context) {
    ScriptWatchdog::Watch watch(*watchdog, context, LoadBudget());
    return context->Execute();
}

// Class Pipe in module "pipes" gives "pipes::Pipe", and "::Pipe" if it has no module. The key
// holds no pointers, so it means the same on each host that shares the reports.
std::string ScriptHost::RendererKey(asIScriptObject* object) {
    const asITypeInfo* type = object->GetObjectType();
    const asIScriptModule* module = type->GetModule();
    return std::string(module != nullptr ? module->GetName() : "") + "::" + type->GetName();
}

bool ScriptHost::HasTimedOut(asIScriptObject* object) {
    // The usual case ends here without building a key or taking the lock. The acquire pairs with
    // the release store in ReportTimeout.
    if (!reports->anyTimedOut.load(std::memory_order_acquire)) {
        return false;
    }
    const std::string key = RendererKey(object);
    std::lock_guard<std::mutex> hold(reports->lock);
    return reports->timedOut.count(key) != 0;
}

void ScriptHost::ReportTimeout(asIScriptObject* object, const Block& block, const Point3i& position) {
    {
        std::lock_guard<std::mutex> hold(reports->lock);
        // insert tells whether the key is new, so of several hosts that time out on the same class
        // only the first goes on to write the line. The flag is raised after the insert, and the
        // writing happens outside the lock.
        if (!reports->timedOut.insert(RendererKey(object)).second) {
            return;
        }
        reports->anyTimedOut.store(true, std::memory_order_release);
    }
    WriteDebugLine(std::string("Cubiscope: ") + object->GetObjectType()->GetName() +
                   "::Render ran longer than " + std::to_string(RenderBudget().count()) + " ms on block " +
                   std::to_string(block.ID) + ":" + std::to_string(block.Data) + " at (" +
                   std::to_string(position.X) + ", " + std::to_string(position.Y) + ", " +
                   std::to_string(position.Z) +
                   ") and was stopped; its blocks are drawn as the fallback cube from now on");
}

void ScriptHost::ReportException(asIScriptObject* object, asIScriptContext* context) {
    {
        std::lock_guard<std::mutex> hold(reports->lock);
        // This set only limits reporting; unlike a timed-out class, one that threw is still run
        // for later blocks.
        if (!reports->failed.insert(RendererKey(object)).second) {
            return;
        }
    }
    const char* section = nullptr;
    int column = 0;
    // Position and text of the exception are kept in the context, so they are read before
    // RunRenderer releases it.
    const int row = context->GetExceptionLineNumber(&column, &section);
    asSMessageInfo message{};
    message.section = section;
    message.row = row;
    message.col = column;
    message.type = asMSGTYPE_ERROR;
    const std::string text =
        std::string("script exception in ") + object->GetObjectType()->GetName() +
        "::Render: " + (context->GetExceptionString() ? context->GetExceptionString() : "");
    // Only a pointer into text, which therefore has to stay alive until FormatMessage has run.
    message.message = text.c_str();
    WriteDebugLine(FormatMessage(message));
}

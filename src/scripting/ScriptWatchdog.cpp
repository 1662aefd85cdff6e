/*
 * Times script calls per thread and aborts the overdue ones from a background thread. Watch pushes
 * a call onto its thread's slot and pops it on destruction, Pause shifts the deadlines there, and
 * the background sweep reads every slot. The sweep takes slotsLock and then a slot's lock, while
 * the other methods never hold both, so the two cannot deadlock.
 */
#include "scripting/ScriptWatchdog.h"

#include <angelscript.h>

#include <atomic>

using namespace AngelScript;

namespace {

std::atomic<uint64_t> nextWatchdogId{1};

// The slot this thread last used, and whose watchdog it belongs to.
struct CachedSlot {
    // Ids start at 1, so 0 matches no watchdog and a thread's first use always makes a slot.
    uint64_t watchdogId = 0;
    ScriptWatchdog::Slot* slot = nullptr;
};
thread_local CachedSlot cachedSlot;

}  // namespace

ScriptWatchdog::ScriptWatchdog() : id(nextWatchdogId++) {
    thread = std::thread([this] { Run(); });
}

ScriptWatchdog::~ScriptWatchdog() {
    {
        // Set under the lock, or the change could fall between the waiting thread's check and its
        // sleep and the notification would be lost.
        std::lock_guard<std::mutex> hold(stopLock);
        stopping = true;
    }
    stopCondition.notify_all();
    thread.join();
}

ScriptWatchdog::Slot& ScriptWatchdog::ThisThreadSlot() {
    if (cachedSlot.watchdogId != id) {
        std::lock_guard<std::mutex> hold(slotsLock);
        // Held by pointer so that the slot stays put when the vector grows; the cache and live
        // Watches refer to it.
        slots.push_back(std::make_unique<Slot>());
        cachedSlot = {id, slots.back().get()};
    }
    return *cachedSlot.slot;
}

void ScriptWatchdog::Run() {
    std::unique_lock<std::mutex> hold(stopLock);
    // Returns false when a period passes without a stop, which leads to a sweep, and true once
    // stopping is set, which ends the loop.
    while (!stopCondition.wait_for(hold, kPeriod, [this] { return stopping; })) {
        AbortOverdue(std::chrono::steady_clock::now());
    }
}

void ScriptWatchdog::AbortOverdue(std::chrono::steady_clock::time_point now) {
    std::lock_guard<std::mutex> hold(slotsLock);
    for (const auto& slot : slots) {
        std::lock_guard<std::mutex> holdSlot(slot->lock);
        if (slot->paused > 0) {
            continue;
        }
        auto& calls = slot->calls;
        // Goes from the outermost call inwards. With deadlines at 1000 and 1300 ms, a sweep at
        // 1040 marks only the outer call but aborts both, so the inner one is not reported as
        // slow. The maximum deadline keeps later sweeps from picking an aborted call again.
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].deadline > now) {
                continue;
            }
            // The calls nested in an overdue one must end too before it can.
            calls[i].timedOut = true;
            for (size_t j = i; j < calls.size(); ++j) {
                calls[j].context->Abort();
                calls[j].deadline = std::chrono::steady_clock::time_point::max();
            }
            break;
        }
    }
}

ScriptWatchdog::Watch::Watch(ScriptWatchdog& watchdog, asIScriptContext* context,
                             std::chrono::milliseconds budget)
    : slot(watchdog.ThisThreadSlot()) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    std::lock_guard<std::mutex> hold(slot.lock);
    depth = slot.calls.size();
    slot.calls.push_back({context, deadline, false});
}

ScriptWatchdog::Watch::~Watch() {
    // The sweep aborts under this same lock, so once the entry is gone it can no longer reach the
    // context.
    std::lock_guard<std::mutex> hold(slot.lock);
    slot.calls.resize(depth);
}

bool ScriptWatchdog::Watch::TimedOut() {
    std::lock_guard<std::mutex> hold(slot.lock);
    return slot.calls[depth].timedOut;
}

ScriptWatchdog::Pause::Pause(ScriptWatchdog& watchdog)
    : slot(watchdog.ThisThreadSlot()), start(std::chrono::steady_clock::now()) {
    std::lock_guard<std::mutex> hold(slot.lock);
    ++slot.paused;
}

ScriptWatchdog::Pause::~Pause() {
    const auto paused = std::chrono::steady_clock::now() - start;
    std::lock_guard<std::mutex> hold(slot.lock);
    --slot.paused;
    for (Call& call : slot.calls) {
        // A call due at 1000 ms and paused for 400 is now due at 1400. An aborted call is skipped,
        // as adding to the maximum would overflow.
        if (call.deadline != std::chrono::steady_clock::time_point::max()) {
            call.deadline += paused;
        }
    }
}

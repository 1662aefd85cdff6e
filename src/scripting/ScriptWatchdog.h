#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace AngelScript {
class asIScriptContext;
}

// Ends script calls that run past their time budget, so that a renderer stuck in a loop cannot
// hold the chunk build (and with it opening files, pack switches and quitting) for ever.
//
// Every thread that runs scripts gets a slot of its own, holding its calls under way (nested
// calls innermost last). A watchdog thread looks at every slot a few times a second and calls
// Abort on the context of each call past its deadline and on the calls nested in it; the engine
// honours that at the script's next statement. A call costs two uncontended locks of its own
// slot and a clock read, nothing shared between threads.
//
// Threads: Watch on any thread; the watchdog's own thread is started by the constructor and
// joined by the destructor, which must not run while a Watch of it is alive.
class ScriptWatchdog {
public:
    ScriptWatchdog();
    ~ScriptWatchdog();
    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    struct Call {
        AngelScript::asIScriptContext* context;
        std::chrono::steady_clock::time_point deadline;
        bool timedOut;  // this call ran past its own deadline (not only a call around it)
    };
    struct Slot {
        std::mutex lock;
        std::vector<Call> calls;
        int paused = 0;  // Pauses alive on the thread: no call of it is aborted meanwhile
    };

    // Watches one call of `context` on this thread for as long as it lives.
    class Watch {
    public:
        Watch(ScriptWatchdog& watchdog, AngelScript::asIScriptContext* context,
              std::chrono::milliseconds budget);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        // True when the watchdog aborted this call because it ran past its own budget.
        bool TimedOut();

    private:
        Slot& slot;
        size_t depth;
    };

    // Stops the clock of this thread's calls for as long as it lives: for native work a script
    // asks for that is not the script's own time (decoding a texture on first use).
    class Pause {
    public:
        explicit Pause(ScriptWatchdog& watchdog);
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        Slot& slot;
        std::chrono::steady_clock::time_point start;
    };

    static constexpr std::chrono::milliseconds kPeriod{50};

private:
    const uint64_t id;  // tells this watchdog's slots from those of one that lived at its address
    std::mutex slotsLock;
    std::vector<std::unique_ptr<Slot>> slots;
    std::mutex stopLock;
    std::condition_variable stopCondition;
    bool stopping = false;
    std::thread thread;

    Slot& ThisThreadSlot();
    void Run();
    void AbortOverdue(std::chrono::steady_clock::time_point now);
};

#pragma once

#include <atomic>

#include <wx/thread.h>

class ChunkBuildService;

// The process-wide wake-up pair shared by every controller's worker: QueueChunks broadcasts after
// queueing, a texture pack switch holds the mutex. Created on first use (thread-safe), never
// destroyed.
wxMutex& WakeMutex();
wxCondition& WakeCondition();

// One chunk build thread of a controller's build service: does the first queued job through the
// service, and otherwise sleeps on WakeCondition for at most four seconds.
// The thread is started by Start and ended only by Stop (a stop flag, a broadcast, a join), which
// the service calls before its grid, queue and locks go away. Never killed, never detached.
class ChunkBuildWorker : public wxThreadHelper {
public:
    static constexpr int kWaitMilliseconds = 4000;

    explicit ChunkBuildWorker(ChunkBuildService* owner);
    ~ChunkBuildWorker() override;
    ChunkBuildWorker(const ChunkBuildWorker&) = delete;
    ChunkBuildWorker& operator=(const ChunkBuildWorker&) = delete;

    void Start();
    // Returns once the thread has ended; a chunk build under way is finished first. Idempotent.
    void Stop();
    // Any thread: new work is queued. A wake-up that comes while the thread is busy is not lost:
    // it skips the next wait.
    void Wake();
    bool IsRunning() const { return running; }

protected:
    wxThread::ExitCode Entry() override;

private:
    ChunkBuildService* owner;  // the service that holds this worker
    std::atomic<bool> stopRequested{false};
    bool wakePending = false;  // guarded by WakeMutex()
    bool running = false;      // written by the thread that starts and stops the worker
};

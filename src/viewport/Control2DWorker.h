#pragma once

#include <atomic>

#include <wx/thread.h>

class Control2DBase;

// The process-wide wake-up pair shared by every controller's worker: QueueChunks broadcasts after
// queueing, a texture pack switch holds the mutex. Created on first use (thread-safe), never
// destroyed.
wxMutex& WakeMutex();
wxCondition& WakeCondition();

// The chunk build thread of one controller: takes the newest queued chunk, builds or recompiles
// its mesh through the controller, and otherwise sleeps on WakeCondition for at most four seconds.
// The thread is started by Start and ended only by Stop (a stop flag, a broadcast, a join), which
// the controller calls before its grid, queue and locks go away. Never killed, never detached.
class Control2DWorker : public wxThreadHelper {
public:
    static constexpr int kWaitMilliseconds = 4000;

    explicit Control2DWorker(Control2DBase* owner);
    ~Control2DWorker() override;
    Control2DWorker(const Control2DWorker&) = delete;
    Control2DWorker& operator=(const Control2DWorker&) = delete;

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
    Control2DBase* owner;  // the controller that holds this worker as a member
    std::atomic<bool> stopRequested{false};
    bool wakePending = false;  // guarded by WakeMutex()
    bool running = false;      // written by the thread that starts and stops the worker
};

#include "viewport/ChunkBuildWorker.h"

#include <sys/resource.h>
#include <unistd.h>

#include <angelscript.h>

#include "viewport/ChunkBuildService.h"

using namespace AngelScript;

wxMutex& WakeMutex() {
    static wxMutex mutex;
    return mutex;
}

wxCondition& WakeCondition() {
    static wxCondition condition(WakeMutex());
    return condition;
}

ChunkBuildWorker::ChunkBuildWorker(ChunkBuildService* owner)
    : wxThreadHelper(wxTHREAD_JOINABLE), owner(owner) {
    WakeCondition();  // both exist before any worker thread can reach them
}

ChunkBuildWorker::~ChunkBuildWorker() {
    Stop();
}

void ChunkBuildWorker::Start() {
    if (running) {
        return;
    }
    stopRequested = false;
    if (CreateThread(wxTHREAD_JOINABLE) != wxTHREAD_NO_ERROR || GetThread()->Run() != wxTHREAD_NO_ERROR) {
        return;
    }
    running = true;
}

void ChunkBuildWorker::Stop() {
    if (!running) {
        return;
    }
    stopRequested = true;
    {
        wxMutexLocker lock(WakeMutex());
        WakeCondition().Broadcast();
    }
    GetThread()->Wait();
    running = false;
}

void ChunkBuildWorker::Wake() {
    wxMutexLocker lock(WakeMutex());
    wakePending = true;
    WakeCondition().Broadcast();
}

wxThread::ExitCode ChunkBuildWorker::Entry() {
    // Building yields to drawing: on Linux a thread has its own nice value, and a higher one lets
    // the GUI thread (and a software GL driver's threads) take the cores first.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    while (!stopRequested) {
        if (owner->BuildNext()) {
            continue;
        }
        wxMutexLocker lock(WakeMutex());
        if (!stopRequested && !wakePending) {
            WakeCondition().WaitTimeout(kWaitMilliseconds);
        }
        wakePending = false;
    }
    // Script contexts and engine data this thread used.
    asThreadCleanup();
    return nullptr;
}

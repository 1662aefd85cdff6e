#include "viewport/Control2DWorker.h"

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

Control2DWorker::Control2DWorker(ChunkBuildService* owner) : wxThreadHelper(wxTHREAD_JOINABLE), owner(owner) {
    WakeCondition();  // both exist before any worker thread can reach them
}

Control2DWorker::~Control2DWorker() {
    Stop();
}

void Control2DWorker::Start() {
    if (running) {
        return;
    }
    stopRequested = false;
    if (CreateThread(wxTHREAD_JOINABLE) != wxTHREAD_NO_ERROR || GetThread()->Run() != wxTHREAD_NO_ERROR) {
        return;
    }
    running = true;
}

void Control2DWorker::Stop() {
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

void Control2DWorker::Wake() {
    wxMutexLocker lock(WakeMutex());
    wakePending = true;
    WakeCondition().Broadcast();
}

wxThread::ExitCode Control2DWorker::Entry() {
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

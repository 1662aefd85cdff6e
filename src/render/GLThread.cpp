/*
 * Keeps which thread may call GL and which context is current on it, and carries deletions of GL
 * names to that thread. Claim and Release change this state. The two delete functions act at once
 * when the caller is the GL thread (for a buffer, also under its own context) and otherwise queue
 * the name, which RunDeferredDeletions later takes from the queue. The queues and the map of live
 * contexts are touched only under deferredLock; the atomics can be read without it.
 */
#include "render/GLThread.h"

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::atomic<std::thread::id> owner{};
std::mutex deferredLock;
std::vector<GLuint> deferredTextures;
std::vector<std::pair<GLuint, unsigned long long>> deferredBuffers;  // with the context they are of
// Spares RunDeferredDeletions the lock when nothing is queued. It may stay true after Release has
// emptied the buffer queue; the next run then finds nothing and clears it.
std::atomic<bool> anyDeferred{false};
std::atomic<const void*> claimed{nullptr};
std::atomic<unsigned> epoch{0};
// The contexts claimed and not yet released, with their numbers (deferredLock).
std::map<const void*, unsigned long long> liveContexts;
unsigned long long lastContextId = 0;  // deferredLock
std::atomic<unsigned long long> currentId{0};

}  // namespace

void GLThread::Claim(const void* context) {
    // Both recorded whatever the other was: a context left unrecorded when the thread changed
    // would later seem still current.
    const bool sameThread = owner.exchange(std::this_thread::get_id()) == std::this_thread::get_id();
    const bool sameContext = claimed.exchange(context) == context;
    {
        std::lock_guard<std::mutex> hold(deferredLock);
        // A live context claimed again keeps its number, since try_emplace leaves its entry alone:
        // first claims of A and B give 1 and 2, then A again gives 1 and the counter stays at 2.
        // Numbers start at 1, which leaves 0 for no context.
        const auto [at, made] = liveContexts.try_emplace(context, lastContextId + 1);
        lastContextId += made ? 1 : 0;
        currentId.store(at->second);
    }
    if (!sameThread || !sameContext) {
        ++epoch;
    }
}

void GLThread::Release() {
    owner.store(std::thread::id{});
    {
        // The released context's objects went with it: nothing of it is left to delete.
        std::lock_guard<std::mutex> hold(deferredLock);
        const auto found = liveContexts.find(claimed.load());
        if (found != liveContexts.end()) {
            const unsigned long long gone = found->second;
            deferredBuffers.erase(
                std::remove_if(deferredBuffers.begin(), deferredBuffers.end(),
                               [gone](const auto& queued) { return queued.second == gone; }),
                deferredBuffers.end());
            // With the entry gone, a late DeleteBuffer for this number finds no live context and
            // queues nothing.
            liveContexts.erase(found);
        }
        currentId.store(0);
    }
    claimed.store(nullptr);
    ++epoch;
}

unsigned long long GLThread::ContextId() {
    return currentId.load();
}

unsigned GLThread::ContextEpoch() {
    return epoch.load();
}

bool GLThread::IsCurrent() {
    return owner.load() == std::this_thread::get_id();
}

void GLThread::DeleteTexture(unsigned int name) {
    if (name == 0) {
        return;
    }
    if (IsCurrent()) {
        glDeleteTextures(1, &name);
        return;
    }
    std::lock_guard<std::mutex> hold(deferredLock);
    deferredTextures.push_back(name);
    anyDeferred = true;
}

void GLThread::DeleteBuffer(unsigned int name, unsigned long long madeIn) {
    if (name == 0 || madeIn == 0) {
        return;
    }
    if (IsCurrent() && ContextId() == madeIn) {
        glDeleteBuffers(1, &name);
        return;
    }
    std::lock_guard<std::mutex> hold(deferredLock);
    for (const auto& [context, id] : liveContexts) {
        if (id == madeIn) {
            deferredBuffers.emplace_back(name, madeIn);
            anyDeferred = true;
            return;
        }
    }
    // Its context is gone, and the buffer with it.
}

void GLThread::RunDeferredDeletions() {
    if (!anyDeferred.load() || !IsCurrent()) {
        return;
    }
    // Both lists are filled under the lock but deleted after it is let go, so threads that queue
    // do not wait for the driver.
    std::vector<GLuint> textures, buffers;
    {
        std::lock_guard<std::mutex> hold(deferredLock);
        textures.swap(deferredTextures);
        // Another live context's buffers wait for it.
        const unsigned long long here = ContextId();
        std::vector<std::pair<GLuint, unsigned long long>> waiting;
        for (const auto& [name, madeIn] : deferredBuffers) {
            if (madeIn == here) {
                buffers.push_back(name);
            } else {
                waiting.emplace_back(name, madeIn);
            }
        }
        deferredBuffers.swap(waiting);
        // Still true while another context's buffers wait.
        anyDeferred = !deferredBuffers.empty();
    }
    if (!textures.empty()) {
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    }
    if (!buffers.empty()) {
        glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    }
}

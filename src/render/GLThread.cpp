#include "render/GLThread.h"

#include <GL/glew.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<std::thread::id> owner{};
std::mutex deferredLock;
std::vector<GLuint> deferredTextures;
std::vector<GLuint> deferredBuffers;
std::atomic<bool> anyDeferred{false};
std::atomic<const void*> claimed{nullptr};
std::atomic<unsigned> epoch{0};

}  // namespace

void GLThread::Claim(const void* context) {
    // Both recorded whatever the other was: a context left unrecorded when the thread changed
    // would later seem still current.
    const bool sameThread = owner.exchange(std::this_thread::get_id()) == std::this_thread::get_id();
    const bool sameContext = claimed.exchange(context) == context;
    if (!sameThread || !sameContext) {
        ++epoch;
    }
}

void GLThread::Release() {
    owner.store(std::thread::id{});
    claimed.store(nullptr);
    ++epoch;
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

void GLThread::DeleteBuffer(unsigned int name) {
    if (name == 0) {
        return;
    }
    if (IsCurrent()) {
        glDeleteBuffers(1, &name);
        return;
    }
    std::lock_guard<std::mutex> hold(deferredLock);
    deferredBuffers.push_back(name);
    anyDeferred = true;
}

void GLThread::RunDeferredDeletions() {
    if (!anyDeferred.load() || !IsCurrent()) {
        return;
    }
    std::vector<GLuint> textures, buffers;
    {
        std::lock_guard<std::mutex> hold(deferredLock);
        textures.swap(deferredTextures);
        buffers.swap(deferredBuffers);
        anyDeferred = false;
    }
    if (!textures.empty()) {
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    }
    if (!buffers.empty()) {
        glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    }
}

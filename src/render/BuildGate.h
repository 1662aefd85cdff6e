#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

// Many builders or one writer. Chunk builds pass it shared, each for the whole of one chunk; what
// replaces what they read (a texture pack switch, a new grid) passes it alone. A writer that waits
// lets no new builder in, so a stream of builds on several workers cannot hold it off. Usable
// with std::shared_lock and std::unique_lock.
class BuildGate {
public:
    void lock_shared() {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [this] { return !writing && writersWaiting == 0; });
        ++readers;
    }
    bool try_lock_shared() {
        std::lock_guard<std::mutex> hold(mutex);
        if (writing || writersWaiting != 0) {
            return false;
        }
        ++readers;
        return true;
    }
    void unlock_shared() {
        std::lock_guard<std::mutex> hold(mutex);
        if (--readers == 0) {
            changed.notify_all();
        }
    }
    void lock() {
        std::unique_lock<std::mutex> hold(mutex);
        ++writersWaiting;
        changed.wait(hold, [this] { return !writing && readers == 0; });
        --writersWaiting;
        writing = true;
    }
    void unlock() {
        std::lock_guard<std::mutex> hold(mutex);
        writing = false;
        changed.notify_all();
    }

    // Whether a writer waits for the builders under way (for tests).
    bool WriterWaiting() {
        std::lock_guard<std::mutex> hold(mutex);
        return writersWaiting > 0;
    }
    // Whether a builder or a writer holds it (for tests).
    bool Held() {
        std::lock_guard<std::mutex> hold(mutex);
        return readers > 0 || writing;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int readers = 0;
    int writersWaiting = 0;
    bool writing = false;
};

// What a chunk build holds from its start to its end (see IRenderResources::HoldBuilds); ends it
// when destroyed. Move-only.
class BuildHold {
public:
    BuildHold() = default;
    explicit BuildHold(std::function<void()> end) : end(std::move(end)) {}
    BuildHold(BuildHold&& other) noexcept : end(std::move(other.end)) { other.end = nullptr; }
    BuildHold& operator=(BuildHold&& other) noexcept {
        if (this != &other) {
            Release();
            end = std::move(other.end);
            other.end = nullptr;
        }
        return *this;
    }
    BuildHold(const BuildHold&) = delete;
    BuildHold& operator=(const BuildHold&) = delete;
    ~BuildHold() { Release(); }

    void Release() {
        if (end) {
            auto call = std::move(end);
            end = nullptr;
            call();
        }
    }

private:
    std::function<void()> end;
};

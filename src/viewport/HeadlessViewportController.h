#pragma once

#include <atomic>
#include <cstdint>

#include "viewport/ViewportController.h"

// The camera controller with no window: a fixed view size, repaint requests only counted, drawing
// into whatever framebuffer is current on the calling thread (a HeadlessGLContext). For the
// command-line tool and the tests; the thread that creates it is its GL thread.
class HeadlessViewportController : public ViewportController {
public:
    // `renderer` builds the chunks (the shared renderer, with its hub). Without `startWorker` no
    // thread runs and the caller builds with BuildNext.
    HeadlessViewportController(RendererBase* renderer, int width, int height, bool startWorker = true);
    ~HeadlessViewportController() override;

    int GetViewWidth() override { return width; }
    int GetViewHeight() override { return height; }
    void RequestRepaint() override { ++repaintRequests; }
    void* GetNativeHandle() override { return nullptr; }

    uint64_t RepaintRequests() const { return repaintRequests; }

private:
    int width;
    int height;
    std::atomic<uint64_t> repaintRequests{0};
};

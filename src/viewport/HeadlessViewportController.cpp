/*
 * Gives the controller its own HeadlessRenderer before the optional worker starts, and calls
 * Shutdown on destruction.
 */
#include "viewport/HeadlessViewportController.h"

#include "render/GLRenderer.h"

HeadlessViewportController::HeadlessViewportController(RendererBase* renderer, int width, int height,
                                                       bool startWorker)
    : ViewportController(renderer), width(width), height(height) {
    viewRenderer = std::make_unique<HeadlessRenderer>();
    if (startWorker) {
        StartWorker();
    }
}

HeadlessViewportController::~HeadlessViewportController() {
    // Called here because this class's overrides and counter are gone once the base destructor
    // runs.
    Shutdown();
}

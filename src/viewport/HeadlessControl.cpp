/*
 * Starts the workers last and stops them first, because they call RequestRepaint, which needs this
 * class's counter alive.
 */
#include "viewport/HeadlessControl.h"

#include "render/GLRenderer.h"

HeadlessControl::HeadlessControl(RendererBase* renderer, int width, int height, bool startWorker)
    : Control2DBase(renderer), width(width), height(height) {
    viewRenderer = std::make_unique<HeadlessRenderer>();
    if (startWorker) {
        StartWorker();
    }
}

HeadlessControl::~HeadlessControl() {
    Shutdown();
}

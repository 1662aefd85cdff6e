/*
 * Holds the base constructor, the reset that also asks for a repaint, and the destructor, defined
 * where Schematic is a complete type, as its unique_ptr needs.
 */
#include "viewport/ControllerBase.h"

#include "world/Schematic.h"

ControllerBase::ControllerBase(RendererBase* renderer) : renderer(renderer) {}

ControllerBase::~ControllerBase() = default;

void ControllerBase::ResetAndRepaint() {
    Reset();
    RequestRepaint();
}

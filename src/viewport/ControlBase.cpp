/*
 * Keeps the borrowed renderer and issues the repaint request after the reset.
 */
#include "viewport/ControlBase.h"

#include "world/Schematic.h"

ControlBase::ControlBase(RendererBase* renderer) : renderer(renderer) {}

ControlBase::~ControlBase() = default;

void ControlBase::ResetAndRepaint() {
    Reset();
    RequestRepaint();
}

#pragma once

#include "geometry/MatrixStack.h"

// The matrices the face program draws with, kept on the CPU for the calling (GL) thread: the
// projection and the model-view stack. SetupFrame and SetRenderTarget set the projection; the
// renderers' direct mode (GLRenderer) moves the model view; a mesh draws through both.
namespace GLView {

Matrix4& Projection();
MatrixStack& ModelView();

}  // namespace GLView

/*
 * Holds one projection and one model-view stack per thread, made on first use.
 */
#include "render/GLView.h"

namespace GLView {

Matrix4& Projection() {
    thread_local Matrix4 projection = IdentityMatrix();
    return projection;
}

MatrixStack& ModelView() {
    thread_local MatrixStack modelView;
    return modelView;
}

}  // namespace GLView

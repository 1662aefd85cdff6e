// Apart from the other sources: the X headers define names (Above, Below, None) that the viewer's
// headers use.
#include <GL/glx.h>

#include "GuiTestSupport.h"

bool CurrentDrawableSize(int& width, int& height) {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (display == nullptr || drawable == 0) {
        return false;
    }
    Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (XGetGeometry(display, drawable, &root, &x, &y, &w, &h, &border, &depth) == 0) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

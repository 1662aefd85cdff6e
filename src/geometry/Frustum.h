#pragma once

#include "geometry/Geometry.h"

// product = a x b for column-major 4 x 4 matrices (element 4 * column + row), each sum taken in
// float from k = 0 up. `product` must not be `a` or `b`.
void MultiplyMatrices(const float a[16], const float b[16], float product[16]);

// The view volume as one combined projection x model-view matrix (column-major, as GL keeps
// them), for skipping what cannot be on screen.
struct Frustum {
    float clip[16];

    // projection x modelView.
    static Frustum FromMatrices(const float projection[16], const float modelView[16]);
};

// Whether any part of the axis-aligned box [min, max] can be on screen for the combined matrix
// `clip`: false only when all eight corners lie outside one plane of the view volume.
bool BoxInView(const float clip[16], const Point3f& min, const Point3f& max);

/*
 * Tests whether a box may be visible, using column-major 4x4 matrices. FromMatrices multiplies
 * projection by model-view into one clip matrix. BoxInView takes such a matrix, carries the box's
 * corners into clip space and compares them with the view's planes.
 */
#include "geometry/Frustum.h"

#include <initializer_list>

// `product` must not overlap `a` or `b`, which are still read while it is written.
void MultiplyMatrices(const float a[16], const float b[16], float product[16]) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += a[4 * k + r] * b[4 * c + k];
            }
            product[4 * c + r] = sum;
        }
    }
}

Frustum Frustum::FromMatrices(const float projection[16], const float modelView[16]) {
    Frustum f{};
    MultiplyMatrices(projection, modelView, f.clip);
    return f;
}

bool BoxInView(const float clip[16], const Point3f& min, const Point3f& max) {
    // Clip coordinates of the eight corners; a corner is inside plane i when -w <= x, y, z <= w.
    float corners[8][4];
    // The bits of i pick min or max per axis: i = 5 gives max.X, min.Y, max.Z.
    for (int i = 0; i < 8; ++i) {
        const float p[3] = {(i & 1) ? max.X : min.X, (i & 2) ? max.Y : min.Y, (i & 4) ? max.Z : min.Z};
        for (int r = 0; r < 4; ++r) {
            corners[i][r] = clip[r] * p[0] + clip[4 + r] * p[1] + clip[8 + r] * p[2] + clip[12 + r];
        }
    }
    // Rejects only when all eight corners lie beyond the same plane, so a box outside through
    // different planes still counts as in view.
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            bool allOutside = true;
            for (int i = 0; i < 8 && allOutside; ++i) {
                allOutside = sign * corners[i][axis] > corners[i][3];
            }
            if (allOutside) {
                return false;
            }
        }
    }
    return true;
}

/*
 * Builds column-major matrices and multiplies them onto the top of a stack. Translate, Scale and
 * Rotate each make a matrix and pass it to Multiply, which puts it to the right of the top, so the
 * latest change acts on a point first. Pop brings back the top that was last saved.
 */
#include "geometry/MatrixStack.h"

#include <cmath>
#include <numbers>

#include "geometry/Frustum.h"

Matrix4 IdentityMatrix() {
    Matrix4 m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

Matrix4 TranslationMatrix(float x, float y, float z) {
    Matrix4 m = IdentityMatrix();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

Matrix4 ScaleMatrix(float x, float y, float z) {
    Matrix4 m{};
    m[0] = x;
    m[5] = y;
    m[10] = z;
    m[15] = 1;
    return m;
}

// The product goes into a fresh local because MultiplyMatrices must not write over its inputs;
// this lets Multiply assign the result back to its own left operand.
Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
    Matrix4 product{};
    MultiplyMatrices(a.data(), b.data(), product.data());
    return product;
}

Matrix4 PerspectiveMatrix(double fieldOfView, double aspect, double nearPlane, double farPlane) {
    const double radians = fieldOfView / 2 * std::numbers::pi / 180;
    const double deltaZ = farPlane - nearPlane;
    const double sine = std::sin(radians);
    // Each of these would be a divisor below, so a degenerate view gives the identity instead of
    // infinities.
    if (deltaZ == 0 || sine == 0 || aspect == 0) {
        return IdentityMatrix();
    }
    // With 90 degrees and an aspect of 2 the cotangent is about 1, so x is scaled by 0.5 and y by
    // 1.
    const double cotangent = std::cos(radians) / sine;
    Matrix4 m = IdentityMatrix();
    m[0] = static_cast<float>(cotangent / aspect);
    m[5] = static_cast<float>(cotangent);
    m[10] = static_cast<float>(-(farPlane + nearPlane) / deltaZ);
    // With m[15] at 0 this makes w equal to -z, so the later division by w shrinks what is farther
    // away.
    m[11] = -1;
    m[14] = static_cast<float>(-2 * nearPlane * farPlane / deltaZ);
    m[15] = 0;
    return m;
}

// Maps each range onto -1 to 1, so the two bounds of a pair must differ. With left 0 and right
// 800, m[0] is 0.0025 and m[12] is -1, which takes x = 800 to 1.
Matrix4 OrthoMatrix(float left, float right, float bottom, float top, float nearPlane, float farPlane) {
    Matrix4 m = IdentityMatrix();
    m[0] = 2.0f / (right - left);
    m[12] = -(right + left) / (right - left);
    m[5] = 2.0f / (top - bottom);
    m[13] = -(top + bottom) / (top - bottom);
    m[10] = -2.0f / (farPlane - nearPlane);
    m[14] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    return m;
}

void MatrixStack::Translate(float x, float y, float z) {
    Multiply(TranslationMatrix(x, y, z));
}

void MatrixStack::Scale(float x, float y, float z) {
    Multiply(ScaleMatrix(x, y, z));
}

void MatrixStack::Rotate(float angle, float x, float y, float z) {
    // The angle in radians rounded to float first, its sine and cosine in float, as GL takes them.
    const auto radians = static_cast<float>(angle * std::numbers::pi / 180.0);
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    Matrix4 m = IdentityMatrix();
    auto at = [&m](int row, int column) -> float& { return m[4 * column + row]; };
    // About one axis alone the matrix is made exactly (its 1 stays 1), as GL makes it.
    if (x == 0 && y == 0 && z != 0) {
        at(0, 0) = c, at(1, 1) = c;
        // Only the sign of z counts here, not its length: 90 degrees about -z is the same turn as
        // -90 about +z.
        at(0, 1) = z < 0 ? s : -s;
        at(1, 0) = z < 0 ? -s : s;
    } else if (x == 0 && y != 0 && z == 0) {
        at(0, 0) = c, at(2, 2) = c;
        at(0, 2) = y < 0 ? -s : s;
        at(2, 0) = y < 0 ? s : -s;
    } else if (x != 0 && y == 0 && z == 0) {
        at(1, 1) = c, at(2, 2) = c;
        at(1, 2) = x < 0 ? s : -s;
        at(2, 1) = x < 0 ? -s : s;
    } else {
        const float length = std::sqrt(x * x + y * y + z * z);
        // Leaves before Multiply, so the top stays as it was, and the division below never sees a
        // length near 0.
        if (length <= 1.0e-4f) {
            return;  // no axis: no rotation
        }
        x /= length, y /= length, z /= length;
        const float xx = x * x, yy = y * y, zz = z * z, xy = x * y, yz = y * z, zx = z * x;
        const float xs = x * s, ys = y * s, zs = z * s, oneC = 1.0f - c;
        at(0, 0) = (oneC * xx) + c;
        at(0, 1) = (oneC * xy) - zs;
        at(0, 2) = (oneC * zx) + ys;
        at(1, 0) = (oneC * xy) + zs;
        at(1, 1) = (oneC * yy) + c;
        at(1, 2) = (oneC * yz) - xs;
        at(2, 0) = (oneC * zx) - ys;
        at(2, 1) = (oneC * yz) + xs;
        at(2, 2) = (oneC * zz) + c;
    }
    Multiply(m);
}

void MatrixStack::Pop() {
    if (!saved.empty()) {
        top = saved.back();
        saved.pop_back();
    }
}

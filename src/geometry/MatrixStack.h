#pragma once

#include <array>
#include <cstddef>
#include <vector>

// A column-major 4 x 4 matrix (element 4 * column + row), as GL keeps them.
using Matrix4 = std::array<float, 16>;

Matrix4 IdentityMatrix();
// What glTranslatef and glScalef multiply by.
Matrix4 TranslationMatrix(float x, float y, float z);
Matrix4 ScaleMatrix(float x, float y, float z);
// a x b, each sum taken in float from k = 0 up (MultiplyMatrices).
Matrix4 operator*(const Matrix4& a, const Matrix4& b);
// The projections GL's helpers make, to the bit: gluPerspective (vertical field of view in
// degrees, worked out in double) and glOrtho (in float).
Matrix4 PerspectiveMatrix(double fieldOfView, double aspect, double nearPlane, double farPlane);
Matrix4 OrthoMatrix(float left, float right, float bottom, float top, float nearPlane, float farPlane);

// A matrix with a stack, changed as GL's matrix calls change theirs (glTranslatef, glRotatef with
// its special cases for the three axes, glScalef, glPushMatrix, glPopMatrix), with the same
// results to the bit, so that what is drawn through it matches what GL's own stack drew.
class MatrixStack {
public:
    const Matrix4& Top() const { return top; }
    void Load(const Matrix4& m) { top = m; }
    void LoadIdentity() { top = IdentityMatrix(); }
    void Multiply(const Matrix4& m) { top = top * m; }
    void Translate(float x, float y, float z);
    // `angle` in degrees about (x, y, z), which need not be of unit length.
    void Rotate(float angle, float x, float y, float z);
    void Scale(float x, float y, float z);
    void Push() { saved.push_back(top); }
    // Does nothing on an empty stack.
    void Pop();
    size_t Depth() const { return saved.size(); }

private:
    Matrix4 top = IdentityMatrix();
    std::vector<Matrix4> saved;
};

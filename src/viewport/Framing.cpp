#include "viewport/Framing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

std::array<double, 3> ViewDirection(float yawDegrees, float downDegrees) {
    const double q = yawDegrees * std::numbers::pi / 180.0;
    const double p = (180.0 + downDegrees) * std::numbers::pi / 180.0;
    return {-std::cos(p) * std::sin(q), -std::sin(p), -std::cos(p) * std::cos(q)};
}

CameraPose FrameBox(const double (&low)[3], const double (&high)[3], float yawDegrees, float downDegrees,
                    float distance, const std::optional<std::array<double, 3>>& aim, double tanV,
                    double tanH) {
    // The camera looks along d = (-cos p sin q, -sin p, -cos p cos q) in scene space (the
    // controller's pitch p is 180 for a level view); r and u are its right and up directions.
    const double q = yawDegrees * std::numbers::pi / 180.0;
    const double p = (180.0 + downDegrees) * std::numbers::pi / 180.0;
    const std::array<double, 3> view = ViewDirection(yawDegrees, downDegrees);
    const double* d = view.data();
    const double r[3] = {std::cos(q), 0, -std::sin(q)};
    const double u[3] = {-std::sin(p) * std::sin(q), std::cos(p), -std::sin(p) * std::cos(q)};
    double corners[8][3];
    for (int corner = 0; corner < 8; ++corner) {
        for (int axis = 0; axis < 3; ++axis) {
            corners[corner][axis] = (corner >> axis & 1) != 0 ? high[axis] : low[axis];
        }
    }
    auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    double eye[3];
    if (aim) {
        // Aimed at the point, from `distance` or near enough to see all of the box.
        const double* at = aim->data();
        if (distance <= 0) {
            double needed = 1;
            for (const double* c : corners) {
                const double v[3] = {c[0] - at[0], c[1] - at[1], c[2] - at[2]};
                needed = std::max(needed, std::abs(dot(v, r)) / tanH - dot(v, d));
                needed = std::max(needed, std::abs(dot(v, u)) / tanV - dot(v, d));
            }
            distance = static_cast<float>(needed);
        }
        for (int axis = 0; axis < 3; ++axis) {
            eye[axis] = at[axis] - distance * d[axis];
        }
    } else {
        const double middle[3] = {0.5 * (low[0] + high[0]), 0.5 * (low[1] + high[1]),
                                  0.5 * (low[2] + high[2])};
        // How far along the view the camera stands (C): from `distance`, or for the box fitted to
        // the picture: in the camera's frame (across a, up b, along c) every corner must keep
        // |a - A| <= tanH (c - C) and |b - B| <= tanV (c - C); the corners that reach furthest
        // past each of the four edges fix C, the tighter of the two directions winning.
        double back = dot(middle, d) - distance;
        if (distance <= 0) {
            double right = -1e300, left = -1e300, top = -1e300, bottom = -1e300;
            for (const double* c : corners) {
                const double a = dot(c, r), b = dot(c, u), along = dot(c, d);
                right = std::max(right, a - tanH * along);
                left = std::max(left, -a - tanH * along);
                top = std::max(top, b - tanV * along);
                bottom = std::max(bottom, -b - tanV * along);
            }
            back = std::min(-(right + left) / (2 * tanH), -(top + bottom) / (2 * tanV));
        }
        bool inFront = true;
        for (const double* c : corners) {
            inFront = inFront && dot(c, d) - back > 1;
        }
        // Then across and up: where the box reaches as far past one side of the picture's middle
        // as past the other (the reach on screen, a / (c - C), falls as the camera moves towards a
        // side, so halving the interval finds it). A camera inside the box aims at its middle.
        auto centre = [&](const double* axis) {
            if (!inFront) {
                return dot(middle, axis);
            }
            double lowest = 1e300, highest = -1e300;
            for (const double* c : corners) {
                lowest = std::min(lowest, dot(c, axis));
                highest = std::max(highest, dot(c, axis));
            }
            for (int step = 0; step < 64; ++step) {
                const double half = 0.5 * (lowest + highest);
                double plus = -1e300, minus = -1e300;
                for (const double* c : corners) {
                    const double depth = dot(c, d) - back;
                    plus = std::max(plus, (dot(c, axis) - half) / depth);
                    minus = std::max(minus, (half - dot(c, axis)) / depth);
                }
                (plus > minus ? lowest : highest) = half;
            }
            return 0.5 * (lowest + highest);
        };
        const double across = centre(r), up = centre(u);
        for (int axis = 0; axis < 3; ++axis) {
            eye[axis] = across * r[axis] + up * u[axis] + back * d[axis];
        }
    }
    return {{static_cast<float>(eye[0]), static_cast<float>(eye[1]), static_cast<float>(eye[2])},
            yawDegrees,
            180.0f + downDegrees};
}

/*
 * Keeps a free camera's pose and turns input into changes of it. A drag alters only the angles and
 * Fly only the position, though Fly takes its directions from those angles. ApplyView then hands
 * both to the renderer.
 */
#include "viewport/Camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/RendererBase.h"

void Camera::Set(const Point3f& newPosition, float newYaw, float newPitch) {
    position = newPosition;
    yaw = newYaw;
    pitch = newPitch;
}

void Camera::SetZoom(float newZoom) {
    // NaN needs its own case, as clamp's comparisons are all false for it and would let it
    // through.
    zoom = std::isnan(newZoom) ? 1.0f : std::clamp(newZoom, kMinZoom, kMaxZoom);
}

void Camera::StartDrag(const Point2i& pointer, int button) {
    lastPointer = pointer;
    if (button == 0 || button == 1) {
        dragging = true;
    }
}

bool Camera::DragTo(const Point2i& pointer) {
    if (!dragging) {
        return false;
    }
    yaw += static_cast<float>(pointer.X - lastPointer.X) * 0.25f;
    // Set stores pitch unclamped, so a pitch of 0 jumps to 90 on the first drag, even without
    // vertical movement.
    pitch = std::clamp(pitch + static_cast<float>(pointer.Y - lastPointer.Y) * 0.25f, 90.0f, 270.0f);
    lastPointer = pointer;
    return true;
}

bool Camera::Fly(bool left, bool right, bool forward, bool back, float speed, bool rise, bool sink) {
    constexpr float kRadians = std::numbers::pi_v<float> / 180.0f;
    const float y = yaw * kRadians;
    const float p = pitch * kRadians;
    const Point3f rightward{std::cos(y), 0, -std::sin(y)};
    // At yaw 0 and pitch 180 this is (0, 0, -1), so forward adds `speed` to Z.
    const Point3f backward{std::cos(p) * std::sin(y), std::sin(p), std::cos(p) * std::cos(y)};
    Point3f moved = position;
    bool moving = false;
    // Steps add up unnormalised: forward and right at speed 10 cover about 14.1.
    auto step = [&](const Point3f& v, float sign) {
        moved.X += sign * speed * v.X;
        moved.Y += sign * speed * v.Y;
        moved.Z += sign * speed * v.Z;
        moving = true;
    };
    if (left) {
        step(rightward, -1);
    } else if (right) {
        step(rightward, 1);
    }
    if (forward) {
        step(backward, -1);
    } else if (back) {
        step(backward, 1);
    }
    if (rise) {  // straight up: scene y grows downward
        step({0, 1, 0}, -1);
    } else if (sink) {
        step({0, 1, 0}, 1);
    }
    if (moving) {
        position = moved;
    }
    return moving;
}

void Camera::ApplyView(RendererBase& renderer) const {
    // The last call acts on points first: they shift to the camera's origin, then turn by yaw,
    // then pitch.
    renderer.Rotate(pitch, 1, 0, 0);
    renderer.Rotate(-yaw, 0, 1, 0);
    renderer.Translate(-position.X, -position.Y, -position.Z);
}

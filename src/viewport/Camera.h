#pragma once

#include "geometry/Geometry.h"

class RendererBase;

// The free-flying camera: where it stands, where it looks, how far it zooms, and the look drag.
// Angles in degrees: yaw turns about the vertical, pitch 180 looks level (90 straight down, 270
// straight up). GL thread only.
class Camera {
public:
    // Kept within [kMinZoom, kMaxZoom]: powers of two, so that halving and doubling retrace their
    // steps exactly, and inside what the field of view can show.
    static constexpr float kMinZoom = 1.0f / 8;  // 166 degrees
    static constexpr float kMaxZoom = 64.0f;     // 1.8 degrees

    float Yaw() const { return yaw; }
    float Pitch() const { return pitch; }
    const Point3f& Position() const { return position; }
    float Zoom() const { return zoom; }
    void Set(const Point3f& newPosition, float newYaw, float newPitch);
    void SetZoom(float newZoom);

    // The look drag: left or middle button (0 or 1) starts it at `pointer`.
    void StartDrag(const Point2i& pointer, int button);
    void EndDrag() { dragging = false; }
    bool IsDragging() const { return dragging; }
    // Turns by the pointer's move since the last one, a quarter degree a pixel, pitch held within
    // [90, 270]. False (and nothing changes) while no drag is on.
    bool DragTo(const Point2i& pointer);
    const Point2i& LastPointer() const { return lastPointer; }
    void SetLastPointer(const Point2i& pointer) { lastPointer = pointer; }

    // One keyboard tick of `speed` units along the held directions (left wins over right, forward
    // over back, rise over sink; forward is where the camera looks, rise is straight up). True when
    // it moved.
    bool Fly(bool left, bool right, bool forward, bool back, float speed, bool rise = false,
             bool sink = false);

    // Multiplies the renderer's matrix (direct mode) by the view: the camera's turn, then its
    // position.
    void ApplyView(RendererBase& renderer) const;

private:
    float yaw = 0;
    float pitch = 0;
    Point3f position;
    float zoom = 1.0f;
    Point2i lastPointer;
    bool dragging = false;
};

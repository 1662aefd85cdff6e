#pragma once

#include <array>
#include <optional>

#include "geometry/Geometry.h"

// Where a camera stands and how it is turned: the controller's yaw and pitch (a pitch of 180 is
// a level view).
struct CameraPose {
    Point3f position;
    float yaw = 0;
    float pitch = 180;
};

// The direction the camera looks along for `yawDegrees` around the vertical and `downDegrees`
// down, in scene space.
std::array<double, 3> ViewDirection(float yawDegrees, float downDegrees);

// Frames the box from `low` to `high` (scene space) from `yawDegrees` around the vertical,
// looking `downDegrees` down, through a picture whose half field of view has the tangents `tanV`
// up and `tanH` across. Without `aim`, the box is centred in the picture, seen from `distance`
// (along the view to the box's middle) or, for a distance of 0 or less, from where it fills the
// picture. With one, the camera looks at `aim` from `distance`, or from near enough that the whole
// box is in view. Plain geometry, any thread.
CameraPose FrameBox(const double (&low)[3], const double (&high)[3], float yawDegrees, float downDegrees,
                    float distance, const std::optional<std::array<double, 3>>& aim, double tanV,
                    double tanH);

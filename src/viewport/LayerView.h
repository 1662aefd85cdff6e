#pragma once

#include <optional>

#include "geometry/Geometry.h"

// Which layers the view shows, along one axis (0 x, 1 y, 2 z), as builders follow a build: all
// of them (the wheel peels the far end, the top along y), one, those up to a limit, those from a
// limit on, or a range. Limits are cells along the axis, from and to both shown.
enum class LayerMode { All, Single, Below, Above, Range };
struct Layers {
    LayerMode mode = LayerMode::All;
    int axis = 1;
    int from = 0;
    int to = 0;
};

// The layers as shown of a schematic of `size` cells: the axis and limits clamped, and the clip
// box they make (a block at p is shown when clipMin <= p < clipMax). Plain logic, any thread.
struct LayerClip {
    Layers layers;
    Point3i clipMin;
    Point3i clipMax;
};
LayerClip ClipForLayers(const Layers& wanted, const Point3i& size);

// One notch of the wheel (`delta` +1 up, -1 down) for layers other than all along y (which peel
// the top through the clip box alone): the mode's limit moved (the far end for all and below, the
// near end for above, the one layer, the range's end), with all becoming below once peeled.
// `clipMax` is the clip box now; none when the limit is at its end already.
std::optional<Layers> WheelStep(const Layers& layers, int delta, const Point3i& clipMax, const Point3i& size);

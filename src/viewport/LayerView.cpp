/*
 * Turns a wish for certain layers into limits that fit the schematic and the clip box they make,
 * and moves those limits by a wheel notch. WheelStep checks the moved limit against the size but
 * makes no box; ClipForLayers does that from the layers it returns. Neither keeps any state.
 */
#include "viewport/LayerView.h"

#include <algorithm>

LayerClip ClipForLayers(const Layers& wanted, const Point3i& size) {
    LayerClip out;
    Layers& layers = out.layers;
    layers = wanted;
    layers.axis = std::clamp(wanted.axis, 0, 2);
    int low[3] = {0, 0, 0}, high[3] = {size.X, size.Y, size.Z};
    const int n = high[layers.axis];
    switch (layers.mode) {
        case LayerMode::All:
            layers.from = 0, layers.to = n - 1;
            break;
        case LayerMode::Single:
            layers.from = layers.to = std::clamp(layers.to, 0, std::max(n - 1, 0));
            break;
        case LayerMode::Below:
            // A limit of -1 is allowed and shows nothing: the box then ends at 0.
            layers.from = 0, layers.to = std::clamp(layers.to, -1, n - 1);
            break;
        case LayerMode::Above:
            layers.from = std::clamp(layers.from, 0, n), layers.to = n - 1;
            break;
        case LayerMode::Range:
            layers.from = std::clamp(layers.from, 0, std::max(n - 1, 0));
            // The end may fall one short of the start, which is the empty range: from 3 and to 2
            // give a box from 3 to 3.
            layers.to = std::clamp(layers.to, layers.from - 1, n - 1);
            break;
    }
    low[layers.axis] = layers.from;
    // The last layer is shown but the box's end is not, hence the one more: the single layer 4
    // gives 4 to 5.
    high[layers.axis] = layers.to + 1;
    out.clipMin = {low[0], low[1], low[2]};
    out.clipMax = {high[0], high[1], high[2]};
    return out;
}

std::optional<Layers> WheelStep(const Layers& layers, int delta, const Point3i& clipMax,
                                const Point3i& size) {
    Layers moved = layers;
    if (layers.mode == LayerMode::All) {
        moved.mode = LayerMode::Below;
        // Peeling starts from what is visible now: a box ending at 10 means a limit of 9, and a
        // notch down makes it 8.
        moved.to = Along(clipMax, layers.axis) - 1;
    }
    if (moved.mode == LayerMode::Above) {
        moved.from += delta;
    } else if (moved.mode == LayerMode::Single) {
        moved.from = moved.to = moved.to + delta;
    } else {
        moved.to += delta;
    }
    const int n = Along(size, std::clamp(layers.axis, 0, 2));
    if ((moved.mode == LayerMode::Single && (moved.to < 0 || moved.to >= n)) ||
        (moved.mode == LayerMode::Above && (moved.from < 0 || moved.from >= n)) ||
        ((moved.mode == LayerMode::Below || moved.mode == LayerMode::Range) &&
         (moved.to < moved.from - 1 || moved.to >= n))) {
        return std::nullopt;
    }
    return moved;
}

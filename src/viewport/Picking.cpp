/*
 * Clips a ray to the box of cells, then steps from cell to cell until the callback accepts one.
 * Positions along the ray are multiples of the direction vector, so it need not have unit length.
 * The clipped range gives both the starting cell and the point where the walk gives up.
 */
#include "viewport/Picking.h"

#include <algorithm>
#include <cmath>

std::optional<Point3i> FirstCellAlong(const double (&origin)[3], const double (&direction)[3],
                                      const Point3i& low, const Point3i& high,
                                      const std::function<bool(const Point3i&)>& filled) {
    const int lo[3] = {low.X, low.Y, low.Z};
    const int hi[3] = {high.X, high.Y, high.Z};
    // Where the ray is inside the box: the slabs of the three axes.
    double enter = 0, leave = 1e300;
    for (int axis = 0; axis < 3; ++axis) {
        if (lo[axis] >= hi[axis]) {
            return std::nullopt;
        }
        if (direction[axis] == 0) {
            // A ray parallel to these two walls never crosses them, so it misses unless it starts
            // between them.
            if (origin[axis] < lo[axis] || origin[axis] >= hi[axis]) {
                return std::nullopt;
            }
            continue;
        }
        double a = (lo[axis] - origin[axis]) / direction[axis];
        double b = (hi[axis] - origin[axis]) / direction[axis];
        if (a > b) {
            std::swap(a, b);
        }
        enter = std::max(enter, a);
        leave = std::min(leave, b);
    }
    // Also a miss when the box lies behind the origin: leave is then negative while enter stays 0.
    if (!(enter < leave)) {
        return std::nullopt;
    }
    // Cell by cell from the entry point, always crossing the nearest cell wall next.
    int cell[3], step[3];
    double next[3], delta[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double at = origin[axis] + direction[axis] * enter;
        // Entering through the upper wall at exactly 16 floors to 16, one past the last cell; the
        // clamp makes it 15.
        cell[axis] = std::clamp(static_cast<int>(std::floor(at)), lo[axis], hi[axis] - 1);
        if (direction[axis] > 0) {
            step[axis] = 1;
            delta[axis] = 1 / direction[axis];
            // From 0.5 with direction 0.25, cell 0 ends at 2 and each further cell takes 4.
            next[axis] = (cell[axis] + 1 - origin[axis]) / direction[axis];
        } else if (direction[axis] < 0) {
            step[axis] = -1;
            delta[axis] = -1 / direction[axis];
            next[axis] = (cell[axis] - origin[axis]) / direction[axis];
        } else {
            step[axis] = 0;
            delta[axis] = next[axis] = 1e300;
        }
    }
    const long long limit =
        3LL * (static_cast<long long>(hi[0] - lo[0]) + (hi[1] - lo[1]) + (hi[2] - lo[2])) + 3;
    for (long long i = 0; i < limit; ++i) {
        if (filled({cell[0], cell[1], cell[2]})) {
            return Point3i{cell[0], cell[1], cell[2]};
        }
        const int axis = next[0] < next[1] ? (next[0] < next[2] ? 0 : 2) : (next[1] < next[2] ? 1 : 2);
        if (next[axis] > leave) {
            return std::nullopt;
        }
        cell[axis] += step[axis];
        if (cell[axis] < lo[axis] || cell[axis] >= hi[axis]) {
            return std::nullopt;
        }
        next[axis] += delta[axis];
    }
    return std::nullopt;
}

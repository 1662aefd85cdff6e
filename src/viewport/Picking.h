#pragma once

#include <functional>
#include <optional>

#include "geometry/Geometry.h"

// The first cell a ray passes through, in block units (cell (x, y, z) spans x to x + 1 on each
// axis), among the cells from `low` to `high` (high exclusive) for which `filled` holds. The ray
// starts at `origin` (inside the box or outside it) and runs along `direction`; cells behind the
// origin are never found. Walks cell by cell (at most about the box's three sides long).
std::optional<Point3i> FirstCellAlong(const double (&origin)[3], const double (&direction)[3],
                                      const Point3i& low, const Point3i& high,
                                      const std::function<bool(const Point3i&)>& filled);

#pragma once

#include <atomic>
#include <memory>

class CubeTable;
class Schematic;

// A model half as large along each axis (rounded up), for drawing what is far away: each of its
// cells stands for 2 x 2 x 2 cells of `fine` and takes the block that is seen of them from
// outside. Of the upper two by two, then of the lower, the most common block with volume (a cube
// of `cubes`, or a fluid) wins; failing that, the most common other block (a plant, a fence), the
// upper first; a cell all of whose eight are air is air. So a cell holds a block whenever any of
// its eight does, and a coarse surface never lies below the fine one. Ties go to the first in
// x, then z order. No tile entities, no water besides a block.
// Returns null when `cancel` became true while it ran. Any thread; `fine` is only read.
std::unique_ptr<Schematic> Downsample(const Schematic& fine, const CubeTable* cubes,
                                      const std::atomic<bool>* cancel = nullptr);

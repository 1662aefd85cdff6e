#pragma once

#include <cstdint>

#include "world/ZeroTable.h"

// A flag per chunk of a grid, by grid index: 1 for a chunk that holds blocks, 0 for one with
// nothing to build. Made once per grid and shared, read-only, by whoever walks the grid.
using ChunkFlags = ZeroTable<uint8_t>;

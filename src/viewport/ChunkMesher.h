#pragma once

#include <cstdint>

#include "geometry/Geometry.h"

class RendererBase;
class Schematic;

// Meshing of one chunk: every non-empty block of the box at `origin` of `size` blocks (blocks
// outside the schematic are empty) is drawn through `renderer`, which is in build mode, each in
// its own cell: PushState, SetBlockPosition, Translate to the cell, the block's renderer, PopState.
// A block whose six neighbours are opaque cubes is skipped before any renderer runs. Returns the
// blocks drawn. Runs on the chunk build worker.
uint64_t FillChunk(Schematic& schematic, const Point3i& origin, const Point3i& size, RendererBase& renderer);

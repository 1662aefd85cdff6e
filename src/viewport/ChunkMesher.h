#pragma once

#include <cstdint>
#include <vector>

#include "geometry/Geometry.h"
#include "mesh/IChunkRenderData.h"

class IRenderResources;
class RendererBase;
class Schematic;

// Meshing of one chunk: every non-empty block of the box at `origin` of `size` blocks (blocks
// outside the schematic are empty) is drawn through `renderer`, which is in build mode, each in
// its own cell: PushState, SetBlockPosition, Translate to the cell, the block's renderer, PopState.
// A block whose six neighbours are opaque cubes is skipped before any renderer runs. Returns the
// blocks drawn. Runs on the chunk build worker.
uint64_t FillChunk(Schematic& schematic, const Point3i& origin, const Point3i& size, RendererBase& renderer);
// The same, every block through ExecuteRenderer one by one: what FillChunk does where it cannot
// mesh natively (a chunk not aligned to a column, a schematic taller than 256). The same records
// in the same order.
uint64_t FillChunkBlockByBlock(Schematic& schematic, const Point3i& origin, const Point3i& size,
                               RendererBase& renderer);

// The faces that close the cuts of the clip box from `clipMin` to `clipMax` in the chunk at
// `origin` of `size`: on each side of the box that lies inside the schematic, the face towards
// the cut of each natively drawn cube just inside it that the block beyond covered (its face was
// hidden in the build, or the whole block skipped as enclosed). Native only: no script runs, so
// moving a cut stays as cheap as a recompile. With `liquids` (a coarse level's chunk, whose
// surfaces may stand above a finer neighbour's) each liquid at the chunk's side edges that the
// same liquid beyond covered gets its side too, for that edge only (CapFace::edge): drawn where
// the neighbour is finer, it shows what stands below it as under water; the caller holds the
// hub's builds (IRenderResources::LookOf).
std::vector<CapFace> CutCap(Schematic& schematic, IRenderResources& resources, const Point3i& origin,
                            const Point3i& size, const Point3i& clipMin, const Point3i& clipMax,
                            bool liquids = false);

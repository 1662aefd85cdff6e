#pragma once

#include <memory>

#include "geometry/Geometry.h"
#include "world/Compare.h"

class IChunkRenderData;
class RendererBase;

// The colours that mark what changed between two versions: added blocks tinted green, changed
// ones yellow, removed ones drawn as red see-through ghosts.
Colorb ChangeColor(CellChange change);

// A see-through shell a little larger than each marked cell of `model` (the compared model), in
// the colour of its change, in the scene's meshes' space (as the chunk meshes place cells); the
// sides between two cells of one change are left out. Made through `renderer` (its meshes),
// compiled, on the thread that calls (no GL call until it is drawn).
std::unique_ptr<IChunkRenderData> MakeChangeOverlay(RendererBase& renderer,
                                                    const std::vector<CellMark>& marks,
                                                    const Schematic& model);

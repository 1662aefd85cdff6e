#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "geometry/FaceRecord.h"
#include "mesh/IChunkRenderData.h"

class ITexture;

// One face of a block's look, resolved once: its texture, its record as a mesh records it for the
// block's own cell (box space: y down from the cell's top, no block position), the side of the
// block it is left out against when the neighbour there covers that side whole, and the side its
// corners take their light from.
struct LookQuad {
    ITexture* texture = nullptr;
    FaceRecord face{};
    int8_t cullSide = -1;   // a Box face, -1 for none
    int8_t lightSide = -1;  // a Box face, -1: lit fully
    // The look a mesh keeps of it for its faces lit alike at every corner (IChunkRenderData::
    // CubeLook), for the fill numbered `meshFill` only: the thread that owns the quad (see
    // LookTable::QuadsOf) keeps it while it fills one mesh.
    mutable uint64_t meshFill = 0;
    mutable IChunkRenderData::CubeLookHandle meshLook;
    // For the column mesher, made on its first use by the owning thread: per corner, the steps in
    // its grid to the cells that may shut the corner's light out.
    mutable bool shuttersMade = false;
    mutable std::array<std::array<int, 3>, 4> shutters{};
};

// A part of a look, one of whose alternatives a cell draws (picked by its position, by weight).
struct QuadPart {
    std::vector<int> weights;  // one per alternative
    std::vector<std::vector<LookQuad>> alternatives;
};

// What a block state draws as quads: every part, in order.
struct QuadLook {
    std::vector<QuadPart> parts;
};

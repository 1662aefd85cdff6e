#pragma once

#include <functional>
#include <string>
#include <string_view>

// What the game works out from a block's neighbours and files do not always keep: which sides of
// a fence, pane, wall or redstone wire join the next block, the corner of stairs, the snow on
// grass, the kind and facing of the upper half of a door or tall plant (a classic file stores
// none of these; a block read through the classic table loses them).
//
// Offsets are blocks: x east, y up, z south. A neighbour's state is its full name
// ("minecraft:oak_fence[east=false,...]", empty for air or outside the model).
struct Neighbourhood {
    std::function<std::string(int dx, int dy, int dz)> stateAt;
    // Whether the block at the offset is solid on its side that faces the block (a full cube the
    // game would attach a fence or a pane to).
    std::function<bool(int dx, int dy, int dz)> solidAt;
};

// Whether a block of this name (with or without "minecraft:") takes part of its look from its
// neighbours.
bool ShapedByNeighbours(std::string_view name);

// `state` (a full state, as BlockStates::WithDefaults gives) with what its neighbours decide put
// in; a block that takes nothing from its neighbours as it is.
std::string ShapeByNeighbours(const std::string& state, const Neighbourhood& around);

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

// The cells that can decide a block's shape, as offsets from it: itself, the four beside it, the
// one above and below, and the four beside each of those two. None further.
inline constexpr int kShapingCells = 15;
extern const int kShapingOffsets[kShapingCells][3];
// Which of them a block of this name takes its shape from, bit k for kShapingOffsets[k] (bit 0,
// itself, always set), or 0 for a block that takes nothing from its neighbours.
uint32_t ShapingNeighbours(std::string_view name);

// `state` (a full state, as BlockStates::WithDefaults gives) with what its neighbours decide put
// in; a block that takes nothing from its neighbours as it is.
std::string ShapeByNeighbours(const std::string& state, const Neighbourhood& around);

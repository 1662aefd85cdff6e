#pragma once

#include <string>
#include <vector>

#include "world/BlockStates.h"

class GameVersions;

// A block state as another release of the game has it.
struct ChangedState {
    std::string name;            // with its namespace; "minecraft:air" where the release has nothing near
    BlockProperties properties;  // those the block has in that release, with values it has
    bool replaced = false;       // another block stands in for it (or air)
    std::vector<std::string> dropped;  // the properties left out, as the state named them
};

// What release `to` of `versions` makes of a state of release `from` (indices of its releases):
// the name its renames give; a block `to` lacks becomes the nearest block it has (a small table
// of the usual cases: the newer woods as oak, deepslate as stone, ...), else air; a property the
// block lacks there, or a value it lacks, is left out (the game gives the block its default).
// Blocks of other namespaces than the game's are left as they are, as are names no release has.
ChangedState ChangeRelease(const GameVersions& versions, const std::string& name,
                           const BlockProperties& properties, int from, int to);

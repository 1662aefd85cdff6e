#pragma once

#include <cstdint>

// The blocks the game draws nothing for (barrier, structure void, light): their cells are meshed
// as air unless they are shown as markers (View > Show Hidden Blocks). For every mesh of the process;
// any thread.
bool IsHiddenBlock(int32_t id);
void SetHiddenBlocksShown(bool shown);
bool HiddenBlocksShown();
// Whether a cell of this id is meshed as air: a hidden block while they are not shown.
inline bool MeshedAsAir(int32_t id) {
    return id == 0 || (!HiddenBlocksShown() && IsHiddenBlock(id));
}

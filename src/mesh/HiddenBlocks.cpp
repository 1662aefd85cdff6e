/*
 * Compares an id with three looked up by name once, on the first query, and keeps one process-wide
 * atomic flag for whether such blocks are shown.
 */
#include "mesh/HiddenBlocks.h"

#include <atomic>

#include "world/BlockStates.h"

namespace {

std::atomic<bool> shown{false};

struct HiddenIds {
    int32_t barrier, structureVoid, light;
};

const HiddenIds& Ids() {
    static const HiddenIds ids{BlockStates::Game().Find("minecraft:barrier").id,
                               BlockStates::Game().Find("minecraft:structure_void").id,
                               BlockStates::Game().Find("minecraft:light").id};
    return ids;
}

}  // namespace

bool IsHiddenBlock(int32_t id) {
    const HiddenIds& ids = Ids();
    // Zero is ruled out first, so air never counts as hidden even if a looked-up id is 0.
    return id != 0 && (id == ids.barrier || id == ids.structureVoid || id == ids.light);
}

void SetHiddenBlocksShown(bool value) {
    shown.store(value, std::memory_order_relaxed);
}

bool HiddenBlocksShown() {
    return shown.load(std::memory_order_relaxed);
}

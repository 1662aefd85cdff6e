#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "looks/BlockStateDefinition.h"

class PackStack;

// The colours the game multiplies into faces with a tintindex, by block: grass and foliage from
// the pack's colormaps (plains), the fixed colours of spruce, birch, lily pads and water, redstone
// wire by its power, stems by their age. Made once per pack stack; any thread afterwards.
class Tints {
public:
    explicit Tints(const PackStack& packs);

    // The tint of block `name` ("minecraft:oak_leaves") in `state`, RGB; white for a block the
    // game does not tint.
    std::array<uint8_t, 3> Of(const std::string& name, const StateProperties& state) const;

private:
    std::array<uint8_t, 3> grassColour{0x91, 0xBD, 0x59};
    std::array<uint8_t, 3> foliageColour{0x77, 0xAB, 0x2F};
};

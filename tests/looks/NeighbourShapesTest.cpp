/*
 * Checks how a block state is rewritten from the blocks around it: joins of fences, panes, walls
 * and wire, corners of stairs, and halves of doors and tall plants. Each table row holds a state,
 * its surroundings and the state expected back. One loop hands the surroundings to
 * ShapeByNeighbours as two lookups, state and solidity by offset, and also checks
 * ShapedByNeighbours on the block's bare name.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "world/NeighbourShapes.h"

namespace {

using Offset = std::tuple<int, int, int>;

// Blocks around one at the origin, by offset; the solid ones by offset as well.
struct Around {
    std::map<Offset, std::string> states;
    // Kept apart from the states because nothing here derives solidity from a name: a row must
    // list an offset here for its block to count as solid. The first row lists the leaves to the
    // south as solid, and the fence still must not join them.
    std::set<Offset> solid;

    // Both lambdas capture this, so the result must not be used after the Around it came from is
    // gone.
    Neighbourhood View() const {
        return {[this](int dx, int dy, int dz) {
                    const auto found = states.find({dx, dy, dz});
                    // An offset the row does not name reads as an empty string, which stands for
                    // no block there.
                    return found == states.end() ? std::string() : found->second;
                },
                [this](int dx, int dy, int dz) {
                    return solid.count({dx, dy, dz}) != 0;
                }};
    }
};

// North is towards negative z, east towards positive x and above towards positive y. Diagonal
// neighbours, such as wire one up and one east at {1, 1, 0}, are spelled out in their rows.
constexpr Offset kNorth{0, 0, -1}, kEast{1, 0, 0}, kSouth{0, 0, 1}, kWest{-1, 0, 0}, kAbove{0, 1, 0},
    kBelow{0, -1, 0};

// Many rows come in pairs that differ in one condition, so a change to a rule should keep both
// sides. A gate to the west joins a fence when it faces north, across the line, but not when it
// faces west, along it. Walls on two opposite sides drop the post, while east and north together
// keep it.
TEST(NeighbourShapes, JoinsAndCornersComeFromTheNeighbours) {
    const std::string fence =
        "minecraft:oak_fence[east=false,north=false,south=false,waterlogged=false,west=false]";
    // These stairs face east, so the block behind them is the eastern one and the block in front
    // the western one. Stairs facing north behind them give outer_left, as north is to the left
    // when looking east; stairs facing south in front give inner_right.
    const std::string stairs =
        "minecraft:oak_stairs[facing=east,half=bottom,shape=straight,waterlogged=false]";
    const struct Case {
        const char* what;
        std::string state;
        // The first inner list fills the states and the second the solid offsets; an empty pair of
        // braces is a block with nothing around it.
        Around around;
        // Compared as whole text, so the order of properties counts too. The door rows list hinge,
        // half, powered, facing and open, not in alphabetical order, and expect that same order
        // back.
        std::string shaped;
    } cases[] = {
        {"a fence joins fences of its kind, gates across it and solid blocks, not leaves",
         fence,
         {{{kNorth,
            "minecraft:spruce_fence[east=false,north=false,south=false,waterlogged=false,west=false]"},
           {kEast, "minecraft:stone"},
           {kSouth, "minecraft:oak_leaves[distance=7,persistent=true,waterlogged=false]"},
           {kWest, "minecraft:oak_fence_gate[facing=north,in_wall=false,open=false,powered=false]"}},
          {kEast, kSouth}},
         "minecraft:oak_fence[east=true,north=true,south=false,waterlogged=false,west=true]"},
        {"nether brick does not join wood; a gate along the fence does not join",
         "minecraft:nether_brick_fence[east=false,north=false,south=false,waterlogged=false,west=false]",
         {{{kNorth, "minecraft:oak_fence"}, {kWest, "minecraft:oak_fence_gate[facing=west]"}}, {}},
         "minecraft:nether_brick_fence[east=false,north=false,south=false,waterlogged=false,west=false]"},
        {"panes join panes, bars and walls",
         "minecraft:glass_pane[east=false,north=false,south=false,west=false]",
         {{{kNorth, "minecraft:iron_bars"},
           {kSouth, "minecraft:cobblestone_wall"},
           {kEast, "minecraft:oak_fence"}},
          {}},
         "minecraft:glass_pane[east=false,north=true,south=true,west=false]"},
        {"a straight wall has no post, low without a block above",
         "minecraft:cobblestone_wall[east=none,north=none,south=none,up=true,waterlogged=false,west=none]",
         {{{kEast, "minecraft:stone_brick_wall"}, {kWest, "minecraft:stone"}}, {kWest}},
         "minecraft:cobblestone_wall[east=low,north=none,south=none,up=false,waterlogged=false,west=low]"},
        {"a wall's corner has a post and is tall under a solid block",
         "minecraft:cobblestone_wall[east=none,north=none,south=none,up=true,waterlogged=false,west=none]",
         {{{kEast, "minecraft:cobblestone_wall"},
           {kNorth, "minecraft:cobblestone_wall"},
           {kAbove, "minecraft:stone"}},
          {kAbove}},
         "minecraft:cobblestone_wall[east=tall,north=tall,south=none,up=true,waterlogged=false,west=none]"},
        {"wire alone is a cross",
         "minecraft:redstone_wire[east=none,north=none,power=0,south=none,west=none]",
         {},
         "minecraft:redstone_wire[east=side,north=side,power=0,south=side,west=side]"},
        {"wire joined on one side runs through; it climbs a solid block to wire on top",
         "minecraft:redstone_wire[east=none,north=none,power=0,south=none,west=none]",
         {{{kEast, "minecraft:stone"}, {{1, 1, 0}, "minecraft:redstone_wire"}}, {kEast}},
         "minecraft:redstone_wire[east=up,north=none,power=0,south=none,west=side]"},
        {"wire runs down beside a gap and into a repeater along it, not one across it",
         "minecraft:redstone_wire[east=none,north=none,power=0,south=none,west=none]",
         {{{{0, -1, 1}, "minecraft:redstone_wire"},
           {kNorth, "minecraft:repeater[delay=1,facing=south,locked=false,powered=false]"},
           {kEast, "minecraft:repeater[delay=1,facing=south,locked=false,powered=false]"}},
          {}},
         "minecraft:redstone_wire[east=none,north=side,power=0,south=side,west=none]"},
        {"stairs alone stay straight", stairs, {}, stairs},
        {"stairs with stairs turned across behind them make an outer corner",
         stairs,
         {{{kEast, "minecraft:oak_stairs[facing=north,half=bottom,shape=straight]"}}, {}},
         "minecraft:oak_stairs[facing=east,half=bottom,shape=outer_left,waterlogged=false]"},
        {"stairs with stairs turned across in front make an inner corner",
         stairs,
         {{{kWest, "minecraft:oak_stairs[facing=south,half=bottom,shape=straight]"}}, {}},
         "minecraft:oak_stairs[facing=east,half=bottom,shape=inner_right,waterlogged=false]"},
        {"stairs of the other half do not turn them",
         stairs,
         {{{kWest, "minecraft:oak_stairs[facing=south,half=top,shape=straight]"}}, {}},
         stairs},
        {"grass under snow is snowy",
         "minecraft:grass_block[snowy=false]",
         {{{kAbove, "minecraft:snow[layers=1]"}}, {}},
         "minecraft:grass_block[snowy=true]"},
        {"a door's upper half faces and opens as its lower half",
         "minecraft:oak_door[hinge=right,half=upper,powered=false,facing=east,open=false]",
         {{{kBelow, "minecraft:oak_door[hinge=left,half=lower,powered=false,facing=north,open=true]"}}, {}},
         "minecraft:oak_door[hinge=right,half=upper,powered=false,facing=north,open=true]"},
        {"a door's lower half takes its upper half's hinge",
         "minecraft:oak_door[hinge=left,half=lower,powered=false,facing=north,open=true]",
         {{{kAbove, "minecraft:oak_door[hinge=right,half=upper,powered=false,facing=east,open=false]"}}, {}},
         "minecraft:oak_door[hinge=right,half=lower,powered=false,facing=north,open=true]"},
        {"the upper half of a tall plant is the plant below",
         "minecraft:sunflower[half=upper]",
         {{{kBelow, "minecraft:lilac[half=lower]"}}, {}},
         "minecraft:lilac[half=upper]"},
        {"a mod's fence is left to its own looks",
         "mymod:iron_fence[east=false]",
         {{{kEast, "minecraft:stone"}}, {kEast}},
         "mymod:iron_fence[east=false]"},
        {"stone takes nothing from its neighbours",
         "minecraft:stone",
         {{{kAbove, "minecraft:snow"}}, {}},
         "minecraft:stone"},
    };
    // The checks are EXPECTs, so a failing row prints its description and the remaining rows still
    // run.
    for (const Case& c : cases) {
        EXPECT_EQ(ShapeByNeighbours(c.state, c.around.View()), c.shaped) << c.what;
        // A state without properties has no bracket: find then returns npos and substr keeps the
        // whole string, as for "minecraft:stone".
        const std::string name = c.state.substr(0, c.state.find('['));
        // Asks whether a block of this name can depend on its neighbours, not whether this row
        // changed it: stairs alone come back unchanged and still must answer true. A new row for a
        // block that takes nothing from its neighbours needs its name added to this condition.
        EXPECT_EQ(ShapedByNeighbours(name), name != "mymod:iron_fence" && name != "minecraft:stone")
            << c.what;
    }
}

}  // namespace

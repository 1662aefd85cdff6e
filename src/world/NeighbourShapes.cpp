/*
 * Works out the parts of a block state that depend on the blocks around it. ShapeByNeighbours
 * parses the text into a State, picks a rule by the block's name, lets the rule query the
 * Neighbourhood and set properties, and joins the State back into text. Horizontal directions are
 * indices into kAround, so turns are arithmetic modulo 4. ShapingNeighbours names the cells those
 * rules read and must be kept in step with them: a rule that looks at a new cell needs its bit
 * there too.
 */
#include "world/NeighbourShapes.h"

#include <array>

#include "world/BlockStates.h"

namespace {

constexpr std::string_view kGame = "minecraft:";

struct Direction {
    const char* name;
    int dx, dz;
};
// Around the compass, clockwise seen from above: the next is the clockwise turn.
constexpr std::array<Direction, 4> kAround = {
    {{"north", 0, -1}, {"east", 1, 0}, {"south", 0, 1}, {"west", -1, 0}}};

// Gives -1 for any other text, including the empty string that State::Get returns for a missing
// property; callers test for it before using the index.
int DirectionOf(std::string_view name) {
    for (size_t i = 0; i < kAround.size(); ++i) {
        if (name == kAround[i].name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
// West is 3, and (3 + 2) % 4 = 1, which is east.
int Opposite(int d) {
    return (d + 2) % 4;
}
// Adding 3 turns back by one without going negative: north, 0, becomes 3, west.
int CounterClockwise(int d) {
    return (d + 3) % 4;
}
// North and south have even indices, east and west odd ones.
bool SameAxis(int a, int b) {
    return a % 2 == b % 2;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A state split into its name (without "minecraft:") and properties.
struct State {
    std::string name;
    BlockProperties properties;
    bool game = false;  // of the game's own namespace

    // Empty or unparsable text leaves the name empty and `game` false, so none of the block tests
    // below match it.
    explicit State(const std::string& text) {
        std::string full;
        if (text.empty() || !BlockStates::ParseState(text, full, properties)) {
            return;
        }
        // A name without a namespace counts as the game's. "minecraft:oak_fence" and "oak_fence"
        // both become "oak_fence" with `game` true, while "other:oak_fence" keeps its full name
        // with `game` false.
        game = full.compare(0, kGame.size(), kGame) == 0 || full.find(':') == std::string::npos;
        name = full.compare(0, kGame.size(), kGame) == 0 ? full.substr(kGame.size()) : full;
    }
    std::string Get(std::string_view key) const {
        for (const auto& [k, v] : properties) {
            if (k == key) {
                return v;
            }
        }
        return {};
    }
    // Changes a known property in place, so the order of properties is kept; a new one goes to the
    // end.
    void Set(const std::string& key, const std::string& value) {
        for (auto& [k, v] : properties) {
            if (k == key) {
                v = value;
                return;
            }
        }
        properties.emplace_back(key, value);
    }
    // Puts the namespace back for the game's blocks, even where the text parsed had none.
    std::string Text() const {
        std::string text = (game ? std::string(kGame) : std::string()) + name;
        for (size_t i = 0; i < properties.size(); ++i) {
            text += (i == 0 ? "[" : ",") + properties[i].first + "=" + properties[i].second;
        }
        return properties.empty() ? text : text + "]";
    }
};

bool IsFence(const State& s) {
    return s.game && EndsWith(s.name, "_fence");
}
bool IsGate(const State& s) {
    return s.game && EndsWith(s.name, "_fence_gate");
}
bool IsPane(const State& s) {
    // Tested without a leading underscore, so that plain "glass_pane" matches as well as the
    // coloured ones.
    return s.game && (s.name == "iron_bars" || EndsWith(s.name, "glass_pane"));
}
bool IsWall(const State& s) {
    return s.game && EndsWith(s.name, "_wall");
}
bool IsStairs(const State& s) {
    return s.game && EndsWith(s.name, "_stairs");
}
bool IsWire(const State& s) {
    return s.game && s.name == "redstone_wire";
}
bool IsDoor(const State& s) {
    // The underscore matters: "oak_trapdoor" does not end in "_door".
    return s.game && EndsWith(s.name, "_door");
}
bool IsTallPlant(const State& s) {
    static const char* const kPlants[] = {"sunflower", "lilac",      "rose_bush",
                                          "peony",     "tall_grass", "large_fern"};
    for (const char* plant : kPlants) {
        if (s.game && s.name == plant) {
            return true;
        }
    }
    return false;
}
bool IsSnowy(const State& s) {
    return s.game && (s.name == "grass_block" || s.name == "podzol" || s.name == "mycelium");
}

// Solid blocks that fences, panes and walls still do not join.
bool NeverJoined(const State& s) {
    return s.game && (EndsWith(s.name, "leaves") || EndsWith(s.name, "shulker_box") || s.name == "barrier" ||
                      s.name == "carved_pumpkin" || s.name == "jack_o_lantern" || s.name == "melon" ||
                      s.name == "pumpkin");
}

// A fence gate joins what is beside its posts: on the sides across its facing.
bool GateJoins(const State& gate, int direction) {
    const int facing = DirectionOf(gate.Get("facing"));
    return facing >= 0 && !SameAxis(facing, direction);
}

// What redstone wire runs into besides wire.
bool TakesRedstone(const State& s, int direction) {
    if (!s.game) {
        return false;
    }
    // A repeater takes wire only along the line it faces, front or back; the blocks listed below
    // take it from any side.
    if (s.name == "repeater") {
        const int facing = DirectionOf(s.Get("facing"));
        return facing >= 0 && SameAxis(facing, direction);
    }
    return s.name == "redstone_torch" || s.name == "redstone_wall_torch" || s.name == "redstone_block" ||
           s.name == "lever" || s.name == "comparator" || s.name == "observer" || s.name == "target" ||
           s.name == "daylight_detector" || s.name == "trapped_chest" || EndsWith(s.name, "_button") ||
           EndsWith(s.name, "_pressure_plate");
}

// Finds all four joins before setting anything, because a wall's post depends on the four
// together.
void JoinFenceLike(State& self, const Neighbourhood& around) {
    const bool fence = IsFence(self), wall = IsWall(self);
    bool joined[4];
    for (int d = 0; d < 4; ++d) {
        const auto& [name, dx, dz] = kAround[static_cast<size_t>(d)];
        const State next(around.stateAt(dx, 0, dz));
        bool join;
        if (fence) {
            // A nether brick fence joins only its own kind, and other fences join one another: the
            // comparison holds when both or neither are nether brick. Gates join either sort.
            join = (IsFence(next) &&
                    (next.name == "nether_brick_fence") == (self.name == "nether_brick_fence")) ||
                   (IsGate(next) && GateJoins(next, d));
        } else {
            // Panes and walls join each other freely, but only a wall joins a gate.
            join = IsPane(next) || IsWall(next) || (wall && IsGate(next) && GateJoins(next, d));
        }
        // The empty name rules out air and cells outside the model, whatever solidAt answers.
        joined[d] = join || (!NeverJoined(next) && !next.name.empty() && around.solidAt(dx, 0, dz));
    }
    if (!wall) {
        for (int d = 0; d < 4; ++d) {
            self.Set(kAround[static_cast<size_t>(d)].name, joined[d] ? "true" : "false");
        }
        return;
    }
    // A wall side is tall under a solid block, low otherwise; the post shows unless the wall runs
    // straight through.
    const bool tall = around.solidAt(0, 1, 0);
    for (int d = 0; d < 4; ++d) {
        self.Set(kAround[static_cast<size_t>(d)].name, joined[d] ? (tall ? "tall" : "low") : "none");
    }
    // Joined north and south only, the wall has no post. An end, a corner, a crossing or a wall
    // standing alone has one.
    const bool straight = (joined[0] && joined[2] && !joined[1] && !joined[3]) ||
                          (joined[1] && joined[3] && !joined[0] && !joined[2]);
    self.Set("up", straight ? "false" : "true");
}

void JoinWire(State& self, const Neighbourhood& around) {
    // A solid block on top of the wire stops it from climbing at any side.
    const bool coveredAbove = around.solidAt(0, 1, 0);
    std::string side[4];
    int joined = 0;
    for (int d = 0; d < 4; ++d) {
        const auto& [name, dx, dz] = kAround[static_cast<size_t>(d)];
        const State next(around.stateAt(dx, 0, dz));
        const bool solid = around.solidAt(dx, 0, dz);
        side[d] = "none";
        if (IsWire(next) || TakesRedstone(next, d)) {
            side[d] = "side";
        } else if (!coveredAbove && IsWire(State(around.stateAt(dx, 1, dz)))) {
            side[d] = solid ? "up" : "side";  // climbs the block beside
        } else if (!solid && IsWire(State(around.stateAt(dx, -1, dz)))) {
            side[d] = "side";  // runs down to the wire below
        }
        joined += side[d] != "none" ? 1 : 0;
    }
    // Wire alone is a cross; wire joined on one side runs straight through.
    for (int d = 0; d < 4; ++d) {
        // Needs the count from the finished first pass. If only north joined, south becomes "side"
        // as well, and east and west stay "none".
        if (joined == 0 || (joined == 1 && side[Opposite(d)] != "none")) {
            side[d] = "side";
        }
        self.Set(kAround[static_cast<size_t>(d)].name, side[d]);
    }
}

void ShapeStairs(State& self, const Neighbourhood& around) {
    const int facing = DirectionOf(self.Get("facing"));
    if (facing < 0) {
        return;
    }
    const std::string half = self.Get("half");
    auto stairsAt = [&](int d) { return State(around.stateAt(kAround[d].dx, 0, kAround[d].dz)); };
    // Whether the stairs on side `d` (if any) leave this one free to turn.
    auto free = [&](int d) {
        const State next = stairsAt(d);
        // Stairs there with the same facing and half continue a straight run with this one, so it
        // must not turn.
        return !IsStairs(next) || next.Get("facing") != self.Get("facing") || next.Get("half") != half;
    };
    std::string shape = "straight";
    const State behind = stairsAt(facing);
    const State front = stairsAt(Opposite(facing));
    const int behindFacing = DirectionOf(behind.Get("facing"));
    const int frontFacing = DirectionOf(front.Get("facing"));
    // The stairs behind are tried first, so an outer corner wins over an inner one. For stairs
    // facing north, stairs to the north facing west are one turn counterclockwise and give
    // "outer_left", unless matching stairs stand to the east.
    if (IsStairs(behind) && behind.Get("half") == half && behindFacing >= 0 &&
        !SameAxis(behindFacing, facing) && free(Opposite(behindFacing))) {
        shape = behindFacing == CounterClockwise(facing) ? "outer_left" : "outer_right";
    } else if (IsStairs(front) && front.Get("half") == half && frontFacing >= 0 &&
               !SameAxis(frontFacing, facing) && free(frontFacing)) {
        shape = frontFacing == CounterClockwise(facing) ? "inner_left" : "inner_right";
    }
    // Set in every case, so a stale corner goes back to "straight".
    self.Set("shape", shape);
}

// The upper half of a door or tall plant is what its lower half is; a door's hinge is its upper
// half's.
void MatchHalves(State& self, const Neighbourhood& around) {
    // Each half copies only what the other is the source for: a door's upper half takes facing,
    // open and powered, its lower half takes the hinge. The result therefore does not depend on
    // which half is shaped first.
    const std::string half = self.Get("half");
    if (half == "upper") {
        const State below(around.stateAt(0, -1, 0));
        if (IsDoor(self) && below.name == self.name && below.Get("half") == "lower") {
            for (const char* key : {"facing", "open", "powered"}) {
                self.Set(key, below.Get(key));
            }
        } else if (IsTallPlant(self) && IsTallPlant(below) && below.Get("half") == "lower") {
            // Here the name itself changes: an upper half read as one plant becomes the plant it
            // stands on. A door must already match by name.
            self.name = below.name;
        }
    } else if (half == "lower" && IsDoor(self)) {
        const State above(around.stateAt(0, 1, 0));
        if (above.name == self.name && above.Get("half") == "upper") {
            self.Set("hinge", above.Get("hinge"));
        }
    }
}

}  // namespace

// The order is part of the contract: the masks in ShapingNeighbours count on the sides being
// entries 1 to 4, above 5 and below 6.
const int kShapingOffsets[kShapingCells][3] = {{0, 0, 0},  {1, 0, 0},  {-1, 0, 0},  {0, 0, 1},  {0, 0, -1},
                                               {0, 1, 0},  {0, -1, 0}, {1, 1, 0},   {-1, 1, 0}, {0, 1, 1},
                                               {0, 1, -1}, {1, -1, 0}, {-1, -1, 0}, {0, -1, 1}, {0, -1, -1}};

uint32_t ShapingNeighbours(std::string_view name) {
    // 0x1E is binary 11110, bits 1 to 4.
    constexpr uint32_t kSelf = 1u, kSides = 0x1Eu, kAbove = 1u << 5, kBelow = 1u << 6;
    const State s{std::string(name)};
    if (IsWire(s)) {
        return (1u << kShapingCells) - 1;  // the wire beside, above and below its sides too
    }
    if (IsWall(s)) {
        // The cell above decides between tall and low sides.
        return kSelf | kSides | kAbove;
    }
    if (IsFence(s) || IsPane(s) || IsStairs(s)) {
        return kSelf | kSides;
    }
    if (IsSnowy(s)) {
        return kSelf | kAbove;
    }
    if (IsDoor(s) || IsTallPlant(s)) {
        // The name does not tell which half the block is, so both cells are included.
        return kSelf | kAbove | kBelow;
    }
    return 0;
}

bool ShapedByNeighbours(std::string_view name) {
    return ShapingNeighbours(name) != 0;
}

std::string ShapeByNeighbours(const std::string& state, const Neighbourhood& around) {
    State self(state);
    if (IsFence(self) || IsPane(self) || IsWall(self)) {
        JoinFenceLike(self, around);
    } else if (IsWire(self)) {
        JoinWire(self, around);
    } else if (IsStairs(self)) {
        ShapeStairs(self, around);
    } else if (IsSnowy(self)) {
        const State above(around.stateAt(0, 1, 0));
        self.Set("snowy", above.game && (above.name == "snow" || above.name == "snow_block" ||
                                         above.name == "powder_snow")
                              ? "true"
                              : "false");
    } else if (IsDoor(self) || IsTallPlant(self)) {
        MatchHalves(self, around);
    } else {
        // Handed back as given and not rebuilt from the State, so text that did not parse is not
        // lost.
        return state;
    }
    return self.Text();
}

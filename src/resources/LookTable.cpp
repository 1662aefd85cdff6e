/*
 * Turns blocks, as the packs' looks draw them, into textured faces. Find gives a block's baked
 * look; Draw first swaps it for the one its neighbours make of it where it is so shaped, then
 * DrawAs leaves out sides hidden by neighbours and sends each remaining quad through MakeQuadFace
 * to the renderer. QuadsOf and ShapedQuadsAt take the same looks through MakeQuadFace too, but
 * return quads free of position, with the hiding and corner shading left to the caller. Textures
 * are shared between threads under the table's lock, while each thread keeps its own memory of
 * what it has already looked up, tied to one table by its generation.
 */
#include "resources/LookTable.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <unordered_map>

#include "geometry/Box.h"
#include "geometry/Face.h"
#include "looks/BlockStateDefinition.h"
#include "mesh/CubeTable.h"
#include "mesh/HiddenBlocks.h"
#include "mesh/QuadLook.h"
#include "render/GLTexture.h"
#include "render/RendererBase.h"
#include "resources/PackTextures.h"
#include "resources/Tints.h"
#include "world/BlockStates.h"
#include "world/MemoryBudget.h"
#include "world/NeighbourShapes.h"
#include "world/Schematic.h"

namespace {
// The order of the rows matters: opposite sides are neighbours in it, so side ^ 1 is the side
// facing back (2, z - 1, gives 3, z + 1), and MakeQuadFace works out a side's axis and plane from
// its index.
constexpr int kStep[kSides][3] = {{0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}};
// The Box face of each Side.
constexpr int8_t kBoxFace[kSides] = {Box::Bottom, Box::Top, Box::North, Box::South, Box::West, Box::East};
}  // namespace

// Each building thread's textures by the address of a baked quad's texture name (which lives as
// long as the looks), so that a face finds its texture without the table's lock; emptied when
// another table is made.
struct LookTable::ThreadMemory {
    // 0 belongs to no table: the counter is raised before it is read, so the first table gets 1
    // and a fresh memory never matches by chance.
    uint64_t generation = 0;
    // A null texture is remembered as well, so a missing one costs a single search per thread.
    std::unordered_map<const std::string*, std::pair<ITexture*, TextureAlpha>> byName;
    std::unordered_map<std::string, const BakedBlock*> byShapedState;  // null: the packs do not draw it
    const BakedBlock* water = nullptr;  // still water, once known; null when the packs have none
    bool waterKnown = false;
    // Owned here: the pointers QuadsOf hands out hold until this thread first uses another table.
    std::unordered_map<const BakedBlock*, std::unique_ptr<QuadLook>> quads;  // null: not as quads
};
namespace {
// One memory per thread, not per table: a thread that goes back and forth between two tables
// empties it at each change.
thread_local LookTable::ThreadMemory threadMemory;
// Tables are told apart by number and not by address, since a new table may be made where a
// deleted one stood. Atomic, so that tables made on different threads get different numbers.
std::atomic<uint64_t> lastGeneration{0};
}  // namespace

LookTable::LookTable(std::unique_ptr<PackStack> packs, RendererBase& owner, const CubeTable& declared,
                     std::function<void(const std::string&)> sayer)
    : renderer(owner), cubes(declared), say(std::move(sayer)), generation(++lastGeneration) {
    // Which sides a block covers depends on its textures' alpha: the table loads them (the looks'
    // lock, then the table's).
    looks = std::make_unique<BlockLooks>(
        std::move(packs), [this](const std::string& location) { return FindTexture(location).alpha; });
    // The packs were moved into the looks above, so they are reached through them, and the looks
    // have to exist first.
    tints = std::make_unique<Tints>(looks->Packs());
}

LookTable::~LookTable() {
    // The looks go first: the function they were given calls FindTexture, which uses the map
    // emptied of its textures below.
    looks.reset();
    for (auto& [location, look] : textures) {
        if (look.texture != nullptr) {
            if (look.texture->GetWidth() >= 0) {
                look.texture->Delete();
            }
            delete look.texture;
        }
    }
}

// Called by Find alone. Lookups made on the looks directly, as in NeighbourCovers or ShapedBlock,
// do not pass through here.
void LookTable::SayMessages() {
    for (const std::string& message : looks->TakeMessages()) {
        say(message);
    }
}

const BakedBlock* LookTable::Find(Schematic& schematic, const Block& block, const Point3i& position,
                                  bool byState) {
    // The state's name is handed over as a function, so that the text is built only if the looks
    // ask for it.
    const BakedBlock* baked = looks->Find(
        block, [&] { return schematic.BlockStateName(position.X, position.Y, position.Z); }, byState);
    SayMessages();
    return baked;
}

LookTable::LookTexture LookTable::FindTexture(const std::string& location) {
    // Held through the loading too, so that two threads asking for one texture load it once, the
    // second waiting for the first. The sayer is called under this lock as well and must not lead
    // back here: a std::mutex cannot be taken twice by one thread.
    std::lock_guard<std::mutex> hold(lock);
    const auto found = textures.find(location);
    if (found != textures.end()) {
        return found->second;
    }
    // The entry is made before anything can fail. Each early return below leaves it without a
    // texture, and the next call finds it and returns at once, so the error is not said again.
    LookTexture& look = textures[location];
    RgbaImage image;
    std::string error;
    if (!ReadPackTexture(looks->Packs(), location, image, error)) {
        say(error);
        return look;
    }
    // The packs' textures take at most a quarter of the memory limit between them (with their
    // smaller levels, a third more again on the GPU); those past it are left out, said once.
    const uint64_t bytes = static_cast<uint64_t>(image.pixels.size());
    // With a limit of 1 GiB the textures may take 256 MiB: 1024 images of 256 x 256 (262144 bytes
    // each) just fit, and one more does not. What is left out adds nothing to textureBytes.
    if (textureBytes + bytes > MemoryBudget() / 4) {
        if (!texturesPastBudget) {
            texturesPastBudget = true;
            say(location + ": the packs' textures take more than a quarter of the memory limit of " +
                MemoryText(MemoryBudget()) +
                " (--memory-limit): this one and those after it are "
                "left out");
        }
        return look;
    }
    textureBytes += bytes;
    look.alpha = AlphaOf(image);
    look.texture = renderer.CreateTexture();
    look.texture->LoadFromPixels(image.pixels.data(), image.width, image.height);
    return look;
}

// Whether the block next to `side` hides it. The neighbour is asked about its side that faces
// back: for side 1 (up) that is bit 0 (down) of the block above. Where the packs have no look for
// the neighbour, the cube table decides.
bool LookTable::NeighbourCovers(Schematic& schematic, const Point3i& position, int side) {
    const Point3i at{position.X + kStep[side][0], position.Y + kStep[side][1], position.Z + kStep[side][2]};
    const Block& neighbour = schematic.GetBlock(at.X, at.Y, at.Z);
    if (MeshedAsAir(neighbour.ID)) {
        return false;  // what draws nothing covers nothing, whatever a pack makes of it
    }
    if (const BakedBlock* other =
            looks->Find(neighbour, [&] { return schematic.BlockStateName(at.X, at.Y, at.Z); })) {
        return (other->coveredSides >> (side ^ 1) & 1) != 0;
    }
    return cubes.IsOpaque(neighbour);
}

// This thread's memory, emptied first if another table used it last. Within one table the
// reference stays good across nested calls, as when QuadsOf holds it while MakeQuadFace asks for
// it again.
LookTable::ThreadMemory& LookTable::Memory() {
    ThreadMemory& known = threadMemory;
    if (known.generation != generation) {
        known = ThreadMemory{};
        known.generation = generation;
    }
    return known;
}

void LookTable::Draw(Schematic& schematic, RendererBase& target, const BakedBlock& baked,
                     const Point3i& position) {
    DrawAs(schematic, target, baked.shapedByNeighbours ? ShapedBlock(schematic, baked, position) : baked,
           position);
}

// Builds the text of the state the block has among its neighbours and finds the look for it. If
// the packs do not draw that state, the block keeps the look it came with, so the result is never
// null.
const BakedBlock& LookTable::ShapedBlock(Schematic& schematic, const BakedBlock& baked,
                                         const Point3i& position) {
    // The state its neighbours make of the block, baked once per thread's first sight of it.
    Neighbourhood around;
    around.stateAt = [&](int dx, int dy, int dz) {
        return schematic.BlockStateName(position.X + dx, position.Y + dy, position.Z + dz);
    };
    // An offset is turned back into a side so that solidity is judged by NeighbourCovers: the
    // neighbour counts as solid when its side towards this block is covered.
    around.solidAt = [&](int dx, int dy, int dz) {
        for (int side = 0; side < kSides; ++side) {
            if (kStep[side][0] == dx && kStep[side][1] == dy && kStep[side][2] == dz) {
                return NeighbourCovers(schematic, position, side);
            }
        }
        return false;  // asked of the six neighbours only
    };
    const PaletteState& stored = schematic.StateAt(position.X, position.Y, position.Z);
    std::string state = ShapeByNeighbours(BlockStates::Game().WithDefaults(stored.text), around);
    // Classic blocks and those stored without properties take the neighbours' shape whole.
    // Otherwise, if the file stores north=false and the neighbours give north=true and east=true,
    // the block is drawn with north=false and east=true. A stored property that the shaped state
    // lacks is not added.
    if (!stored.classic && !stored.properties.empty()) {
        // What the file stores stands; only what it leaves out is worked out from the neighbours.
        std::string name;
        BlockProperties shaped;
        if (BlockStates::ParseState(state, name, shaped)) {
            for (auto& [key, value] : shaped) {
                for (const auto& [storedKey, storedValue] : stored.properties) {
                    if (storedKey == key) {
                        value = storedValue;
                    }
                }
            }
            state = name;
            // Written back as name[a=1,b=2], or the bare name when there are no properties,
            // because this text is both the key of the memory and what FindState reads.
            for (size_t i = 0; i < shaped.size(); ++i) {
                state += (i == 0 ? "[" : ",") + shaped[i].first + "=" + shaped[i].second;
            }
            state += shaped.empty() ? "" : "]";
        }
    }
    auto& known = Memory().byShapedState;
    auto found = known.find(state);
    if (found == known.end()) {
        found = known.emplace(state, looks->FindState(state)).first;
    }
    return found->second != nullptr ? *found->second : baked;
}

// ShapedBlock may return a look still marked as shaped by neighbours, which QuadsOf would refuse;
// the last argument tells it that the shaping is done.
const QuadLook* LookTable::ShapedQuadsAt(Schematic& schematic, const BakedBlock& baked,
                                         const Point3i& position) {
    return QuadsOf(schematic, ShapedBlock(schematic, baked, position), position, true);
}

void LookTable::DrawAs(Schematic& schematic, RendererBase& target, const BakedBlock& baked,
                       const Point3i& position) {
    auto stateOfThis = [&] {
        std::string name;
        BlockProperties listed;
        BlockStates::ParseState(schematic.BlockStateName(position.X, position.Y, position.Z), name, listed);
        return StateProperties(listed.begin(), listed.end());
    };
    if (baked.fluid != BakedBlock::NoFluid) {
        const StateProperties state = stateOfThis();
        // A fluid without a level is drawn as level 0, a source.
        const auto level = state.find("level");
        DrawFluid(schematic, target, baked, position,
                  level == state.end() ? 0 : std::atoi(level->second.c_str()), 0);
        return;
    }
    // Worked out at the first tinted quad that shows and then kept for the block's other quads,
    // which share its name and state. A block with no such quad never has its state parsed for it.
    std::array<uint8_t, 3> tint{255, 255, 255};
    bool tintKnown = false;
    for (const BakedPart& part : baked.parts) {
        for (const BakedQuad& quad : BlockLooks::Pick(part, position.X, position.Y, position.Z)) {
            // Quads without a cullface are drawn whatever stands around the block.
            if (quad.cullface >= 0 && NeighbourCovers(schematic, position, quad.cullface)) {
                continue;
            }
            if (quad.tintindex >= 0 && !tintKnown) {
                tint = tints->Of(baked.name, stateOfThis());
                tintKnown = true;
            }
            const std::array<uint8_t, 3> white{255, 255, 255};
            DrawQuad(target, quad, quad.tintindex >= 0 ? tint : white, 255, schematic, position,
                     baked.ambientOcclusion);
        }
    }
    if (schematic.IsWaterlogged(position.X, position.Y, position.Z)) {
        // The water a waterlogged block holds: a source's, but for the sides the block covers.
        ThreadMemory& known = Memory();
        // A flag of its own is needed because a null water is an answer too: the packs have none,
        // and they are not asked again.
        if (!known.waterKnown) {
            known.water = looks->FindState("minecraft:water[level=0]");
            known.waterKnown = true;
        }
        if (known.water != nullptr) {
            DrawFluid(schematic, target, *known.water, position, 0, baked.coveredSides);
        }
    }
}

void LookTable::DrawFluid(Schematic& schematic, RendererBase& target, const BakedBlock& baked,
                          const Point3i& position, int n, uint8_t coveredWithin) {
    // A source's top at 8/9 of the block, flowing fluid of level n at (8 - n) / 9, full under
    // the same fluid; no face against the same fluid (a waterlogged block holds water too).
    auto sameFluid = [&](int side) {
        const Point3i at{position.X + kStep[side][0], position.Y + kStep[side][1],
                         position.Z + kStep[side][2]};
        const Block& neighbour = schematic.GetBlock(at.X, at.Y, at.Z);
        if (neighbour.ID == 0) {
            return false;
        }
        const BakedBlock* other =
            looks->Find(neighbour, [&] { return schematic.BlockStateName(at.X, at.Y, at.Z); });
        // Only water joins a waterlogged neighbour; any other fluid still shows its face against
        // one.
        return (other != nullptr && other->fluid == baked.fluid) ||
               (baked.fluid == BakedBlock::Water && schematic.IsWaterlogged(at.X, at.Y, at.Z));
    };
    // Level 1 stands 7/9 high and level 7 stands 1/9; 0 and everything outside 1 to 7 gets a
    // source's 8/9.
    const float height = sameFluid(static_cast<int>(Side::Up)) ? 1.0f
                         : n >= 1 && n <= 7                    ? (8 - n) / 9.0f
                                                               : 8 / 9.0f;
    const bool water = baked.fluid == BakedBlock::Water;
    const std::array<uint8_t, 3> tint =
        water ? tints->Of(baked.name, StateProperties{{"level", std::to_string(n)}})
              : std::array<uint8_t, 3>{255, 255, 255};
    for (const BakedQuad& quad : looks->FluidQuads(baked.fluid, height)) {
        const int side = quad.cullface;
        // The top shows unless the fluid reaches the block above and that covers it.
        const bool top = side == static_cast<int>(Side::Up);
        // Each fluid quad has to name its side, as it is used as a shift and as an index into
        // kStep. A top at 8/9 lies below the block above, so even a solid block there does not
        // hide it; at full height it does.
        if ((coveredWithin >> side & 1) != 0 || sameFluid(side) ||
            ((!top || height == 1.0f) && NeighbourCovers(schematic, position, side))) {
            continue;
        }
        DrawQuad(target, quad, tint, water ? 180 : 255, schematic, position, false);
    }
}

// Fills `face` from a baked quad, or returns false when the quad has no texture to draw with.
// `lit` only reports whether the corners are to be shaded by the blocks around: DrawQuad does so
// at once, QuadsOf passes it on as lightSide.
bool LookTable::MakeQuadFace(const BakedQuad& quad, const std::array<uint8_t, 3>& colour, uint8_t opaqueAlpha,
                             bool occluded, Face& face, bool& lit) {
    ThreadMemory& known = Memory();
    auto found = known.byName.find(&quad.texture);
    if (found == known.byName.end()) {
        const LookTexture loaded = FindTexture(quad.texture);
        found = known.byName.emplace(&quad.texture, std::make_pair(loaded.texture, loaded.alpha)).first;
    }
    ITexture* texture = found->second.first;
    if (texture == nullptr) {
        return false;  // said once when it was looked for
    }
    for (size_t k = 0; k < 4; ++k) {
        const auto& c = quad.corners[k];
        // From a unit block with y upwards to box units of 16 with y downwards: (0, 1, 0.5)
        // becomes (0, 0, 8).
        face.Corners[k] = {16 * c[0], 16 * (1 - c[1]), 16 * c[2]};
        face.TexCoords[k] = quad.uv[k];
    }
    face.Texture = texture;
    face.Unshaded = !quad.shade;
    // A colour alpha below full is what has a face drawn see-through, blended after the rest.
    face.Color = {
        colour[0], colour[1], colour[2],
        found->second.second == TextureAlpha::SeeThrough ? std::min<uint8_t>(opaqueAlpha, 254) : opaqueAlpha};
    lit = false;
    // Corner shading looks at the layer of blocks just outside the face, so it fits only a quad
    // lying in the block's own boundary. Facing 1 (up) gives axis y and plane 1: the top of a full
    // block passes, one at half height does not. The small tolerance takes up rounding.
    if (occluded && quad.facing >= 0) {
        const int axis = quad.facing < 2 ? 1 : quad.facing < 4 ? 2 : 0;
        const float plane = quad.facing % 2 == 0 ? 0.0f : 1.0f;
        bool onBoundary = true;
        for (const auto& c : quad.corners) {
            onBoundary = onBoundary && std::abs(c[static_cast<size_t>(axis)] - plane) < 1e-4f;
        }
        lit = onBoundary;
    }
    return true;
}

void LookTable::DrawQuad(RendererBase& target, const BakedQuad& quad, const std::array<uint8_t, 3>& colour,
                         uint8_t opaqueAlpha, Schematic& schematic, const Point3i& position, bool occluded) {
    Face face;
    bool lit = false;
    if (!MakeQuadFace(quad, colour, opaqueAlpha, occluded, face, lit)) {
        return;
    }
    if (lit) {
        // Comes after MakeQuadFace because it reads the face's corners, in box units, to tell
        // which blocks lie around each.
        ShadeCorners(schematic, cubes, this, position, kStep[quad.facing], face);
    }
    target.Draw(face, false);
}

// The covered sides as a mask by Box face: the looks number their bits by Side, so each set bit is
// moved to the place kBoxFace gives it.
uint8_t LookTable::CoversOf(const BakedBlock& baked) {
    uint8_t covers = 0;
    for (int side = 0; side < kSides; ++side) {
        if ((baked.coveredSides >> side & 1) != 0) {
            covers |= static_cast<uint8_t>(1 << kBoxFace[side]);
        }
    }
    return covers;
}

// The look as ready quads, made once per thread and look and null where quads cannot stand for it:
// fluids, and blocks whose shaping by neighbours is still to be done. The tint comes from the
// block at which the thread first meets the look and is then kept, so blocks sharing a look must
// share a tint.
const QuadLook* LookTable::QuadsOf(Schematic& schematic, const BakedBlock& baked, const Point3i& position,
                                   bool shaped) {
    if ((baked.shapedByNeighbours && !shaped) || baked.fluid != BakedBlock::NoFluid) {
        return nullptr;
    }
    ThreadMemory& known = Memory();
    auto found = known.quads.find(&baked);
    if (found != known.quads.end()) {
        return found->second.get();
    }
    auto made = std::make_unique<QuadLook>();
    std::array<uint8_t, 3> tint{255, 255, 255};
    bool tintKnown = false;
    for (const BakedPart& part : baked.parts) {
        QuadPart& quads = made->parts.emplace_back();
        quads.weights = part.weights;
        // Every alternative is kept, with the part's weights, since the choice among them depends
        // on the position and these quads serve many positions.
        for (const std::vector<BakedQuad>& alternative : part.alternatives) {
            std::vector<LookQuad>& drawn = quads.alternatives.emplace_back();
            for (const BakedQuad& quad : alternative) {
                if (quad.tintindex >= 0 && !tintKnown) {
                    std::string name;
                    BlockProperties listed;
                    BlockStates::ParseState(schematic.BlockStateName(position.X, position.Y, position.Z),
                                            name, listed);
                    tint = tints->Of(baked.name, StateProperties(listed.begin(), listed.end()));
                    tintKnown = true;
                }
                const std::array<uint8_t, 3> white{255, 255, 255};
                Face face;
                bool lit = false;
                if (!MakeQuadFace(quad, quad.tintindex >= 0 ? tint : white, 255, baked.ambientOcclusion, face,
                                  lit)) {
                    continue;  // its texture is missing (and was said)
                }
                LookQuad look;
                look.texture = face.Texture;
                for (size_t c = 0; c < 4; ++c) {
                    look.face.corners[c] = face.Corners[c];
                    look.face.texCoords[c][0] = face.TexCoords[c][0];
                    look.face.texCoords[c][1] = face.TexCoords[c][1];
                    look.face.shade[c] = face.Shade[c];
                }
                look.face.color = face.Color;
                look.face.unshaded = face.Unshaded;
                // Both sides are Box faces, -1 for none. Neither the neighbours nor the light are
                // looked at here, as they differ from place to place.
                look.cullSide = quad.cullface >= 0 ? kBoxFace[quad.cullface] : -1;
                look.lightSide = lit ? kBoxFace[quad.facing] : -1;
                drawn.push_back(look);
            }
        }
    }
    return known.quads.emplace(&baked, std::move(made)).first->second.get();
}

// Darkens each corner of a face by the blocks that meet at it in the layer in front of the face.
// The normal must have exactly one axis that is not 0, so that two are left to lie across the
// face.
void ShadeCorners(Schematic& schematic, const CubeTable& cubes, LookTable* looks, const Point3i& position,
                  const int (&normal)[3], Face& face) {
    // Indexed by the number of occluders, 0 to 3.
    static constexpr uint8_t kLight[4] = {255, 205, 165, 128};  // by occluders around the corner
    const Point3i layer{position.X + normal[0], position.Y + normal[1], position.Z + normal[2]};
    auto opaque = [&](const int(&step)[3]) {
        const Point3i at{layer.X + step[0], layer.Y + step[1], layer.Z + step[2]};
        const Block& block = schematic.GetBlock(at.X, at.Y, at.Z);
        if (MeshedAsAir(block.ID)) {
            return false;  // drawn as air, it shuts no light out
        }
        if (looks != nullptr) {
            if (const BakedBlock* baked = looks->Find(schematic, block, at)) {
                // With looks, only a block covering all six sides (mask 63) shuts light out; one
                // with a single open side does not.
                return baked->coveredSides == (1 << kSides) - 1;
            }
        }
        return cubes.IsOpaque(block);
    };
    for (int c = 0; c < 4; ++c) {
        // The corner's side of the block on each axis across the face (box y runs downwards).
        const Point3f& corner = face.Corners[static_cast<size_t>(c)];
        // For the top face's corner (16, 0, 16) this gives 1, 1, 1: y 0 is the upper end.
        const int side[3] = {corner.X > 8 ? 1 : -1, corner.Y < 8 ? 1 : -1, corner.Z > 8 ? 1 : -1};
        int across[2];
        int n = 0;
        for (int axis = 0; axis < 3 && n < 2; ++axis) {
            if (normal[axis] == 0) {
                across[n++] = axis;
            }
        }
        int first[3] = {0, 0, 0}, second[3] = {0, 0, 0}, diagonal[3] = {0, 0, 0};
        // For that corner and the normal (0, 1, 0), the axes across are x and z, and the blocks
        // asked about lie at (1, 0, 0), (0, 0, 1) and (1, 0, 1) from the block above.
        first[across[0]] = diagonal[across[0]] = side[across[0]];
        second[across[1]] = diagonal[across[1]] = side[across[1]];
        const bool a = opaque(first), b = opaque(second);
        // Two opaque blocks beside the corner close it off whatever stands diagonally, so it gets
        // the darkest light, 128, without a look at the diagonal. One of them and the diagonal
        // make 2, which is 165.
        const int occluders = a && b ? 3 : int(a) + int(b) + int(opaque(diagonal));
        face.Shade[static_cast<size_t>(c)] = kLight[occluders];
    }
}

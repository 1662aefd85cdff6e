#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "looks/BlockModel.h"
#include "looks/BlockStateDefinition.h"
#include "looks/ModelBaker.h"
#include "looks/PackStack.h"
#include "world/Block.h"

// What one model of a block state draws, and which of them a position picks.
struct BakedPart {
    std::vector<int> weights;                          // one per alternative
    std::vector<std::vector<BakedQuad>> alternatives;  // baked once
};

// A block state as the packs draw it: every part (one for variants, each applying part of a
// multipart), the sides of the block its quads cover whole (bit per Side; a side whose texture
// may show through does not count), and the block's name for its tint.
struct BakedBlock {
    std::string name;  // "minecraft:grass_block"
    std::vector<BakedPart> parts;
    bool ambientOcclusion = true;
    uint8_t coveredSides = 0;
    // Part of its look comes from its neighbours (see NeighbourShapes.h): the state drawn at a
    // position is the one its neighbours make of it.
    bool shapedByNeighbours = false;
    // Water and lava have no model: they are drawn from their still texture as a box whose top
    // follows the level (see FluidQuads). 0 for other blocks.
    enum Fluid { NoFluid, Water, Lava } fluid = NoFluid;
};

// Whether a texture's pixels may show what is behind: none (opaque), some wholly (cut-out: alpha
// 0 or 255 only), or some in part (see-through).
enum class TextureAlpha { Opaque, CutOut, SeeThrough };

// The looks of block states from a pack stack, baked once per block state and kept: block state
// files of every pack combined (the top-most covering a state wins), models resolved and baked.
// A state that no pack covers, or whose models are broken, has no looks here (null): the next
// source of looks draws it. Each broken file is said once (TakeMessages). Any thread.
class BlockLooks {
public:
    // `alphaOf` says how a texture (resource location) lets light through; it decides which sides
    // a block covers whole. The stack is owned from now on.
    BlockLooks(std::unique_ptr<PackStack> packs, std::function<TextureAlpha(const std::string&)> alphaOf);
    ~BlockLooks();

    // The looks of `block`, whose state `stateOf` names ("minecraft:oak_stairs[facing=east]") when
    // it is first asked for; null when the packs do not draw it. The result lives as long as this.
    // `byState`: the state is one of several with the view `block` (a mod's block in its states):
    // its looks are found by the state itself, every time.
    const BakedBlock* Find(const Block& block, const std::function<std::string()>& stateOf,
                           bool byState = false);
    // The same for a state by name, without the cache by id.
    const BakedBlock* FindState(const std::string& state);

    const PackStack& Packs() const { return *packStack; }
    ModelLibrary& Models() { return modelLibrary; }
    // Messages about broken pack files not yet taken, each said once.
    std::vector<std::string> TakeMessages();

    // The faces of a fluid box `height` blocks high (above 0, at most 1), one per side in Side
    // order, each with its side as its cull side; made once per height.
    const std::vector<BakedQuad>& FluidQuads(BakedBlock::Fluid fluid, float height);
    // The texture a fluid is drawn with.
    static const char* FluidTexture(BakedBlock::Fluid fluid);

    // The quads of one part a position picks.
    static const std::vector<BakedQuad>& Pick(const BakedPart& part, int x, int y, int z);

private:
    std::unique_ptr<PackStack> packStack;
    std::function<TextureAlpha(const std::string&)> textureAlpha;
    ModelLibrary modelLibrary;

    std::mutex lock;  // guards everything below
    std::map<std::string, std::vector<BlockStateDefinition>>
        stateDefinitions;                                             // by block name, top-most first
    std::map<std::string, std::unique_ptr<BakedBlock>> bakedByState;  // null: not drawn by the packs
    std::set<std::string> saidOnce;
    std::map<std::pair<int, float>, std::vector<BakedQuad>> fluidQuads;
    std::vector<std::string> messages;
    std::atomic<bool> hasMessages{false};  // messages is not empty

    // By id, then data: the block's looks once known, kNotDrawn when the packs have none.
    std::unique_ptr<std::atomic<std::atomic<const BakedBlock*>*>[]> byId;

    void Say(const std::string& message);
    const std::vector<BlockStateDefinition>& Definitions(const std::string& name);
    const BakedBlock* BakeLocked(const std::string& given);
    uint8_t CoveredSides(const BakedBlock& block);
};

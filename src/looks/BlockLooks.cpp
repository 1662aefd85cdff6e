/*
 * Turns a block, or a state such as "minecraft:oak_stairs[facing=east]", into baked quads from a
 * stack of packs, and remembers the answer even when there is none. A lookup by id and data first
 * tries a table that needs no lock; then, under one mutex, a map by full state; and last the block
 * state files, the resolved models and the baker. Failures come back as null, and broken files
 * leave a message to be collected later. The state map owns the results and keeps them until the
 * object goes, so callers hold plain pointers.
 */
#include "looks/BlockLooks.h"

#include "world/Printable.h"

#include <algorithm>
#include <bitset>
#include <cmath>

#include "world/BlockStates.h"
#include "world/GameVersions.h"
#include "world/NeighbourShapes.h"

namespace {

// The state under the names the game's other releases give its block, its properties kept.
std::vector<std::string> OtherNames(const std::string& state) {
    constexpr std::string_view kGame = "minecraft:";
    if (state.compare(0, kGame.size(), kGame) != 0) {
        return {};
    }
    // The state is cut at the bracket so that only the name is looked up:
    // "minecraft:chain[axis=y]" gives "chain" and "[axis=y]", and the second is put back unchanged
    // behind the other name.
    const size_t bracket = state.find('[');
    const std::string name =
        state.substr(kGame.size(), bracket == std::string::npos ? std::string::npos : bracket - kGame.size());
    const std::string rest = bracket == std::string::npos ? "" : state.substr(bracket);
    const GameVersions& versions = GameVersions::Table();
    std::vector<std::string> others;
    for (const std::string& other :
         {versions.Renamed(name, 0, versions.Newest()), versions.Renamed(name, versions.Newest(), 0)}) {
        // A name that did not change is dropped, since the caller has already tried the state
        // under it.
        if (other != name) {
            others.push_back(std::string(kGame) + other + rest);
        }
    }
    return others;
}

// The outer table has a slot for each id from the start; a row of kData slots is added only when a
// block of that id is first looked up.
constexpr size_t kIds = 65536;
constexpr size_t kData = 256;

// Marks the ids whose looks are known to come from elsewhere.
const BakedBlock kNotDrawn{};

}  // namespace

// The model library keeps a reference to the stack, so packStack must stay declared before
// modelLibrary: members are built in that order and destroyed in reverse.
BlockLooks::BlockLooks(std::unique_ptr<PackStack> packs,
                       std::function<TextureAlpha(const std::string&)> alphaOf)
    : packStack(std::move(packs)),
      textureAlpha(std::move(alphaOf)),
      modelLibrary(*packStack),
      byId(std::make_unique<std::atomic<std::atomic<const BakedBlock*>*>[]>(kIds)) {
    for (size_t i = 0; i < kIds; ++i) {
        byId[i].store(nullptr, std::memory_order_relaxed);
    }
    // The releases' names of blocks are read here, with the looks, not by the first block built.
    (void)GameVersions::Table();
}

// Only the rows are freed here, as bakedByState owns the looks they point to. No other thread may
// still be using the object.
BlockLooks::~BlockLooks() {
    for (size_t i = 0; i < kIds; ++i) {
        delete[] byId[i].load(std::memory_order_relaxed);
    }
}

// The caller must hold the lock. saidOnce is not emptied when messages are taken, so a message
// already handed out does not come back.
void BlockLooks::Say(const std::string& raw) {
    // What a pack says may quote its own files: printable, and never echoed whole.
    const std::string message = Printable(raw, 600);
    if (saidOnce.insert(message).second) {
        messages.push_back(message);
        hasMessages.store(true, std::memory_order_release);
    }
}

std::vector<std::string> BlockLooks::TakeMessages() {
    // The flag lets a caller that polls often leave without the lock when there is nothing to
    // take. It is cleared under the lock that Say runs under, so a message added meanwhile is not
    // lost.
    if (!hasMessages.load(std::memory_order_acquire)) {
        return {};
    }
    std::lock_guard<std::mutex> hold(lock);
    hasMessages.store(false, std::memory_order_relaxed);
    std::vector<std::string> taken;
    taken.swap(messages);
    return taken;
}

const char* BlockLooks::FluidTexture(BakedBlock::Fluid fluid) {
    return fluid == BakedBlock::Lava ? "minecraft:block/lava_still" : "minecraft:block/water_still";
}

// The reference outlives the lock because map entries do not move when others are added, and a
// filled list is not changed again. A height of 0.5 makes a box from 0 to 8 in model units.
const std::vector<BakedQuad>& BlockLooks::FluidQuads(BakedBlock::Fluid fluid, float height) {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<BakedQuad>& quads = fluidQuads[{static_cast<int>(fluid), height}];
    if (quads.empty()) {
        ResolvedModel box;
        box.elements.emplace_back();
        ModelElement& element = box.elements.back();
        element.to = {16, 16 * height, 16};
        for (int side = 0; side < kSides; ++side) {
            ModelFace face;
            face.texture = FluidTexture(fluid);
            face.cullface = side;
            element.faces[static_cast<size_t>(side)] = face;
        }
        quads = BakeModel(box, {});
    }
    return quads;
}

// BakeLocked adds a weight and an alternative together, so an index into one list fits the other.
const std::vector<BakedQuad>& BlockLooks::Pick(const BakedPart& part, int x, int y, int z) {
    return part.alternatives[BlockStateDefinition::PickWeighted(part.weights, x, y, z)];
}

// The caller must hold the lock. A broken file is reported and skipped, so the same file in the
// other packs still counts.
const std::vector<BlockStateDefinition>& BlockLooks::Definitions(const std::string& name) {
    const auto found = stateDefinitions.find(name);
    if (found != stateDefinitions.end()) {
        return found->second;
    }
    // The entry is made before reading, so a block without any usable file is remembered as an
    // empty list and its files are not read again.
    std::vector<BlockStateDefinition>& definitions = stateDefinitions[name];
    const std::string file = PackStack::FileOf(name, "blockstates", ".json");
    for (const AssetSource* source : packStack->AllWith(file)) {
        std::string bytes, error;
        BlockStateDefinition definition;
        if (!source->Read(file, bytes, PackStack::kMostJsonBytes, error) || !definition.Parse(bytes, error)) {
            Say(error.find(file) == std::string::npos ? source->Path() + ": " + file + ": " + error : error);
            continue;
        }
        definitions.push_back(std::move(definition));
    }
    return definitions;
}

// Unlike Find, this tries the state only under the name given, not under those of other releases.
const BakedBlock* BlockLooks::FindState(const std::string& state) {
    std::lock_guard<std::mutex> hold(lock);
    return BakeLocked(state);
}

const BakedBlock* BlockLooks::Find(const Block& block, const std::function<std::string()>& stateOf,
                                   bool byState) {
    if (block.ID < 0 || static_cast<size_t>(block.ID) >= kIds) {
        return nullptr;
    }
    if (byState) {
        // The state is asked for before locking, here and below: the mutex is not recursive, so a
        // stateOf that came back to this object would otherwise hang.
        const std::string state = stateOf();
        std::lock_guard<std::mutex> hold(lock);
        const BakedBlock* baked = state.empty() ? nullptr : BakeLocked(state);
        for (const std::string& other :
             baked == nullptr && !state.empty() ? OtherNames(state) : std::vector<std::string>{}) {
            if ((baked = BakeLocked(other)) != nullptr) {
                break;
            }
        }
        return baked;
    }
    std::atomic<std::atomic<const BakedBlock*>*>& row = byId[static_cast<size_t>(block.ID)];
    std::atomic<const BakedBlock*>* data = row.load(std::memory_order_acquire);
    if (data != nullptr) {
        // Null in a slot means not asked yet, while the address of kNotDrawn means asked and not
        // drawn. The acquire loads pair with the release stores below, so a pointer seen here
        // leads to finished data.
        const BakedBlock* known = data[block.Data].load(std::memory_order_acquire);
        if (known != nullptr) {
            return known == &kNotDrawn ? nullptr : known;
        }
    }
    const std::string state = stateOf();
    std::lock_guard<std::mutex> hold(lock);
    // Another thread may have added the row since the first look. Without this second read under
    // the lock, its row would be replaced and leaked.
    data = row.load(std::memory_order_acquire);
    if (data == nullptr) {
        data = new std::atomic<const BakedBlock*>[kData];
        for (size_t i = 0; i < kData; ++i) {
            data[i].store(nullptr, std::memory_order_relaxed);
        }
        // The row is published only after its slots are null, so a reader without the lock cannot
        // meet an unset slot.
        row.store(data, std::memory_order_release);
    }
    const BakedBlock* baked = state.empty() ? nullptr : BakeLocked(state);
    if (baked == nullptr && !state.empty()) {
        // A block the packs know under the name another release gives it (a file's "chain"
        // drawn with a game that calls it "iron_chain", or the other way round).
        for (const std::string& other : OtherNames(state)) {
            if ((baked = BakeLocked(other)) != nullptr) {
                break;
            }
        }
    }
    // A failure is stored too, even for an empty state, so later lookups of this id and data
    // neither call stateOf nor take the lock.
    data[block.Data].store(baked != nullptr ? baked : &kNotDrawn, std::memory_order_release);
    return baked;
}

// The caller must hold the lock. Filling in the defaults first lets a short and a full spelling of
// one state share an entry.
const BakedBlock* BlockLooks::BakeLocked(const std::string& given) {
    // Properties a file leaves out are the block's defaults for the block state files too.
    const std::string state = BlockStates::Game().WithDefaults(given);
    if (const auto found = bakedByState.find(state); found != bakedByState.end()) {
        return found->second.get();
    }
    // The slot is null from here until the block is complete, so each early return below also
    // records that the state is not drawn.
    std::unique_ptr<BakedBlock>& slot = bakedByState[state];
    std::string name;
    BlockProperties listed;
    if (!BlockStates::ParseState(state, name, listed)) {
        return nullptr;
    }
    name = PackStack::Qualified(name);
    const StateProperties properties(listed.begin(), listed.end());
    // Fluids need only their still texture. Their parts stay empty, and the quads come from
    // FluidQuads.
    if (name == "minecraft:water" || name == "minecraft:lava") {
        const BakedBlock::Fluid fluid = name == "minecraft:water" ? BakedBlock::Water : BakedBlock::Lava;
        if (packStack->Top(PackStack::FileOf(FluidTexture(fluid), "textures", ".png")) == nullptr) {
            return nullptr;  // the packs have no look for it
        }
        slot = std::make_unique<BakedBlock>();
        slot->name = name;
        slot->fluid = fluid;
        return slot.get();
    }
    for (const BlockStateDefinition& definition : Definitions(name)) {
        if (!definition.Covers(properties)) {
            continue;  // a pack below may
        }
        // Built apart from the slot, so that a block given up halfway is not kept. A return inside
        // the loops drops the whole state, and packs below the covering one are not tried.
        auto baked = std::make_unique<BakedBlock>();
        baked->name = name;
        baked->shapedByNeighbours = ShapedByNeighbours(name);
        for (const std::vector<ModelChoice>& choices : definition.Choices(properties)) {
            BakedPart part;
            for (const ModelChoice& choice : choices) {
                std::string error;
                const std::shared_ptr<const ResolvedModel> model = modelLibrary.Resolve(choice.model, error);
                if (!model) {
                    Say(error);
                    return nullptr;  // the next source of looks draws the block
                }
                if (model->builtin || model->elements.empty()) {
                    return nullptr;  // drawn by the game's code, not by a model
                }
                // A face whose texture names nothing, or an image no pack has, makes the model
                // unusable: the next source of looks draws the block.
                for (const ModelElement& element : model->elements) {
                    for (const auto& face : element.faces) {
                        if (face && (face->texture.empty() ||
                                     packStack->Top(PackStack::FileOf(face->texture, "textures", ".png")) ==
                                         nullptr)) {
                            Say(PackStack::Qualified(choice.model) + ": " +
                                (face->texture.empty() ? "a face's texture variable names no texture"
                                                       : "texture " + face->texture + " is in no pack"));
                            return nullptr;
                        }
                    }
                }
                // One model without ambient occlusion turns it off for the whole block.
                baked->ambientOcclusion = baked->ambientOcclusion && model->ambientOcclusion;
                part.weights.push_back(choice.weight);
                part.alternatives.push_back(BakeModel(*model, choice));
            }
            baked->parts.push_back(std::move(part));
        }
        // This must follow the loop, as it reads the finished parts.
        baked->coveredSides = CoveredSides(*baked);
        slot = std::move(baked);
        return slot.get();
    }
    return nullptr;
}

// Runs with the lock held, so textureAlpha must not call back into this object. Bit n stands for
// side n: a full opaque cube gives 63, and a block covered only on top gives 2.
uint8_t BlockLooks::CoveredSides(const BakedBlock& block) {
    // Each side as a 16 x 16 grid of cells; a side is covered when opaque quads lying on it fill
    // every cell. The first choice of each part stands for the others (they turn one shape).
    uint8_t covered = 0;
    for (int side = 0; side < kSides; ++side) {
        // Sides come in pairs along y, z and x, the even one at 0 and the odd one at 1. South is
        // side 3: axis 2, plane 1, with x and y as a and b.
        const int axis = side < 2 ? 1 : side < 4 ? 2 : 0;
        const float plane = side % 2 == 0 ? 0.0f : 1.0f;
        const int a = (axis + 1) % 3, b = (axis + 2) % 3;
        std::bitset<256> cells;
        for (const BakedPart& part : block.parts) {
            for (const BakedQuad& quad : part.alternatives.front()) {
                if (quad.facing != side || textureAlpha(quad.texture) != TextureAlpha::Opaque) {
                    continue;
                }
                bool onPlane = true;
                float lowA = 2, highA = -1, lowB = 2, highB = -1;
                for (const auto& c : quad.corners) {
                    onPlane = onPlane && std::abs(c[static_cast<size_t>(axis)] - plane) < 1e-4f;
                    lowA = std::min(lowA, c[static_cast<size_t>(a)]),
                    highA = std::max(highA, c[static_cast<size_t>(a)]);
                    lowB = std::min(lowB, c[static_cast<size_t>(b)]),
                    highB = std::max(highB, c[static_cast<size_t>(b)]);
                }
                if (!onPlane) {
                    continue;
                }
                for (int i = 0; i < 16; ++i) {
                    for (int j = 0; j < 16; ++j) {
                        // A cell counts by its centre: a quad from 0 to 0.5 takes rows 0 to 7, as
                        // centre 7 is at 0.469 and centre 8 at 0.531.
                        const float ca = (i + 0.5f) / 16, cb = (j + 0.5f) / 16;
                        if (ca > lowA && ca < highA && cb > lowB && cb < highB) {
                            cells.set(static_cast<size_t>(i * 16 + j));
                        }
                    }
                }
            }
        }
        // Cells add up over quads and parts, so two half faces can cover a side together.
        if (cells.all()) {
            covered |= static_cast<uint8_t>(1u << side);
        }
    }
    return covered;
}

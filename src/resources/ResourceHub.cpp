#include "resources/ResourceHub.h"

#include <angelscript.h>

#include "geometry/Box.h"
#include "geometry/Face.h"
#include "mesh/HiddenBlocks.h"
#include "mesh/IChunkRenderData.h"
#include "render/RendererBase.h"
#include "resources/Placeholder.h"
#include "resources/TexturePackSource.h"
#include "scripting/DebugOutput.h"
#include "scripting/ModuleLoader.h"
#include "scripting/ScriptHost.h"
#include "scripting/ScriptWatchdog.h"
#include "world/Block.h"
#include "world/BlockStates.h"
#include "world/Printable.h"
#include "world/ReadLog.h"
#include "world/Schematic.h"

using namespace AngelScript;

namespace {

// Counted per thread, so deep nesting on one worker does not use up the allowance of another.
thread_local int rendererDepth = 0;

}  // namespace

uint64_t ResourceHub::NextLooksEpoch() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

ResourceHub::ResourceHub(const std::string& packPath, RendererBase* owner)
    : renderer(owner), looksEpoch(NextLooksEpoch()) {
    textures = std::make_unique<TextureStore>(*owner, packPath);
    // The modules' Init draws through the renderer, which must know its hub meanwhile; a hub that
    // fails to be made (out of memory) is gone again, and the renderer must not keep it.
    owner->BorrowHub(this);
    try {
        scripts = std::make_unique<ScriptPool>(*this, *owner);
        scripts->LoadFirst();
    } catch (...) {
        if (owner->Hub() == this) {
            owner->BorrowHub(nullptr);
        }
        Clear();
        throw;
    }
    publishedCubes.store(&cubes, std::memory_order_release);
}

ResourceHub::~ResourceHub() {
    Clear();
}

void ResourceHub::Clear() {
    std::lock_guard<std::recursive_mutex> hold(lock);
    textures.reset();
    lookTable.reset();
    scripts.reset();
}

ScriptSet& ResourceHub::ActiveSet() {
    return scripts->Active();
}

ScriptHost& ResourceHub::Host() {
    return scripts->First().Host();
}

size_t ResourceHub::ScriptSetCount() {
    return scripts->Count();
}

void ResourceHub::SetScriptSetHook(std::function<void()> hook) {
    scripts->SetHook(std::move(hook));
}

BuildHold ResourceHub::HoldBuilds() {
    gate.lock_shared();
    // A hold that cannot be had (no memory for a set) lets the gate go again: a pack switch would
    // wait for it for ever.
    std::function<void()> giveBack;
    try {
        giveBack = scripts->Lease();
        return BuildHold([this, giveBack] {
            giveBack();
            gate.unlock_shared();
        });
    } catch (...) {
        if (giveBack) {
            giveBack();
        }
        gate.unlock_shared();
        throw;
    }
}

ITexture* ResourceHub::GetTexture(const std::string& name) {
    if (ITexture* texture = textures->Loaded(name)) {
        return texture;
    }
    if (scripts == nullptr) {
        return textures->Load(name);  // while the hub is made
    }
    // Reading and decoding an image is not the asking script's time (that of this thread's own
    // set, if it took one; else the first's).
    ScriptSet* own = scripts->Taken();
    ScriptWatchdog::Pause pause((own != nullptr ? *own : scripts->First()).Host().Watchdog());
    return textures->Load(name);
}

void ResourceHub::SetTexturePack(const std::string& path) {
    std::unique_lock<BuildGate> builds(gate);
    looksEpoch = NextLooksEpoch();  // a texture's size makes its faces' texture coordinates
    textures->SetPack(path);
}

void ResourceHub::ChunkBuilt() {
    if (ScriptSet* set = scripts->Taken()) {
        set->Host().CollectGarbage();  // only a thread that ran scripts made any
    }
}

bool ResourceHub::HasRenderer(int id) {
    return scripts->First().Find(id) != nullptr;
}

const CubeShape* ResourceHub::NativeCube(const Block& block) {
    const CubeTable* table = Cubes();
    const CubeShape* shape = table != nullptr ? table->Find(block) : nullptr;
    return shape != nullptr && !HasRenderer(block.ID) ? shape : nullptr;
}

IRenderResources::NativeLook ResourceHub::LookOf(Schematic& schematic, const Block& block,
                                                 const Point3i& position, bool ownState) {
    NativeLook look;
    const CubeTable* table = Cubes();
    if (table == nullptr || block.ID == 0) {
        return look;
    }
    // As ExecuteRenderer chooses, and CornerLight judges a neighbour; what the modules registered
    // is alike in every set.
    ScriptSet& scripts = this->scripts->First();
    look.declaredLiquid = scripts.DeclaredLiquidGroup(block.ID);
    const BakedBlock* baked = lookTable ? lookTable->Find(schematic, block, position, ownState) : nullptr;
    look.shutsLight = baked != nullptr ? baked->coveredSides == (1 << kSides) - 1 : table->IsOpaque(block);
    look.covers = baked != nullptr ? LookTable::CoversOf(*baked) : table->IsOpaque(block) ? 0x3f : 0;
    if (baked != nullptr && scripts.FindUser(block.ID) == nullptr) {
        look.quads = lookTable->QuadsOf(schematic, *baked, position);
        look.shaped = baked->shapedByNeighbours && baked->fluid == BakedBlock::NoFluid;
        return look;  // the looks draw it
    }
    if (scripts.Find(block.ID) == nullptr) {
        look.cube = table->Find(block);
    } else {
        look.learnable = scripts.FindUser(block.ID) == nullptr;
        look.liquidGroup = scripts.LiquidGroup(block.ID);
        if (look.liquidGroup != 0) {
            look.liquidLook = scripts.LiquidLook(block);
        }
    }
    return look;
}

const QuadLook* ResourceHub::ShapedQuadsAt(Schematic& schematic, const Block& block, const Point3i& position,
                                           bool ownState) {
    if (!lookTable) {
        return nullptr;
    }
    const BakedBlock* baked = lookTable->Find(schematic, block, position, ownState);
    if (baked == nullptr || !baked->shapedByNeighbours) {
        return nullptr;
    }
    return lookTable->ShapedQuadsAt(schematic, *baked, position);
}

void ResourceHub::SetLooks(std::unique_ptr<PackStack> packs) {
    std::unique_lock<BuildGate> builds(gate);
    looksEpoch = NextLooksEpoch();
    lookTable.reset();
    {
        std::lock_guard<std::mutex> hold(troubleLock);
        trouble = LooksTrouble{};
    }
    if (packs == nullptr || packs->Empty()) {
        return;
    }
    lookTable = std::make_unique<LookTable>(std::move(packs), *renderer, cubes,
                                            [this](const std::string& message) { SayLooksTrouble(message); });
}

void ResourceHub::SayLooksTrouble(const std::string& raw) {
    const std::string message = Printable(raw, 600);
    WriteDebugLine("Cubiscope: " + message);
    std::lock_guard<std::mutex> hold(troubleLock);
    if (trouble.count++ == 0) {
        trouble.first = message;
    }
}

ResourceHub::LooksTrouble ResourceHub::Trouble() {
    std::lock_guard<std::mutex> hold(troubleLock);
    return trouble;
}

void ResourceHub::AddRenderer(int id, asIScriptObject* object, bool user) {
    scripts->First().AddRenderer(id, object, user);
}

void ResourceHub::AddLiquid(int id, int group, asIScriptObject* renderer) {
    scripts->First().AddLiquid(id, group, renderer);
}

void ResourceHub::AddLiquidLook(int id, int data, int mask, const CubeShape& look) {
    scripts->First().AddLiquidLook(id, data, mask, look);
}

void ResourceHub::AddCube(int id, int data, int mask, const CubeShape& shape) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (Cubes() == nullptr) {
        cubes.Declare(id, data, mask, shape);  // read without a lock once published: no later changes
    }
}

void ResourceHub::AddSnowyCube(int id, int data, int mask, const CubeShape& shape) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (Cubes() == nullptr) {
        cubes.DeclareSnowy(id, data, mask, shape);
    }
}

void ResourceHub::DrawCube(Schematic& schematic, RendererBase& target, const Block& block,
                           const Point3i& position, const CubeTable& table, const CubeShape& cube) {
    const CubeShape& shape =
        table.ShapeUnder(block, cube, schematic.GetBlock(position.X, position.Y + 1, position.Z));
    // Across faces North, East, South, West, Bottom, Top.
    static constexpr int kStep[6][3] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    for (int k = 0; k < 6; ++k) {
        const CubeFace& face = shape.Faces[k];
        if (!face.Present) {
            continue;
        }
        const Block& neighbour =
            schematic.GetBlock(position.X + kStep[k][0], position.Y + kStep[k][1], position.Z + kStep[k][2]);
        if (CubeFaceHidden(table, block, shape, neighbour)) {
            continue;
        }
        Box box(face.Texture);
        box.SetIndex(k, face.UV, face.Color);
        Face drawn = box.MakeFace(k);
        if (shape.CornerLight) {
            ShadeCorners(schematic, table, lookTable.get(), position, kStep[k], drawn);
        }
        target.Draw(drawn, false);
    }
}

void ResourceHub::ExecuteRenderer(Schematic& schematic, RendererBase& target, const Block& block,
                                  const Point3i& position) {
    if (rendererDepth >= kMaxRendererDepth) {
        return;  // a renderer asking for itself without end draws nothing past this depth
    }
    // What the modules registered is alike in every set: this thread takes one of its own only
    // to run a renderer.
    ScriptSet& scripts = this->scripts->First();
    // A drawing being learned is one of bundled scripts alone: the looks, the native cubes and
    // the placeholder read the schematic (or note what they draw) without telling the log, and
    // a user's module may draw by where the block is.
    ReadLog* log = ReadLog::Active();
    if (log != nullptr && (scripts.Find(block.ID) == nullptr || scripts.FindUser(block.ID) != nullptr)) {
        log->MakeUnrepeatable();
    }
    // What draws a block: a module of the user's own folder, then the packs, then the bundled
    // modules, then the placeholder.
    if (lookTable && scripts.FindUser(block.ID) == nullptr) {
        if (const BakedBlock* baked = lookTable->Find(schematic, block, position)) {
            if (log != nullptr) {
                log->MakeUnrepeatable();
            }
            lookTable->Draw(schematic, target, *baked, position);
            return;
        }
    }
    if (scripts.Find(block.ID) == nullptr) {
        // No script has the last word on this block: a declared cube is drawn here, natively.
        const CubeTable* table = Cubes();
        if (const CubeShape* shape = table != nullptr ? table->Find(block) : nullptr) {
            DrawCube(schematic, target, block, position, *table, *shape);
        } else {
            // Nothing draws this block: a cube in its name's colour says which it is.
            const std::string state = BlockStates::Game().StateOf(block.ID, block.Data);
            const std::string name =
                state.empty() ? "id:" + std::to_string(block.ID) : state.substr(0, state.find('['));
            {
                std::lock_guard<std::mutex> hold(placeholderLock);
                if (placeholderIds.insert(block.ID).second) {
                    placeholderNames.insert(name);
                }
            }
            target.Draw(Box(textures->Placeholder()).SetAll({0, 0}, PlaceholderColor(name)));
        }
        return;
    }
    ScriptSet& own = ActiveSet();
    asIScriptObject* object = own.Find(block.ID);
    IChunkRenderData* mesh = target.Target();
    const int saved = mesh != nullptr ? mesh->SaveBlockState() : 0;
    ++rendererDepth;
    const bool drawn = own.Host().RunRenderer(object, schematic, target, block, position);
    --rendererDepth;
    if (mesh != nullptr) {
        mesh->RestoreBlockState(saved);
    }
    if (!drawn) {
        if (log != nullptr) {
            log->MakeUnrepeatable();  // it failed here, and may draw elsewhere
        }
        target.Draw(Box(textures->Unknown()));
    }
}

void LoadTexturePack(const std::string& path, RendererBase& renderer) {
    if (ResourceHub* hub = HubOf(renderer)) {
        hub->SetTexturePack(path);
    } else {
        renderer.AdoptHub(std::make_unique<ResourceHub>(path, &renderer));
    }
}

ResourceHub* HubOf(const RendererBase& renderer) {
    // The cast gives null both for a renderer without a hub and for one whose resources are of
    // another type.
    return dynamic_cast<ResourceHub*>(renderer.Hub());
}

#pragma once

#include <string>

#include "geometry/Geometry.h"
#include "render/BuildGate.h"

struct Block;
class CubeTable;
struct CubeShape;
struct QuadLook;
class ITexture;
class RendererBase;
class Schematic;

// What the renderer asks of the resources scripts draw with: textures by name and the block
// renderers. The render resource hub implements it; the renderer owns it (see RendererBase).
class IRenderResources {
public:
    virtual ~IRenderResources() = default;
    // Never null.
    virtual ITexture* GetTexture(const std::string& name) = 0;
    // Draws one block through `target`: its registered renderer, or the fallback cube.
    virtual void ExecuteRenderer(Schematic& schematic, RendererBase& target, const Block& block,
                                 const Point3i& position) = 0;
    // Held around each chunk build, on the thread that builds: the textures stay as they are (a
    // pack switch waits for the builds under way and the next ones wait for it), and the thread
    // runs the script objects of its own until the hold ends. Builds on several threads may hold
    // it at once.
    virtual BuildHold HoldBuilds() = 0;
    // After each chunk built, on the thread that built it and while it holds HoldBuilds:
    // housekeeping that does not belong between two blocks.
    virtual void ChunkBuilt() {}
    // The blocks declared as plain full cubes, once the modules have loaded; null before.
    virtual const CubeTable* Cubes() const { return nullptr; }
    // The cube `block` is drawn as natively (declared, and no script has the last word); null when
    // it is not.
    virtual const CubeShape* NativeCube(const Block& block) {
        (void)block;
        return nullptr;
    }
    // How ExecuteRenderer would draw `block` at `position`, for a mesher that draws declared cubes
    // itself: `cube`, the shape when it would draw that cube natively (null: it must be asked);
    // `shutsLight`, whether the block darkens the corners of faces beside it; `liquidGroup`, when
    // its renderer is asked, the group it declared the block a liquid of (IRendererRegistry::
    // AddLiquid), else 0. Depends only on the block's id and data value (and the looks), never on
    // where it is. Worker, within HoldBuilds.
    struct NativeLook {
        const CubeShape* cube = nullptr;
        bool shutsLight = false;
        int liquidGroup = 0;
        const CubeShape* liquidLook = nullptr;  // with a liquid group: drawn natively from it
        int declaredLiquid = 0;                 // the group its id is declared a liquid of, whoever draws it
        // Drawn by a bundled module's script, which depends on nothing but the block and what it
        // reads of the schematic (see ReadLog): its drawings may be learned and repeated.
        bool learnable = false;
        // Drawn from these quads, as they are, wherever it stands but in a cell that holds water
        // besides it (null: not so drawn); they live while the hold on the builds lasts.
        const QuadLook* quads = nullptr;
        // The sides it covers whole, bit per Box face: a face of quads against it is left out.
        uint8_t covers = 0;
        // Drawn by the looks in the state its neighbours make of it: ShapedQuadsAt gives the
        // quads of that state where it stands, but in a cell that holds water.
        bool shaped = false;
    };
    // The quads of the state the neighbours make of the block at `position` (see NativeLook::
    // shaped; `ownState` as for LookOf); they depend on nothing but the states of the 26 cells
    // around it and its own. Null: it is drawn by ExecuteRenderer. Worker, within HoldBuilds.
    virtual const QuadLook* ShapedQuadsAt(Schematic& schematic, const Block& block, const Point3i& position,
                                          bool ownState) {
        (void)schematic;
        (void)block;
        (void)position;
        (void)ownState;
        return nullptr;
    }
    // Changes whenever what ExecuteRenderer draws may change (another pack, other looks), and differs
    // between hubs; 0 when what it draws cannot be learned at all.
    virtual uint64_t LooksEpoch() const { return 0; }
    // `ownState`: the state at `position` shares its view `block` with others of the model, and
    // may look otherwise: the answer is for that state alone.
    virtual NativeLook LookOf(Schematic& schematic, const Block& block, const Point3i& position,
                              bool ownState = false) {
        (void)schematic;
        (void)block;
        (void)position;
        (void)ownState;
        return {};
    }
};

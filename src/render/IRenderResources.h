#pragma once

#include <mutex>
#include <string>

#include "geometry/Geometry.h"

struct Block;
class CubeTable;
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
    // Held around each chunk build; a texture pack switch takes it too.
    virtual std::unique_lock<std::mutex> HoldBuilds() = 0;
    // After each chunk built, on the thread that built it: housekeeping that does not belong
    // between two blocks.
    virtual void ChunkBuilt() {}
    // The blocks declared as plain full cubes, once the modules have loaded; null before.
    virtual const CubeTable* Cubes() const { return nullptr; }
};

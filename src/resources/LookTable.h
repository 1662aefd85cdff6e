#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "geometry/Geometry.h"
#include "looks/BlockLooks.h"

struct Block;
class CubeTable;
class Face;
class ITexture;
class PackStack;
class RendererBase;
class Schematic;
class Tints;
struct QuadLook;

// The packs' looks as the builds draw them: the block states the packs cover, each baked once
// (BlockLooks), resolved once per building thread to the quads a mesh records (QuadLook) with the
// sides they cover whole; the textures of those quads; and the drawing of the states that depend
// on more than themselves (shaped by their neighbours, water and lava, waterlogged blocks).
// One per choice of looks: made, and let go, on the GL thread with the builds held off.
//
// Threads: any building thread draws through it; its lock guards the textures. Each thread keeps
// what it resolved in memory of its own, without a lock, until another table is made.
class LookTable {
public:
    // `packs` (not empty) drawn with textures made by `renderer`; `cubes`, the declared cubes,
    // cover the sides of the blocks the packs do not draw and shade corners; `say` says a broken
    // file or texture (once each).
    LookTable(std::unique_ptr<PackStack> packs, RendererBase& renderer, const CubeTable& cubes,
              std::function<void(const std::string&)> say);
    ~LookTable();
    LookTable(const LookTable&) = delete;
    LookTable& operator=(const LookTable&) = delete;

    // The packs' look of `block` at `position` (null: the packs do not draw it). `byState`: found
    // by the cell's own state (see BlockLooks::Find).
    const BakedBlock* Find(Schematic& schematic, const Block& block, const Point3i& position,
                           bool byState = false);
    // Draws `baked`, found at `position`, through `target`: each face of the models its position
    // picks (of the state its neighbours make of it where they shape it), left out where its cull
    // side is covered by the neighbour, tinted, see-through where its texture is; a fluid as its
    // level makes it; the water a waterlogged cell holds.
    void Draw(Schematic& schematic, RendererBase& target, const BakedBlock& baked, const Point3i& position);
    // `baked` as quads, as Draw draws it at `position` in a cell without water; null when its look
    // depends on more than its state (its neighbours, its level). `shaped`: `baked` is the state
    // its neighbours made already, drawn as it is. This thread's own, kept while the table lives.
    const QuadLook* QuadsOf(Schematic& schematic, const BakedBlock& baked, const Point3i& position,
                            bool shaped = false);
    // The quads of the state the neighbours make of `baked` (shaped by its neighbours) at `position`.
    const QuadLook* ShapedQuadsAt(Schematic& schematic, const BakedBlock& baked, const Point3i& position);

    // The sides `baked` covers whole, bit per Box face.
    static uint8_t CoversOf(const BakedBlock& baked);

    // What each building thread keeps (LookTable.cpp).
    struct ThreadMemory;

private:
    struct LookTexture {
        ITexture* texture = nullptr;  // owned
        TextureAlpha alpha = TextureAlpha::Opaque;
    };

    RendererBase& renderer;
    const CubeTable& cubes;
    std::function<void(const std::string&)> say;
    const uint64_t generation;  // never the same for two tables: a thread's memory knows its own
    std::mutex lock;
    std::map<std::string, LookTexture> textures;  // by resource location; lock
    uint64_t textureBytes = 0;                    // their pixels; lock
    bool texturesPastBudget = false;              // one was left out (and said); lock
    std::unique_ptr<BlockLooks> looks;            // made after the textures' lock, let go before it
    std::unique_ptr<Tints> tints;

    // The texture at `location`, loaded on first use; its texture is null when no pack has a
    // readable image there.
    LookTexture FindTexture(const std::string& location);
    void SayMessages();
    ThreadMemory& Memory();
    // The state its neighbours make of `baked` at `position`: what the cell stores stands, what it
    // leaves out is worked out; `baked` itself when the looks have nothing for that state.
    const BakedBlock& ShapedBlock(Schematic& schematic, const BakedBlock& baked, const Point3i& position);
    void DrawAs(Schematic& schematic, RendererBase& target, const BakedBlock& baked, const Point3i& position);
    // Water or lava: a box from its still texture whose top follows `level`, without the faces
    // against the same fluid, those a neighbour covers and the sides in `coveredWithin` (bit per
    // Side: those of the block a waterlogged cell holds).
    void DrawFluid(Schematic& schematic, RendererBase& target, const BakedBlock& fluid,
                   const Point3i& position, int level, uint8_t coveredWithin);
    // Whether the neighbour on `side` (a Side) covers its side that faces the block at `position`:
    // by the packs' looks where they draw it, else as an opaque declared cube.
    bool NeighbourCovers(Schematic& schematic, const Point3i& position, int side);
    // One baked face in `colour`, see-through at most `opaqueAlpha` (below 255: blended), its
    // corners lit where it lies on the block's side and `lit`.
    void DrawQuad(RendererBase& target, const BakedQuad& quad, const std::array<uint8_t, 3>& colour,
                  uint8_t opaqueAlpha, Schematic& schematic, const Point3i& position, bool lit);
    // The face DrawQuad draws before any corner light, and whether its corners are lit (`occluded`,
    // and it lies on the block's side); false when its texture is missing.
    bool MakeQuadFace(const BakedQuad& quad, const std::array<uint8_t, 3>& colour, uint8_t opaqueAlpha,
                      bool occluded, Face& face, bool& lit);
};

// The light at each corner of `face`, drawn at `position` and facing `normal`, from the blocks in
// the layer it looks into that shut light out: the two beside the corner and the one diagonal to
// it; both beside it shut the corner in, whatever the third. A block the packs draw (`looks`, may
// be null) shuts light out when it covers every side whole, any other when it is an opaque cube.
void ShadeCorners(Schematic& schematic, const CubeTable& cubes, LookTable* looks, const Point3i& position,
                  const int (&normal)[3], Face& face);

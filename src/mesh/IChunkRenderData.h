#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "geometry/FaceRecord.h"
#include "geometry/Geometry.h"
#include "mesh/CompiledBatch.h"

class Box;
class ChunkMesh;
class Face;
class ITexture;
struct TextureBatch;

// A face drawn only while the view is cut at one layer: the top of a block right under the cut,
// covered otherwise. Its corners are in the mesh's own space.
struct CapFace {
    ITexture* texture = nullptr;
    FaceRecord face{};
    int8_t edge = -1;  // see FacingRun::edge: a face for a finer neighbour beyond that edge only
};

// The drawable geometry of one chunk. Filled and compiled on the chunk build worker, drawn on the
// GL thread. Slots 1 to 8 match RendererBase's one for one, so a renderer in build mode forwards
// them unchanged.
class IChunkRenderData {
public:
    virtual ~IChunkRenderData() = default;
    virtual void Translate(const float& x, const float& y, const float& z) = 0;
    virtual void Rotate(const float& angle, const int& x, const int& y, const int& z) = 0;
    virtual void Scale(const float& x, const float& y, const float& z) = 0;
    virtual void PushState() = 0;
    virtual void PopState() = 0;
    virtual void Draw(const Face& face, const bool& reverse) = 0;
    virtual void Draw(const Box& box) = 0;
    virtual void SetBlockPosition(const Point3i& position) = 0;
    // A face already in the mesh's own space, recorded as Draw would record it with no transform:
    // for a mesher that makes the records itself. False when this mesh takes none that way.
    virtual bool AddFace(ITexture* texture, const FaceRecord& face) {
        (void)texture;
        (void)face;
        return false;
    }
    // A face of a declared cube that the mesh keeps as a look moved by whole blocks (see
    // TextureBatch::CubeLook), made once for `face` at no offset; an empty handle when this mesh
    // takes none that way or the face lies in no plane across an axis.
    struct CubeLookHandle {
        TextureBatch* batch = nullptr;
        uint32_t look = 0;
        explicit operator bool() const { return batch != nullptr; }
    };
    virtual CubeLookHandle CubeLook(ITexture* texture, const FaceRecord& face) {
        (void)texture;
        (void)face;
        return {};
    }
    // Records the face of `look` moved by `offset` blocks, as AddFace would record it with every
    // corner's light `shade` and its block position `block`.
    virtual void AddCubeFace(const CubeLookHandle& look, const int16_t (&offset)[3], const Point3i& block,
                             uint8_t shade) {
        (void)look;
        (void)offset;
        (void)block;
        (void)shade;
    }
    // Builds the vertex arrays from the faces of blocks p with min <= p < max on every axis.
    virtual void Compile(const Point3i& min, const Point3i& max) = 0;
    // The recorded faces, when they are a ChunkMesh that can be compiled again apart from this
    // object (by a worker, while the GL thread goes on drawing this one); null otherwise. Shared
    // with whoever hands out that work, which lets one thread at a time compile it.
    virtual std::shared_ptr<ChunkMesh> Recorded() { return nullptr; }
    // The bytes of vertex data the last compile made, which the mesh keeps while it is drawn (on
    // the GPU once uploaded). Not while a compile may run.
    virtual size_t Bytes() const { return 0; }
    // GL thread: takes what such a compile of Recorded() made, in place of what the last one made.
    virtual void Publish(std::vector<CompiledBatch> batches) { (void)batches; }
    // GL thread only: the faces that hide what is behind them, and (after every chunk's) the
    // see-through ones, to be blended over the scene.
    virtual void RenderMesh() = 0;
    virtual void RenderTranslucent() {}
    // GL thread, before drawing: which edges' faces for a finer neighbour are drawn, bit e for
    // FacingRun::edge e (none until set).
    virtual void SetEdgeMask(uint8_t mask) { (void)mask; }
    // GL thread only: hands what the last compile built to GL without drawing it (a mesh not
    // shown yet need not keep its vertices meanwhile).
    virtual void Upload() {}
    // The faces that close the cuts of the clip box from `min` to `max`; the next compile with
    // that clip box includes them (they are not kept past it). Worker only, before the compile.
    virtual void SetCap(const Point3i& min, const Point3i& max, std::vector<CapFace> faces) {
        (void)min;
        (void)max;
        (void)faces;
    }

    // Around one block renderer's run: SaveBlockState keeps the transform state and
    // RestoreBlockState(its result) brings it back exactly, whatever the renderer pushed, popped
    // or left behind, so one failing script never moves the blocks drawn after it.
    virtual int SaveBlockState() { return 0; }
    virtual void RestoreBlockState(int) {}
    // The box around every corner recorded, in the mesh's own space; false when it holds nothing.
    // Read on the GL thread once the mesh is published; only recording changes it.
    virtual bool Bounds(Point3f& min, Point3f& max) const {
        min = max = {};
        return false;
    }
};

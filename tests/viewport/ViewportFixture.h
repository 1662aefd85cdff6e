#pragma once

#include <memory>

#include "ResourceFixture.h"
#include "mesh/ChunkCache.h"
#include "render/GLChunkRenderData.h"
#include "viewport/HeadlessViewportController.h"

// A shared renderer with its hub (no renderer modules: every block is the fallback cube, six faces)
// and a headless controller on it, in a fresh working directory.
class ViewportTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        MakeHub();
    }
    void TearDown() override {
        control.reset();
        ResourceTest::TearDown();
    }
    HeadlessViewportController& MakeControl(bool startWorker) {
        control = std::make_unique<HeadlessViewportController>(renderer.get(), 64, 64, startWorker);
        return *control;
    }
    // Builds queued chunks on this thread until the queue is empty; returns how many were taken.
    int Drain() {
        int taken = 0;
        while (control->BuildNext()) {
            ++taken;
        }
        return taken;
    }

    std::unique_ptr<HeadlessViewportController> control;
};

// Width x height x length of stone (id 1) everywhere, or only where `filled` says.
inline std::unique_ptr<Schematic> SolidSchematic(int width, int height, int length, uint8_t id = 1) {
    SchematicLayout layout;
    layout.width = static_cast<int16_t>(width), layout.height = static_cast<int16_t>(height);
    layout.length = static_cast<int16_t>(length);
    layout.blocks.assign(size_t(width) * height * length, id);
    layout.data.assign(layout.blocks.size(), 0);
    return LoadSchematicNBT(BuildSchematicNBT(layout));
}

// Faces a compiled mesh draws (before its first draw uploads the vertices away).
inline size_t DrawnFaces(IChunkRenderData* mesh) {
    size_t vertices = 0;
    for (const auto& batch : static_cast<GLChunkRenderData*>(mesh)->DrawBatches()) {
        vertices += size_t(batch.vertexCount);
    }
    return vertices / 4;
}

// The largest x of any compiled vertex of a mesh.
inline float MaxVertexX(IChunkRenderData* mesh) {
    float maxX = -1e9f;
    for (const auto& batch : static_cast<GLChunkRenderData*>(mesh)->DrawBatches()) {
        for (const MeshVertex& v : batch.vertices) {
            maxX = std::max(maxX, v.x / batch.positionUnits);
        }
    }
    return maxX;
}

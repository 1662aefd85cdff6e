/*
 * Hands matrix calls to the current target and drops them when there is none. The two Create calls
 * go to the owner instead, so they work with or without a target.
 */
#include "render/BuildRenderer.h"

#include <exception>

#include "mesh/IChunkRenderData.h"

BuildRenderer::BuildRenderer(RendererBase& owner) : owner(owner) {
    // The hub is borrowed from the owner, and both Create calls use the owner again, so it must
    // outlive this renderer.
    BorrowHub(owner.Hub());
}

void BuildRenderer::Translate(const float& x, const float& y, const float& z) {
    if (target != nullptr) {
        target->Translate(x, y, z);
    }
}

void BuildRenderer::Rotate(const float& angle, const int& x, const int& y, const int& z) {
    if (target != nullptr) {
        target->Rotate(angle, x, y, z);
    }
}

void BuildRenderer::Scale(const float& x, const float& y, const float& z) {
    if (target != nullptr) {
        target->Scale(x, y, z);
    }
}

void BuildRenderer::PushState() {
    if (target != nullptr) {
        target->PushState();
    }
}

void BuildRenderer::PopState() {
    if (target != nullptr) {
        target->PopState();
    }
}

ITexture* BuildRenderer::CreateTexture() {
    return owner.CreateTexture();
}

IChunkRenderData* BuildRenderer::CreateChunkRenderData(const int& chunkX, const int& chunkZ) {
    return owner.CreateChunkRenderData(chunkX, chunkZ);
}

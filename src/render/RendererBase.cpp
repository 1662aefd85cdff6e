#include "render/RendererBase.h"

#include "mesh/IChunkRenderData.h"
#include "render/IRenderResources.h"

RendererBase::~RendererBase() {
    delete hub;
}

ITexture* RendererBase::GetTexture(const std::string& name) {
    return hub != nullptr ? hub->GetTexture(name) : nullptr;
}

void RendererBase::ExecuteRenderer(Schematic& schematic, const Block& block, const Point3i& position) {
    if (hub != nullptr) {
        hub->ExecuteRenderer(schematic, *this, block, position);
    }
}

void RendererBase::SetTarget(IChunkRenderData* data, const Point3i& clipMin, const Point3i& clipMax) {
    if (data == nullptr && target != nullptr) {
        target->Compile(clipMin, clipMax);
    }
    target = data;
}

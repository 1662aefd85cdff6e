#include "RendererBase.h"

#include "IChunkRenderData.h"

RendererBase::~RendererBase() = default;

void RendererBase::SetTarget(IChunkRenderData* data, const Point3i& clipMin, const Point3i& clipMax) {
    if (data == nullptr && target != nullptr) {
        target->Compile(clipMin, clipMax);
    }
    target = data;
}

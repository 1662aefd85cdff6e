/*
 * Passes drawing on to the target mesh and script requests on to the hub, and switches both.
 * Without a target the forwarded drawing calls throw, whereas without a hub the requests quietly
 * do nothing or return null.
 */
#include "render/RendererBase.h"

#include <exception>

#include "geometry/Box.h"
#include "geometry/Face.h"
#include "mesh/IChunkRenderData.h"
#include "render/IRenderResources.h"

RendererBase::~RendererBase() {
    AdoptHub(nullptr);
}

void RendererBase::AdoptHub(std::unique_ptr<IRenderResources> owned) {
    // While the hub that goes is destroyed, Hub() still gives it (what it releases may ask).
    std::unique_ptr<IRenderResources> gone = std::move(ownedHub);
    gone.reset();
    ownedHub = std::move(owned);
    hub = ownedHub.get();
}

void RendererBase::BorrowHub(IRenderResources* borrowed) {
    // Comes first because AdoptHub also sets hub to null. `borrowed` must not be the hub owned
    // until now, which is destroyed here.
    AdoptHub(nullptr);
    hub = borrowed;
}

ITexture* RendererBase::GetTexture(const std::string& name) {
    return hub != nullptr ? hub->GetTexture(name) : nullptr;
}

void RendererBase::ExecuteRenderer(Schematic& schematic, const Block& block, const Point3i& position) {
    if (hub != nullptr) {
        hub->ExecuteRenderer(schematic, *this, block, position);
    }
}

void RendererBase::Draw(const Face& face, const bool& reverse) {
    if (target == nullptr) {
        throw std::exception();
    }
    target->Draw(face, reverse);
}

void RendererBase::Draw(const Box& box) {
    if (target == nullptr) {
        throw std::exception();
    }
    target->Draw(box);
}

void RendererBase::SetBlockPosition(const Point3i& position) {
    if (target == nullptr) {
        throw std::exception();
    }
    target->SetBlockPosition(position);
}

void RendererBase::DrawBoxFace(const Box& box, const int& face) {
    if (face < 0 || face >= Box::FaceCount) {
        return;
    }
    // The saved state confines the shift to the box's position to this one face.
    PushState();
    Translate(static_cast<float>(box.Position.X), static_cast<float>(box.Position.Y),
              static_cast<float>(box.Position.Z));
    Draw(box.MakeFace(face), false);
    PopState();
}

void RendererBase::SetTarget(IChunkRenderData* data, const Point3i& clipMin, const Point3i& clipMax) {
    // Only a null `data` compiles the old target; going straight from one mesh to another does not
    // compile the first.
    if (data == nullptr && target != nullptr) {
        target->Compile(clipMin, clipMax);
    }
    target = data;
}

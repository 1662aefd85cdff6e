#include "viewport/ChangeOverlay.h"

#include <algorithm>
#include <unordered_map>

#include "geometry/Box.h"
#include "geometry/Face.h"
#include "mesh/IChunkRenderData.h"
#include "render/RendererBase.h"
#include "world/Schematic.h"

Colorb ChangeColor(CellChange change) {
    switch (change) {
        case CellChange::Added:
            return {60, 230, 60, 120};
        case CellChange::Changed:
            return {250, 220, 40, 120};
        case CellChange::Removed:
            return {235, 40, 40, 100};
    }
    return {255, 255, 255, 0};
}

std::unique_ptr<IChunkRenderData> MakeChangeOverlay(RendererBase& renderer,
                                                    const std::vector<CellMark>& marks,
                                                    const Schematic& model) {
    std::unique_ptr<IChunkRenderData> mesh(renderer.CreateChunkRenderData(-1, -1));
    std::unordered_map<int64_t, CellChange> byCell;
    auto key = [&](int64_t x, int64_t y, int64_t z) { return (y * model.Length + z) * model.Width + x; };
    for (const CellMark& mark : marks) {
        byCell.emplace(key(mark.x, mark.y, mark.z), mark.change);
    }
    // Across box faces North, East, South, West, Bottom, Top (y grows upward in cells).
    static constexpr int kStep[6][3] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    // A face's way out in box space, where y grows downward.
    static constexpr float kOut[6][3] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (const CellMark& mark : marks) {
        Box box(nullptr, {16, 16, 16}, {0, 0, 0});
        box.SetRange(0, Box::FaceCount - 1, {0, 0}, ChangeColor(mark.change));
        mesh->PushState();
        mesh->SetBlockPosition({mark.x, mark.y, mark.z});
        mesh->Translate(static_cast<float>(16 * mark.x), static_cast<float>(16 * (model.Height - mark.y)),
                        static_cast<float>(16 * mark.z));
        for (int k = 0; k < Box::FaceCount; ++k) {
            const int64_t nx = mark.x + kStep[k][0], ny = mark.y + kStep[k][1], nz = mark.z + kStep[k][2];
            const bool inside =
                nx >= 0 && ny >= 0 && nz >= 0 && nx < model.Width && ny < model.Height && nz < model.Length;
            const auto next = inside ? byCell.find(key(nx, ny, nz)) : byCell.end();
            if (next != byCell.end() && next->second == mark.change) {
                continue;  // the shell goes on there
            }
            // A sixteenth of a block out from the cell's own face, so that it lies over the block's
            // face; faces of neighbouring cells meet edge to edge, never overlapping.
            mesh->PushState();
            mesh->Translate(kOut[k][0], kOut[k][1], kOut[k][2]);
            mesh->Draw(box.MakeFace(k), false);
            mesh->PopState();
        }
        mesh->PopState();
    }
    mesh->Compile({0, 0, 0}, {model.Width, model.Height, model.Length});
    return mesh;
}

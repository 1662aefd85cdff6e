#pragma once

#include <array>
#include <string>
#include <vector>

#include "looks/BlockModel.h"
#include "looks/BlockStateDefinition.h"

// One face of a baked model, ready for the mesher: corners in blocks (x east, y up, z south,
// the block from 0 to 1), clockwise as seen from the side the face shows, with the texture
// coordinates of each corner in the texture's first frame (0 to 1, v down).
struct BakedQuad {
    std::array<std::array<float, 3>, 4> corners{};
    std::array<std::array<float, 2>, 4> uv{};
    std::string texture;  // resource location
    int cullface = -1;    // a Side the face is left out against when that neighbour covers it; -1
    int facing = -1;      // the Side its normal points to, -1 when it points between them
    int tintindex = -1;
    bool shade = true;
};

// Bakes one model of a block state: the model's elements turned about their own axes (with
// rescale), then the whole model turned x then y about the block's centre, textures kept in the
// world's orientation for `uvlock`. Faces without a texture are left out.
std::vector<BakedQuad> BakeModel(const ResolvedModel& model, const ModelChoice& choice);

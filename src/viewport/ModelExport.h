#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/PngImage.h"

class ViewportController;

// The model as the view draws it, written for other programs: glTF (binary ".glb", or ".gltf" with
// its ".bin" beside it) and Wavefront OBJ (with its ".mtl" and images beside it).

// How a material's faces cover what is behind them: wholly, with holes where the image's alpha is
// at most kMaskAlpha (cut-outs: leaves, glass panes, flowers), or blended (water, stained glass).
enum class ExportAlpha { Opaque, Mask, Blend };

// The faces of one image (or none) and one way of covering.
struct ExportMaterial {
    std::string name;
    int image = -1;  // into ExportedModel::images; -1 for the vertex colour alone
    ExportAlpha alpha = ExportAlpha::Opaque;
    // Four corners a face, in blocks: x, y up, z as the schematic has them; the face's front is
    // where its corners turn counter-clockwise.
    std::vector<float> positions;  // x, y, z a corner
    std::vector<float> texCoords;  // u, v a corner: v from the image's top; past 1 the image repeats
    std::vector<uint8_t> colors;   // r, g, b, a a corner: the face's colour and light, as drawn (sRGB)

    size_t Faces() const { return positions.size() / 12; }
};

struct ExportedModel {
    std::vector<RgbaImage> images;  // each block texture apart, so that a sampler can repeat it
    std::vector<ExportMaterial> materials;

    uint64_t Faces() const;
};

// Texels of alpha at most this (of 255) are holes, as the view's alpha test makes them.
constexpr int kMaskAlpha = 26;

// The model as `control` draws it at full detail with the layers it shows: every chunk built
// again apart from the view on the calling thread, which must be the GL thread (the images are read
// back from GL). `progress(done, total)` after each chunk may return false to stop: the result is
// then empty.
ExportedModel CollectModel(ViewportController& control, const std::function<bool(int, int)>& progress = {});

// Writes the model to `path` as its extension says (".glb", ".gltf", ".obj", any case), letting go
// of each material's faces once they are written (a large build's model is as large as the file).
// False, with `error` set, when it cannot.
bool WriteModel(ExportedModel model, const std::string& path, std::string& error);

// Whether WriteModel knows the extension of `path`.
bool IsModelFileName(const std::string& path);

#pragma once

#include <cstddef>
#include <memory>

#include "geometry/FaceRecord.h"
#include "geometry/ITexture.h"
#include "render/PngImage.h"

// Every texture's image is also a layer of an array texture: one array a size of image (two
// images of one size share an array, up to kMostLayers), so that a chunk draws the faces of all
// its textures of one size in one call, each vertex naming its layer (MeshVertex::layer).
//
// A layer is taken when an image is loaded and given back when it is deleted. A layer given back
// keeps its image and is taken again only once as many others are free as are in use (oldest
// first) or the array is full: a mesh compiled before a pack switch draws what it drew until it
// is compiled again, never a picture meant for another block.
//
// Threads: everything but Bind from any thread; Bind on the GL thread alone. Each array is
// made in the context it is bound in, and made again, every layer uploaded anew, in another.
namespace TextureArrays {

// Layers an array holds at most (what every current driver allows, and what a vertex's layer
// bits hold).
constexpr int kMostLayers = 2048;
static_assert(kMostLayers <= MeshVertex::kLayerMask + 1);

// A layer for `image` (kept until given back), in the array of its size; none ({-1, 0}) for an
// empty image or one too large for an array.
TextureLayer Take(std::shared_ptr<const RgbaImage> image);
// The layer `layer` (one taken) showing `image` from now on, where it has that size: a mesh drawing
// it shows the new image at once; else `layer` is given back and another taken, and Moves counts
// one more.
TextureLayer Replace(TextureLayer layer, std::shared_ptr<const RgbaImage> image);
// How many images Replace put in another array so far: meshes that drew them must be compiled again.
unsigned Moves();
// Counts one more move: a texture that was drawn from one layer is now drawn from another (it
// shows another texture's image, or stops showing it).
void NoteMove();
// Gives `layer` back (nothing for none).
void Give(TextureLayer layer);
// The image in a layer, null when none.
std::shared_ptr<const RgbaImage> Image(TextureLayer layer);
// GL thread: binds the array of `array` to GL_TEXTURE_2D_ARRAY of the active unit, uploading the
// layers loaded since it was last bound; false (and binds none) when there is no such array.
bool Bind(int array);

}  // namespace TextureArrays

#pragma once

// A GL program that draws as the fixed pipeline does here (position through the matrices, the
// texture's colour times the vertex colour, the alpha test and blending after it) and repeats a
// tile of the image across a face merged from several blocks: a vertex's tile (MeshVertex::tile)
// names the tile, the uniform "tileSize" its size. The level of detail comes from the unrepeated
// coordinates, so a repeated tile is sampled as the separate faces were. A merged face reaches a
// small part of a pixel past its edges (see kPushOut).
namespace TileShader {

// The generic attribute the tile is bound to.
constexpr unsigned int kTileAttribute = 6;

// Whether faces are to be merged at all: not when CUBISCOPE_MERGE_FACES is "0" (to compare
// pictures, or to rule the program out when something draws wrong).
bool Wanted();
// Builds the program on the current context; false when the context cannot (then Program() is 0).
bool Prepare();
// The program of the last Prepare, 0 when none.
unsigned int Program();
// Where "tileSize" is in Program().
int TileSizeLocation();
// Where "axis" is: the axis (0 x, 1 y, 2 z) across which the faces drawn lie.
int AxisLocation();
// Where "pixelSpan" is: how far a merged face's corners move out, in the view's units at a clip w
// of 1 (kPushOut of a pixel).
int PixelSpanLocation();
// How much of a pixel a merged face reaches past its edges: more than the rasteriser's rounding of
// corners (1/256 of a pixel), far less than a pixel.
constexpr float kPushOut = 1.0f / 32;

}  // namespace TileShader

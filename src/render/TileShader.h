#pragma once

// A GL program that draws as the fixed pipeline does here (position through the matrices, the
// texture's colour times the vertex colour, the alpha test and blending after it) and repeats a
// tile of the image across a face merged from several blocks: a vertex's tile (MeshVertex::tile)
// names the tile, the uniform "tileSize" its size. The level of detail comes from the unrepeated
// coordinates, so a repeated tile is sampled as the separate faces were.
namespace TileShader {

// The generic attribute the tile is bound to.
constexpr unsigned int kTileAttribute = 6;

// Builds the program on the current context; false when the context cannot (then Program() is 0).
bool Prepare();
// The program of the last Prepare, 0 when none.
unsigned int Program();
// Where "tileSize" is in Program().
int TileSizeLocation();

}  // namespace TileShader

#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/FaceRecord.h"
#include "mesh/TextureBatch.h"

// The tile size of a batch's image in texture coordinates: every face that repeats its tile in
// one batch has a tile of this size, at a whole multiple of it. 0 until a face sets it.
struct TileGrid {
    float width = 0;
    float height = 0;
};

// A face to draw and, per corner, the tile its texture coordinates repeat when it covers more than
// one block: the tile's column and row of the grid (below kFar), each with kFar added where the
// corner is at the far end of that in-plane axis (x, y, z after the facing's axis), so that a
// drawing program can push the corner out; kNoTile when the face does not repeat a tile.
struct MergedFace {
    static constexpr uint8_t kNoTile = 255;
    static constexpr uint8_t kFar = 128;
    FaceRecord face;
    uint8_t tile[4][2] = {{kNoTile, kNoTile}, {kNoTile, kNoTile}, {kNoTile, kNoTile}, {kNoTile, kNoTile}};
};

// The tiles of a face that repeats none.
constexpr uint8_t kNoTiles[4][2] = {{MergedFace::kNoTile, MergedFace::kNoTile},
                                    {MergedFace::kNoTile, MergedFace::kNoTile},
                                    {MergedFace::kNoTile, MergedFace::kNoTile},
                                    {MergedFace::kNoTile, MergedFace::kNoTile}};

// The faces of one facing (all in planes across `axis`), with whole-block faces that lie side by
// side in one plane, look the same (colour, light, texture layer, the part of the image and its
// orientation) and show a whole
// tile of the grid merged into rectangles of up to kMostBlocks blocks a side. What is not merged
// comes first, in its recorded order. `grid` is fixed by the first face that can merge, if it is
// not yet; faces with another tile size stay apart.
// Tiles larger than `mostTile` of the image a side stay apart: a rectangle of kMostBlocks of them
// must stay within what the batch's vertices hold (kMostSmallTile at kTexCoordUnits).
constexpr int kMostBlocks = 16;
constexpr float kMostSmallTile = 0.125f;
std::vector<MergedFace> MergeTiles(const std::vector<const FaceRecord*>& faces, int axis, TileGrid& grid,
                                   float mostTile = kMostSmallTile);
// The same, each face handed to `emit` in that order as it is made, with its tiles (kNoTiles for
// one that repeats none): what is not merged is the recorded face itself, never a copy.
using MergeSink = std::function<void(const FaceRecord& face, const uint8_t (&tile)[4][2])>;
void MergeTiles(const std::vector<const FaceRecord*>& faces, int axis, TileGrid& grid, float mostTile,
                const MergeSink& emit);

// A cube face of a batch (TextureBatch::CubeFace), with the batch that holds its look.
struct CubeFaceRef {
    const TextureBatch::CubeFace* face;
    const TextureBatch* batch;
};

// The cube faces of one facing, merged as MergeTiles merges the records they stand for: faces of
// one look, light and plane side by side, each rectangle grown from its first cell, cell by cell
// (v first). What does not merge is handed on as its record.
void MergeCubeFaces(const std::vector<CubeFaceRef>& faces, int axis, TileGrid& grid, float mostTile,
                    const MergeSink& emit);

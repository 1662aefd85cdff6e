#pragma once

// The one GL program every face is drawn with (GLSL 3.30 core where the context offers it, else
// 1.30): the position through the projection and model view (GLView), the colour of the vertex's
// layer of the bound array texture (TextureArrays) times the vertex colour, faces without a
// texture in their colour alone, the alpha test; blending is the caller's. A batch whose faces repeat a tile
// of the image (faces merged from several blocks: MeshVertex::kRepeats, the tile of their first
// corner; "tileSize" its size) is drawn with "repeats" set: the level of detail then comes from the
// unrepeated coordinates, so that a repeated tile is sampled as the separate faces were, and a merged face
// reaches a small part of a pixel past its edges (see kPushOut).
//
// Threads: the GL thread. The program belongs to the context it was made in and is made again
// under a new one (GLThread::ContextEpoch).
namespace FaceProgram {

// The generic attributes of MeshVertex's fields.
constexpr unsigned int kPositionAttribute = 0;
constexpr unsigned int kTexCoordAttribute = 1;
constexpr unsigned int kColorAttribute = 2;
constexpr unsigned int kLookAttribute = 3;  // an integer attribute

// Whether faces are to be merged at all: not when CUBISCOPE_MERGE_FACES is "0" (to compare
// pictures, or to rule the repeating out when something draws wrong).
bool Wanted();
// Makes the program on the current context unless it is there already; false when the context
// cannot (then nothing is drawn). The first failure is said once on standard error.
bool Prepare();
// The program, made by Prepare if need be; 0 when the context cannot have it.
unsigned int Program();
// The GLSL version the program was made with ("330 core" or "130"), empty when none.
const char* Version();

// Where the uniforms are in Program().
struct Locations {
    int clipFromModel = -1;   // mat4: projection x model view, in the vertices' position units
    int modelAxisX = -1;      // vec3: the model view's first column, in those units
    int texCoordScale = -1;   // float: from texture coordinate units to the image's
    int textured = -1;        // bool: the batch has an image
    int repeats = -1;         // bool: the batch's faces repeat tiles
    int tileSize = -1;        // vec2
    int pixelSpan = -1;       // float: how far a merged face's corners move out, at a clip w of 1
    int alphaReference = -1;  // float: a fragment is drawn when its alpha is above it
};
const Locations& Uniforms();

// How much of a pixel a merged face reaches past its edges: more than the rasteriser's rounding of
// corners (1/256 of a pixel), far less than a pixel.
constexpr float kPushOut = 1.0f / 32;

}  // namespace FaceProgram

/*
 * Compiles and links one GLSL 1.30 program from the two sources below and keeps its handle and
 * uniform locations in file-level variables, which the accessors hand out. Prepare needs a current
 * GL context and has to run before the handle and locations are of use; a later Prepare replaces
 * them. In the shaders the tile index picks the path: an x of 255 or more leaves the face as the
 * fixed pipeline would draw it, a lower one has its corners pushed out and its texture repeated
 * within one tile.
 */
#include "render/TileShader.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The tile attribute carries two things: a component of 128 or more marks the far end of that
// direction, and the rest is the tile index. So (131, 5) gives far (1, 0), tile (3, 5) and out2
// (1, -1). The offset is multiplied by gl_Position.w to cancel the perspective division, which
// keeps the push equally wide on screen at any distance, and divided by the model-view scale.
const char* const kVertexSource = R"(#version 130
uniform int axis;
uniform float pixelSpan;
in vec2 tile;
out vec2 coord;
flat out vec2 tileIndex;
void main() {
    gl_Position = ftransform();
    coord = (gl_TextureMatrix[0] * gl_MultiTexCoord0).xy;
    gl_FrontColor = gl_Color;
    tileIndex = tile;
    if (tile.x < 255.0) {
        // A corner of a merged face moves out along the face by a small part of a pixel, so that
        // where the corners of smaller faces meet its edge no gap opens between them.
        vec2 far = step(128.0, tile);
        tileIndex = tile - 128.0 * far;
        vec2 out2 = 2.0 * far - 1.0;
        vec3 alongU = axis == 0 ? vec3(0.0, 1.0, 0.0) : axis == 1 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
        vec3 alongV = axis == 0 ? vec3(0.0, 0.0, 1.0) : axis == 1 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0);
        vec3 outward = out2.x * alongU + out2.y * alongV;
        float scale = length(gl_ModelViewMatrix[0].xyz);
        gl_Position += gl_ModelViewProjectionMatrix * vec4(outward * (pixelSpan * gl_Position.w / scale), 0.0);
    }
}
)";

// With a tileSize of 0.0625 and tile 3 the origin is 0.1875, so a coord of 0.30 is sampled at
// 0.1875 + mod(0.1125, 0.0625) = 0.2375. The gradients are taken from coord because `at` jumps at
// each repeat, where its own derivatives would pick far too small a level and show a seam.
const char* const kFragmentSource = R"(#version 130
uniform sampler2D image;
uniform vec2 tileSize;
in vec2 coord;
flat in vec2 tileIndex;
void main() {
    vec2 at = coord;
    if (tileIndex.x < 255.0) {
        vec2 origin = tileIndex * tileSize;
        at = origin + mod(coord - origin, tileSize);
    }
    gl_FragColor = textureGrad(image, at, dFdx(coord), dFdy(coord)) * gl_Color;
}
)";

GLuint program = 0;
GLint tileSizeLocation = -1;
GLint axisLocation = -1;
GLint pixelSpanLocation = -1;

// Returns 0 on failure, with the shader already deleted; otherwise the caller owns the shader.
GLuint Compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = "";
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "Cubiscope: the tile shader did not compile: %s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

namespace TileShader {

bool Wanted() {
    const char* merge = std::getenv("CUBISCOPE_MERGE_FACES");
    return merge == nullptr || std::string(merge) != "0";
}

bool Prepare() {
    // Cleared first, so that a failure further down leaves Program() at 0 and not at an earlier
    // program.
    program = 0;
    tileSizeLocation = -1;
    if (!GLEW_VERSION_3_0) {
        return false;
    }
    const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexSource);
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragmentSource);
    if (vertex == 0 || fragment == 0) {
        // glDeleteShader ignores 0, so this frees whichever of the two did compile.
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return false;
    }
    const GLuint linked = glCreateProgram();
    glAttachShader(linked, vertex);
    glAttachShader(linked, fragment);
    // A binding takes effect only at the next link, so it has to come before glLinkProgram.
    glBindAttribLocation(linked, kTileAttribute, "tile");
    glLinkProgram(linked);
    // Attached shaders are only marked here; GL frees them together with the program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(linked, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        glDeleteProgram(linked);
        return false;
    }
    program = linked;
    tileSizeLocation = glGetUniformLocation(program, "tileSize");
    axisLocation = glGetUniformLocation(program, "axis");
    pixelSpanLocation = glGetUniformLocation(program, "pixelSpan");
    // glUniform1i writes to the program in use, hence the switch; going back to 0 restores the
    // fixed pipeline.
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "image"), 0);
    glUseProgram(0);
    return true;
}

unsigned int Program() {
    return program;
}

int TileSizeLocation() {
    return tileSizeLocation;
}

int AxisLocation() {
    return axisLocation;
}

int PixelSpanLocation() {
    return pixelSpanLocation;
}

}  // namespace TileShader

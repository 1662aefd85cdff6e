/*
 * Compiles and links the shader pair that draws faces and keeps the result, with its uniform
 * locations and version text, in file-level variables. Prepare drives this: it tries Link with one
 * GLSL version, then another, and remembers success or failure for the current context. Program
 * goes through Prepare on every call and so notices a new context; Version and Uniforms only
 * return what the last Prepare left, so call them after it.
 */
#include "render/FaceProgram.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "render/GLThread.h"
#include "render/TextureLevels.h"

namespace {

// After the version line.
const char* const kVertexSource = R"(
uniform mat4 clipFromModel;
uniform vec3 modelAxisX;
uniform float texCoordScale;
uniform bool repeats;
uniform vec2 tileSize;
uniform float pixelSpan;
in vec3 position;
in uint look;
in vec2 texCoord;
in vec4 color;
out vec2 coord;
out vec4 shade;
flat out vec2 tileOrigin;  // far below every image where the face repeats no tile
flat out float layerIndex;
void main() {
    gl_Position = clipFromModel * vec4(position, 1.0);
    coord = texCoord * texCoordScale;
    shade = color;
    layerIndex = float(look & 0x7FFu);
    tileOrigin = vec2(-65536.0);
    if (repeats && (look & 0x800u) != 0u) {
        // The tile this corner lies in; the quad's first corner, which lies a unit inside the
        // tile it repeats, gives the flat values.
        tileOrigin = floor(coord / tileSize) * tileSize;
        // A corner of a merged face moves out along the face by a small part of a pixel, so that
        // where the corners of smaller faces meet its edge no gap opens between them.
        int axis = int((look >> 12) & 3u);
        vec2 out2 = vec2((look & 0x4000u) != 0u ? 1.0 : -1.0, (look & 0x8000u) != 0u ? 1.0 : -1.0);
        vec3 alongU = axis == 0 ? vec3(0.0, 1.0, 0.0) : axis == 1 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
        vec3 alongV = axis == 0 ? vec3(0.0, 0.0, 1.0) : axis == 1 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0);
        vec3 outward = out2.x * alongU + out2.y * alongV;
        float scale = length(modelAxisX);
        gl_Position += clipFromModel * vec4(outward * (pixelSpan * gl_Position.w / scale), 0.0);
    }
}
)";

// Repeating wraps the coordinate inside its tile: with a tile 0.0625 wide at origin 0.125, a
// coordinate of 0.2 is sampled at 0.125 + mod(0.075, 0.0625) = 0.1375. The wrapped value jumps at
// each tile border, and gradients taken from it would pick too coarse a level there, so
// textureGrad gets those of the unwrapped one. The test against -65535 catches the vertex shader's
// -65536.
const char* const kFragmentSource = R"(
uniform sampler2DArray image;
uniform bool textured;
uniform bool repeats;
uniform vec2 tileSize;
uniform float alphaReference;
in vec2 coord;
in vec4 shade;
flat in vec2 tileOrigin;
flat in float layerIndex;
out vec4 fragColor;
void main() {
    vec4 seen = shade;
    if (repeats) {
        vec2 at = coord;
        if (tileOrigin.x > -65535.0) {
            at = tileOrigin + mod(coord - tileOrigin, tileSize);
        }
        seen = textureGrad(image, vec3(at, layerIndex), dFdx(coord), dFdy(coord)) * shade;
    } else if (textured) {
        seen = texture(image, vec3(coord, layerIndex)) * shade;
    }
    // The alpha test on the 8 bits the picture keeps, as GL's own alpha test compares them on an
    // 8-bit framebuffer (so that cut-outs far off keep their texels as before).
    if (round(seen.a * 255.0) <= round(alphaReference * 255.0)) {
        discard;
    }
    fragColor = seen;
}
)";

// 0 both before the first attempt and after a failed one; `failed` tells the two apart.
GLuint program = 0;
unsigned madeIn = 0;
bool failed = false;  // under madeIn
const char* version = "";
FaceProgram::Locations locations;

// Returns a shader the caller must delete, or 0 with the compiler's message in `log`, cut to 1023
// characters. On success `log` is left as it was.
GLuint CompileShader(GLenum type, const std::string& source, std::string& log) {
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char message[1024] = "";
        glGetShaderInfoLog(shader, sizeof message, nullptr, message);
        log = message;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint Link(const char* versionLine, std::string& log) {
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, std::string(versionLine) + kVertexSource, log);
    // Skipped when the vertex shader failed, so that `log` keeps that shader's message.
    const GLuint fragment =
        vertex != 0 ? CompileShader(GL_FRAGMENT_SHADER, std::string(versionLine) + kFragmentSource, log) : 0;
    if (vertex == 0 || fragment == 0) {
        // Either name may be 0 here, which glDeleteShader ignores.
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return 0;
    }
    const GLuint linked = glCreateProgram();
    glAttachShader(linked, vertex);
    glAttachShader(linked, fragment);
    // Bindings count only from the next link, so they come before glLinkProgram. The fixed numbers
    // let the mesh code set its vertex pointers without asking the program.
    glBindAttribLocation(linked, FaceProgram::kPositionAttribute, "position");
    glBindAttribLocation(linked, FaceProgram::kTexCoordAttribute, "texCoord");
    glBindAttribLocation(linked, FaceProgram::kColorAttribute, "color");
    glBindAttribLocation(linked, FaceProgram::kLookAttribute, "look");
    glBindFragDataLocation(linked, 0, "fragColor");
    glLinkProgram(linked);
    // While attached, the shaders are only marked for deletion; they go with the program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(linked, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char message[1024] = "";
        glGetProgramInfoLog(linked, sizeof message, nullptr, message);
        log = message;
        glDeleteProgram(linked);
        return 0;
    }
    return linked;
}

}  // namespace

namespace FaceProgram {

bool Wanted() {
    // Unset, empty or any text but exactly "0" leaves merging on.
    const char* merge = std::getenv("CUBISCOPE_MERGE_FACES");
    return merge == nullptr || std::string(merge) != "0";
}

bool Prepare() {
    // A failure is remembered too, so a context that cannot build the program does not compile it
    // again at every draw.
    if (madeIn == GLThread::ContextEpoch() && (program != 0 || failed)) {
        return program != 0;
    }
    // A program of an earlier context is that context's; its name means nothing here.
    madeIn = GLThread::ContextEpoch();
    program = 0;
    failed = false;
    version = "";
    locations = {};
    if (!GLEW_VERSION_3_0) {
        failed = true;
        // Unlike `failed`, this outlives a change of context, so the message is not repeated in
        // the next one.
        static bool said = false;
        if (!said) {
            said = true;
            std::fprintf(stderr, "Cubiscope: drawing needs OpenGL 3.0 or later\n");
        }
        return false;
    }
    std::string log;
    // A context below 3.3 goes straight to 1.30, and so does a newer one whose 3.30 link failed.
    // If both fail, `log` holds the message of the second.
    if (GLEW_VERSION_3_3 && (program = Link("#version 330 core\n", log)) != 0) {
        version = "330 core";
    } else if ((program = Link("#version 130\n", log)) != 0) {
        version = "130";
    } else {
        failed = true;
        std::fprintf(stderr, "Cubiscope: the face program did not build: %s\n", log.c_str());
        return false;
    }
    locations.clipFromModel = glGetUniformLocation(program, "clipFromModel");
    locations.modelAxisX = glGetUniformLocation(program, "modelAxisX");
    locations.texCoordScale = glGetUniformLocation(program, "texCoordScale");
    locations.textured = glGetUniformLocation(program, "textured");
    locations.repeats = glGetUniformLocation(program, "repeats");
    locations.tileSize = glGetUniformLocation(program, "tileSize");
    locations.pixelSpan = glGetUniformLocation(program, "pixelSpan");
    locations.alphaReference = glGetUniformLocation(program, "alphaReference");
    // glUniform calls write to the program in use, which keeps the values, so the texture unit and
    // alpha reference are set once here. Afterwards no program is in use: a caller must select its
    // own after Prepare, not before.
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "image"), 0);
    glUniform1f(locations.alphaReference, kAlphaTestReference);
    glUseProgram(0);
    return true;
}

unsigned int Program() {
    return Prepare() ? program : 0;
}

const char* Version() {
    return version;
}

// The reference is to the one shared object, which Prepare overwrites when the context changes.
const Locations& Uniforms() {
    return locations;
}

}  // namespace FaceProgram

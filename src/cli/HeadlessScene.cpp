/*
 * Draws a schematic into an offscreen framebuffer and writes pictures as PNG. A scene is set up in
 * a fixed order: GL context, GL state, merge setting, texture pack, and last the controller whose
 * workers depend on them. After that a caller opens a schematic, waits for its chunks, sets the
 * camera and draws. The PNG writer stands apart from the scene and can store the drawing options
 * inside the picture, where a later library run compares them.
 */
#include <GL/glew.h>

#include "cli/HeadlessScene.h"

#include <zlib.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>

#include "mesh/ChunkMesh.h"
#include "render/FaceProgram.h"
#include "render/PngImage.h"
#include "resources/ResourceHub.h"
#include "world/Schematic.h"
#include "world/WholeFile.h"

namespace {

constexpr const char* kOptionsKey = "Cubiscope options";  // as the library walk reads it
// The 8 signature bytes plus the 25 of the header chunk: length 4, type 4, data 13 and CRC 4.
constexpr size_t kAfterHeader = 33;

// Only the first call makes a context, so only its width and height count; later calls get the
// same one back. It is never deleted on purpose.
HeadlessGLContext& ProcessContext(int width, int height) {
    static HeadlessGLContext* context = new HeadlessGLContext(width, height);
    return *context;
}

}  // namespace

HeadlessScene::HeadlessScene(int width, int height, const std::string& packPath, bool workers)
    : context(ProcessContext(width, height)) {
    ApplyInitialGLState();
    // The context lives as long as the process: the program is made once.
    static const bool repeats = FaceProgram::Prepare() && FaceProgram::Wanted();
    // Set before the controller exists, because its workers may mesh chunks as soon as a schematic
    // is opened.
    ChunkMesh::SetMergeTiles(repeats);
    LoadTexturePack(packPath, shared);
    // The controller is given the address of `shared`, so it has to be gone before that member is.
    control = std::make_unique<HeadlessViewportController>(&shared, width, height, workers);
    control->SetZoom(ViewportController::kFrameZoom);
}

HeadlessScene::~HeadlessScene() {
    control.reset();  // meshes go while the context is current, before the hub's textures
}

void HeadlessScene::SetLooks(std::unique_ptr<PackStack> packs) {
    // Without a hub the packs are simply dropped.
    if (ResourceHub* hub = HubOf(shared)) {
        hub->SetLooks(std::move(packs));
    }
}

void HeadlessScene::Open(std::unique_ptr<Schematic> schematic) {
    control->SetSchematic(std::move(schematic));
}

bool HeadlessScene::WaitForBuilds(double seconds) {
    // As the viewer's frames do, the finished meshes go to GL while the rest are built.
    context.BindFramebuffer();
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    // Waits in slices of 50 ms so that finished meshes are uploaded between them. The deadline is
    // looked at after a slice, so even 0 seconds waits once, and a wait may overrun by a slice and
    // an upload.
    while (!control->WaitUntilIdle(std::chrono::milliseconds(50))) {
        control->UploadFinished();
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
    }
    // Takes the meshes that were finished during the last slice, which the loop body did not
    // upload.
    control->UploadFinished();
    return true;
}

void HeadlessScene::Frame(float yawDegrees, float downDegrees, float distance,
                          const std::optional<Point3i>& target) {
    control->Frame(yawDegrees, downDegrees, distance, target);
}

std::vector<uint8_t> HeadlessScene::Draw() {
    context.BindFramebuffer();
    control->DrawFrame();
    return context.ReadPixels();
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string& error, const std::string& options) {
    std::vector<uint8_t> bytes;
    // The size is tested first, so the encoder never reads past a short buffer. The factors are
    // widened before multiplying, which keeps large pictures from overflowing an int.
    if (rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4 ||
        !EncodePng(width, height, rgba.data(), bytes, error)) {
        error = error.empty() ? "no image to write" : error;
        return false;
    }
    if (!options.empty() && bytes.size() > kAfterHeader) {
        // The options as a text chunk right after the header (signature 8 bytes, IHDR 25).
        std::vector<uint8_t> chunk = {0, 0, 0, 0, 't', 'E', 'X', 't'};
        const std::string text = std::string(kOptionsKey) + '\0' + options;
        chunk.insert(chunk.end(), text.begin(), text.end());
        // The length covers key, zero byte and options, but not the type: 17 + 1 + 3 = 21 for
        // options of three bytes.
        const auto length = static_cast<uint32_t>(text.size());
        for (int i = 0; i < 4; ++i) {
            // Fills the four zero bytes reserved above, highest byte first: a length of 300
            // becomes 0, 0, 1, 44.
            chunk[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
        }
        // A PNG chunk's CRC covers its type and data but not its length, hence the start at byte 4
        // and the 4 added bytes.
        const auto crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), chunk.data() + 4, length + 4));
        for (int i = 0; i < 4; ++i) {
            chunk.push_back(static_cast<uint8_t>(crc >> (24 - 8 * i)));
        }
        bytes.insert(bytes.begin() + kAfterHeader, chunk.begin(), chunk.end());
    }
    std::string reason;
    if (!WriteWholeFile(path, bytes.data(), bytes.size(), reason)) {
        error = "cannot be written: " + reason;
        return false;
    }
    return true;
}

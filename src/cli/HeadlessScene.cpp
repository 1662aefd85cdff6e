#include <GL/glew.h>

#include "cli/HeadlessScene.h"

#include <png.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "resources/ResourceHub.h"
#include "world/Schematic.h"

namespace {

HeadlessGLContext& ProcessContext(int width, int height) {
    static HeadlessGLContext* context = new HeadlessGLContext(width, height);
    return *context;
}

}  // namespace

HeadlessScene::HeadlessScene(int width, int height, const std::string& packPath)
    : context(ProcessContext(width, height)) {
    ApplyInitialGLState();
    LoadTexturePack(packPath, shared);
    control = std::make_unique<HeadlessControl>(&shared, width, height, true);
    // A picture of a whole build looks best through a longer lens than the viewer's 90 degrees.
    control->SetZoom(2.0f);
}

HeadlessScene::~HeadlessScene() {
    control.reset();  // meshes go while the context is current, before the hub's textures
}

void HeadlessScene::Open(std::unique_ptr<Schematic> schematic) {
    control->SetSchematic(std::move(schematic));
}

bool HeadlessScene::WaitForBuilds(double seconds) {
    return control->WaitUntilIdle(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)));
}

void HeadlessScene::Frame(float yawDegrees, float downDegrees, float distance) {
    const Schematic* schematic = control->GetSchematic();
    if (schematic == nullptr) {
        return;
    }
    // The camera looks along d = (-cos p sin q, -sin p, -cos p cos q) in scene space (the
    // controller's pitch p is 180 for a level view) and stands at -distance * d from the centre;
    // r and u are its right and up directions.
    const double q = yawDegrees * std::numbers::pi / 180.0;
    const double p = (180.0 + downDegrees) * std::numbers::pi / 180.0;
    const double d[3] = {-std::cos(p) * std::sin(q), -std::sin(p), -std::cos(p) * std::cos(q)};
    const double r[3] = {std::cos(q), 0, -std::sin(q)};
    const double u[3] = {-std::sin(p) * std::sin(q), std::cos(p), -std::sin(p) * std::cos(q)};
    if (distance <= 0) {
        // Near enough that the schematic fills the view: every corner of its box inside both
        // halves of the field of view, with a small margin.
        const double half[3] = {8.0 * schematic->Width, 8.0 * schematic->Height, 8.0 * schematic->Length};
        const double tanV = std::tan(Control2DBase::FieldOfView(control->Zoom()) * std::numbers::pi / 360.0);
        const double tanH = tanV * Width() / Height();
        double needed = 1;
        for (int corner = 0; corner < 8; ++corner) {
            const double c[3] = {(corner & 1) ? half[0] : -half[0], (corner & 2) ? half[1] : -half[1],
                                 (corner & 4) ? half[2] : -half[2]};
            auto dot = [&](const double* v) { return c[0] * v[0] + c[1] * v[1] + c[2] * v[2]; };
            needed = std::max(needed, std::abs(dot(r)) / tanH - dot(d));
            needed = std::max(needed, std::abs(dot(u)) / tanV - dot(d));
        }
        distance = static_cast<float>(1.08 * needed);
    }
    const double dx = d[0], dy = d[1], dz = d[2];
    control->SetCamera({static_cast<float>(-distance * dx), static_cast<float>(-distance * dy),
                        static_cast<float>(-distance * dz)},
                       yawDegrees, 180.0f + downDegrees);
}

std::vector<uint8_t> HeadlessScene::Draw() {
    context.BindFramebuffer();
    control->DrawFrame();
    return context.ReadPixels();
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) == 0) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

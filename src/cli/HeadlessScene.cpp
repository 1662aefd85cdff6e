#include <GL/glew.h>

#include "HeadlessScene.h"

#include <png.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "ResourceHub.h"
#include "Schematic.h"

HeadlessScene::HeadlessScene(int width, int height, const std::string& packPath) : context(width, height) {
    ApplyInitialGLState();
    LoadTexturePack(packPath, shared);
    control = std::make_unique<HeadlessControl>(&shared, width, height, true);
}

HeadlessScene::~HeadlessScene() {
    control.reset();  // meshes go while the context is current, before the hub's textures
}

void HeadlessScene::Open(const std::string& file) {
    control->SetSchematic(std::make_unique<Schematic>(file));
}

bool HeadlessScene::WaitForBuilds(double seconds) {
    return control->WaitUntilIdle(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)));
}

void HeadlessScene::Frame(float yawDegrees, float downDegrees, float distance) {
    const Schematic* schematic = control->GetSchematic();
    if (schematic == nullptr) {
        return;
    }
    const double w = 16.0 * schematic->Width, h = 16.0 * schematic->Height, l = 16.0 * schematic->Length;
    if (distance <= 0) {
        // Far enough that the bounding sphere fits the narrower field of view, with a margin.
        const double radius = 0.5 * std::sqrt(w * w + h * h + l * l);
        const double vertical = Control2DBase::FieldOfView(control->Zoom()) * std::numbers::pi / 360.0;
        const double aspect = static_cast<double>(Width()) / Height();
        const double half = std::min(vertical, std::atan(std::tan(vertical) * aspect));
        distance = static_cast<float>(1.05 * radius / std::sin(half));
    }
    // The camera looks along d = (-cos p sin q, -sin p, -cos p cos q) in scene space (the
    // controller's pitch p is 180 for a level view) and stands at -distance * d from the centre.
    const double q = yawDegrees * std::numbers::pi / 180.0;
    const double p = (180.0 + downDegrees) * std::numbers::pi / 180.0;
    const double dx = -std::cos(p) * std::sin(q), dy = -std::sin(p), dz = -std::cos(p) * std::cos(q);
    control->SetCamera({static_cast<float>(-distance * dx), static_cast<float>(-distance * dy),
                        static_cast<float>(-distance * dz)},
                       yawDegrees, 180.0f + downDegrees);
}

std::vector<uint8_t> HeadlessScene::Draw() {
    context.BindFramebuffer();
    control->DrawFrame();
    return context.ReadPixels();
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string& error) {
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

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/GLRenderer.h"
#include "render/HeadlessGLContext.h"
#include "viewport/HeadlessViewportController.h"

class PackStack;
class Schematic;

// What the command-line tool draws with: a headless GL context of the picture's size, the shared
// renderer with its hub (renderer modules and textures of the runtime folder, the current working
// directory), and a headless controller whose worker builds the chunks. The calling thread is the
// GL thread. One scene per process: its GL context stays until the process ends (terminating the
// display unloads the GL driver, and the leak checker then reports the driver's leftovers without
// being able to name them).
class HeadlessScene {
public:
    // @throw std::runtime_error when no GL context can be made. Without `workers` no chunk of the
    // grid is built (for a command that builds chunks apart itself).
    HeadlessScene(int width, int height, const std::string& packPath, bool workers = true);
    ~HeadlessScene();

    // Draws the block states these packs cover from their models (see ResourceHub::SetLooks).
    void SetLooks(std::unique_ptr<PackStack> packs);

    // Shows `schematic` and starts building it.
    void Open(std::unique_ptr<Schematic> schematic);
    // Waits until every chunk is built or recompiled. False when that takes longer than `seconds`.
    bool WaitForBuilds(double seconds);
    // The camera framing the whole schematic from `yawDegrees`, looking down `downDegrees`, from
    // `distance` units away (0: far enough to see all of it).
    void Frame(float yawDegrees, float downDegrees, float distance,
               const std::optional<Point3i>& target = std::nullopt);
    // Draws one frame and returns its pixels, RGBA, rows top to bottom.
    std::vector<uint8_t> Draw();

    HeadlessViewportController& Control() { return *control; }
    // The renderer the chunks are built with, which holds the hub (its textures).
    RendererBase& Shared() { return shared; }
    int Width() const { return context.Width(); }
    int Height() const { return context.Height(); }

private:
    HeadlessGLContext& context;
    HeadlessRenderer shared;
    std::unique_ptr<HeadlessViewportController> control;
};

// Writes RGBA rows top to bottom as a PNG, with `options` (when given) in a text chunk "Cubiscope
// options" right after the header. False, with `error` set, on failure.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string& error, const std::string& options = "");

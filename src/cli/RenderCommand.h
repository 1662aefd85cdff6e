#pragma once

#include <ostream>
#include <string>
#include <vector>

// cubiscope-cli render FILE -o OUT.png [--size WxH] [--yaw DEG] [--pitch DEG] [--distance BLOCKS]
//                      [--clip-top LAYER] [--pack ZIP]
// Draws a schematic through the viewer's pipeline (modules, hub, chunk worker, meshes) into a PNG
// with a headless GL context. Returns the process exit code.
int RunRenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// cubiscope-cli bench FILE: one JSON line of load, build and frame figures.
int RunBenchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// cubiscope-cli export FILE -o OUT.glb|.gltf|.obj [layer and look options of render]: the meshes
// the view draws at full detail, written as a model for other programs (see ModelExport).
int RunExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

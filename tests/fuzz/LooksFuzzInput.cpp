/*
 * Turns one input into a block state definition, a model in a folder pack or a zip pack, and
 * drives the readers over it. Models and archives are first written under one scratch folder,
 * because the pack source is opened by path, and a later input overwrites the file of an earlier
 * one. Input that a reader refuses ends the run early; what it accepts goes on to selection,
 * baking or lookup.
 */
#include "LooksFuzzInput.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "looks/BlockLooks.h"

namespace {

namespace fs = std::filesystem;

// A folder of this process's own for the files an input becomes.
const fs::path& Scratch() {
    // Made once per process, at the first call. The process id keeps parallel fuzzing jobs out of
    // each other's files.
    static const fs::path folder = [] {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        const fs::path made = base / ("cubiscope-looks-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(made);
        return made;
    }();
    return folder;
}

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // reader opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void BlockState(const std::string& json) {
    BlockStateDefinition definition;
    std::string error;
    if (!definition.Parse(json, error)) {
        return;
    }
    const StateProperties states[] = {
        {}, {{"facing", "east"}, {"half", "top"}}, {{"north", "true"}, {"up", "false"}}};
    for (const StateProperties& state : states) {
        definition.Covers(state);
        definition.Select(state, 3, -7, 1 << 30);
    }
}

void Model(const std::string& json) {
    const fs::path pack = Scratch() / "model";
    Write(pack / "assets/minecraft/models/block/fuzz.json", json);
    // A parent the input can name as block/cube. It leaves #all at a default and #top undefined,
    // so the north face depends on the child's textures.
    Write(pack / "assets/minecraft/models/block/cube.json",
          R"({"textures": {"all": "block/a"}, "elements": [{"from": [0, 0, 0], "to": [16, 16, 16],
             "faces": {"up": {"texture": "#all", "cullface": "up"}, "north": {"texture": "#top"}}}]})");
    PackStack stack;
    std::string error;
    if (auto source = AssetSource::Open(pack.string(), error)) {
        stack.AddBelow(std::move(source));
    }
    ModelLibrary library(stack);
    const auto model = library.Resolve("block/fuzz", error);
    if (!model) {
        return;
    }
    // All 16 turns, with uvlock where they add up to a multiple of 180: x 90 y 90 is locked, x 0 y
    // 90 is not.
    for (int x = 0; x < 360; x += 90) {
        for (int y = 0; y < 360; y += 90) {
            BakeModel(*model, {"block/fuzz", x, y, (x + y) % 180 == 0, 1});
        }
    }
}

void Archive(const std::string& bytes) {
    const fs::path path = Scratch() / "pack.zip";
    Write(path, bytes);
    std::string error;
    auto source = AssetSource::Open(path.string(), error);
    if (!source) {
        return;
    }
    std::vector<std::string> states;
    for (const std::string& name : source->Names("")) {
        std::string content;
        source->Read(name, content, 1 << 16, error);
        const size_t at = name.find("/blockstates/");
        if (name.rfind("assets/", 0) == 0 && at != std::string::npos && name.size() > 5 &&
            name.compare(name.size() - 5, 5, ".json") == 0) {
            // For assets/minecraft/blockstates/stone.json, at is 16, which gives minecraft:stone.
            const std::string space = name.substr(7, at - 7);
            states.push_back(space + ":" + name.substr(at + 13, name.size() - 5 - at - 13));
        }
    }
    auto stack = std::make_unique<PackStack>();
    // Hands the source over, so the names must have been collected before this.
    stack->AddBelow(std::move(source));
    BlockLooks looks(std::move(stack), [](const std::string&) { return TextureAlpha::Opaque; });
    for (const std::string& state : states) {
        looks.FindState(state);
        looks.FindState(state + "[facing=east,waterlogged=false]");
    }
    looks.TakeMessages();
}

}  // namespace

void FuzzLooksInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return;
    }
    // Relies on the check above: for size 0 the length would wrap around.
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            BlockState(rest);
            break;
        case 1:
            Model(rest);
            break;
        default:
            Archive(rest);
            break;
    }
}

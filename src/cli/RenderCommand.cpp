#include <GL/glew.h>

#include "cli/RenderCommand.h"

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "cli/CommandLine.h"
#include "cli/HeadlessScene.h"
#include "cli/JsonWriter.h"
#include "cli/Library.h"
#include "mesh/ChunkCache.h"
#include "render/GLChunkRenderData.h"
#include "resources/GameLooks.h"
#include "resources/PackArchive.h"
#include "resources/ResourceHub.h"
#include "resources/RuntimeFolder.h"
#include "resources/TexturePackSource.h"
#include "viewport/ChangeOverlay.h"
#include "viewport/ModelExport.h"
#include "world/Compare.h"
#include "world/Printable.h"
#include "world/Regions.h"
#include "world/Schematic.h"
#include "world/SchematicReaders.h"
#include "world/SideBySide.h"

namespace {

using Clock = std::chrono::steady_clock;

struct RenderOptions {
    std::string file;                // the first schematic
    std::vector<std::string> files;  // every schematic named
    std::string output;
    int turntable = 0;  // pictures around the build; 0 for one picture
    int width = 800;
    int height = 600;
    float yaw = 30;
    float pitch = 35;
    float distance = 0;                           // blocks; 0 frames the whole schematic
    float zoom = ViewportController::kFrameZoom;  // 1 is the viewer's widest usual view, 90 degrees
    std::optional<int> clipTop;
    std::optional<Point3i> target;           // a block to aim at
    std::string pack;                        // a classic texture pack
    std::vector<std::string> resourcePacks;  // today's packs, the top-most first
    std::string game;                        // the game's jar; empty: the one found
    bool noGame = false;                     // no game jar and no mods
    int detail = -1;                         // the level of detail drawn: 0 full; -1 by distance
    int jobs = 0;                            // a library's pictures drawn at once; 0: the cores
    LibraryShard shard;                      // the part of a library this run draws
    bool library = false;                    // a folder is named: walk it
    std::set<std::string> regions;           // of a litematic, the only ones drawn; empty: all
    std::string compare;                     // a newer version drawn with its changes marked
    std::array<int, 3> offset{0, 0, 0};      // where the newer version's corner lies in the file's
    bool differencesOnly = false;            // with --compare: the unchanged cells left out
    bool model = false;                      // -o names a model (export), not a picture
};

// What shapes a picture, as one line: a picture drawn with other options is drawn again.
std::string OptionsText(const RenderOptions& o) {
    char text[512];
    std::snprintf(text, sizeof text, "size=%dx%d yaw=%g pitch=%g distance=%g zoom=%g detail=%d turntable=%d",
                  o.width, o.height, static_cast<double>(o.yaw), static_cast<double>(o.pitch),
                  static_cast<double>(o.distance), static_cast<double>(o.zoom), o.detail, o.turntable);
    std::string line = text;
    line += " clip-top=" + (o.clipTop ? std::to_string(*o.clipTop) : std::string("-"));
    line += " target=" + (o.target ? std::to_string(o.target->X) + "," + std::to_string(o.target->Y) + "," +
                                         std::to_string(o.target->Z)
                                   : std::string("-"));
    line += " pack=" + o.pack + " game=" + (o.noGame ? std::string("none") : o.game) + " packs=";
    for (const std::string& pack : o.resourcePacks) {
        line += pack + ";";
    }
    line += " compare=" + o.compare + " offset=" + std::to_string(o.offset[0]) + "," +
            std::to_string(o.offset[1]) + "," + std::to_string(o.offset[2]) +
            (o.differencesOnly ? " differences-only" : "");
    line += " regions=";
    for (const std::string& region : o.regions) {
        line += region + ";";
    }
    return line;
}

bool ParseNumber(const std::string& text, float& value) {
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(value);
}

// "X,Y,Z" of whole numbers up to 65536 either way; none when it is not that.
std::optional<Point3i> ParseCell(const std::string& v) {
    float xyz[3] = {0, 0, 0};
    size_t start = 0;
    int count = 0;
    for (; count < 3 && start <= v.size(); ++count) {
        const size_t comma = std::min(v.find(',', start), v.size());
        if (!ParseNumber(v.substr(start, comma - start), xyz[count]) ||
            xyz[count] != std::floor(xyz[count]) || std::abs(xyz[count]) > 65536) {
            break;
        }
        start = comma + 1;
    }
    if (count != 3 || start != v.size() + 1) {
        return std::nullopt;
    }
    return Point3i{static_cast<int>(xyz[0]), static_cast<int>(xyz[1]), static_cast<int>(xyz[2])};
}

// Returns an error message, or "" when the arguments are good.
std::string Parse(const std::vector<std::string>& args, RenderOptions& o, bool needOutput) {
    CommandLine line("render");
    std::string size, yaw, pitch, distance, zoom, detail, jobs, turntable, clipTop, target, shard, offset;
    std::vector<std::string> packs, regions;
    line.Add("-o", o.output);
    line.Add("--size", size);
    line.Add("--yaw", yaw);
    line.Add("--pitch", pitch);
    line.Add("--distance", distance);
    line.Add("--zoom", zoom);
    line.Add("--detail", detail);
    line.Add("--jobs", jobs);
    line.Add("--turntable", turntable);
    line.Add("--clip-top", clipTop);
    line.Add("--target", target);
    line.Add("--shard", shard);
    line.Add("--offset", offset);
    line.Add("--compare", o.compare);
    line.Add("--game", o.game);
    line.Add("--pack", packs);
    line.Add("--region", regions);
    line.Flag("--no-game", o.noGame);
    line.Flag("--differences-only", o.differencesOnly);
    line.Files(o.files);
    if (std::string problem = line.Parse(args); !problem.empty()) {
        return problem;
    }
    const auto given = [&](const char* name) { return line.App().count(name) > 0; };
    // A number within [low, high], whole when asked; `problem` when it is not.
    const auto number = [&](const char* name, const std::string& v, float low, float high, bool whole,
                            float& into, const std::string& problem) -> std::string {
        float value = 0;
        if (!ParseNumber(v, value)) {
            return std::string(name) + " wants a number, not '" + v + "'";
        }
        if (value < low || value > high || (whole && value != std::floor(value))) {
            return problem;
        }
        into = value;
        return "";
    };
    for (const std::string& pack : packs) {
        // Today's resource packs stack; a classic texture pack (a zip of images) is one.
        if (IsResourcePack(pack)) {
            o.resourcePacks.push_back(pack);
        } else {
            o.pack = pack;
        }
    }
    o.regions.insert(regions.begin(), regions.end());
    if (given("--offset")) {
        const std::optional<Point3i> cell = ParseCell(offset);
        if (!cell) {
            return "--offset wants X,Y,Z, whole numbers of blocks, not '" + offset + "'";
        }
        o.offset = {cell->X, cell->Y, cell->Z};
    }
    if (given("--shard")) {
        if (!ParseShard(shard, o.shard)) {
            return "--shard wants I/N, a part I from 0 to N - 1 of N parts, not '" + shard + "'";
        }
    }
    if (given("--target")) {
        o.target = ParseCell(target);
        if (!o.target) {
            return "--target wants a block X,Y,Z, whole numbers, not '" + target + "'";
        }
    }
    if (given("--size")) {
        const size_t x = size.find('x');
        float w = 0, h = 0;
        if (x == std::string::npos || !ParseNumber(size.substr(0, x), w) ||
            !ParseNumber(size.substr(x + 1), h) || w < 1 || h < 1 || w > 8192 || h > 8192 ||
            w != std::floor(w) || h != std::floor(h)) {
            return "--size wants WIDTHxHEIGHT, each 1 to 8192";
        }
        o.width = static_cast<int>(w);
        o.height = static_cast<int>(h);
    }
    // The numbers, each within its range (whole ones where said), in the words of each one's fault.
    const struct {
        const char* name;
        const std::string& text;
        float low, high;
        bool whole;
        float* into;
        int* wholeInto;
        const char* problem;
    } numbers[] = {
        {"--yaw", yaw, -FLT_MAX, FLT_MAX, false, &o.yaw, nullptr, ""},
        {"--pitch", pitch, -90, 90, false, &o.pitch, nullptr, "--pitch is between -90 and 90 degrees"},
        {"--distance", distance, 0, FLT_MAX, false, &o.distance, nullptr, "--distance cannot be negative"},
        {"--zoom", zoom, Camera::kMinZoom, Camera::kMaxZoom, false, &o.zoom, nullptr,
         "--zoom is between 0.125 and 64"},
        {"--detail", detail, 0, 4, true, nullptr, &o.detail,
         "--detail wants a level from 0 (full detail) to 4 (a cell for 16 each way)"},
        {"--jobs", jobs, 1, 256, true, nullptr, &o.jobs,
         "--jobs wants a number of pictures drawn at once, from 1 to 256"},
        {"--turntable", turntable, 2, 360, true, nullptr, &o.turntable,
         "--turntable wants a number of pictures from 2 to 360"},
    };
    for (const auto& n : numbers) {
        float value = 0;
        if (!given(n.name)) {
            continue;
        }
        if (std::string problem = number(n.name, n.text, n.low, n.high, n.whole, value, n.problem);
            !problem.empty()) {
            return problem;
        }
        if (n.into != nullptr) {
            *n.into = value;
        } else {
            *n.wholeInto = static_cast<int>(value);
        }
    }
    if (given("--clip-top")) {
        float value = 0;
        if (std::string problem =
                number("--clip-top", clipTop, 1, 65535, true, value, "--clip-top wants a layer from 1 up");
            !problem.empty()) {
            return problem;
        }
        o.clipTop = static_cast<int>(value);
    }
    if (o.files.empty()) {
        return "no schematic given";
    }
    o.file = o.files.front();
    for (const std::string& file : o.files) {
        std::error_code ignored;
        o.library = o.library || std::filesystem::is_directory(file, ignored);
    }
    if (!needOutput && (o.files.size() > 1 || o.library)) {
        return "one schematic at a time";
    }
    if (needOutput && o.output.empty()) {
        return o.files.size() > 1 || o.library ? "no output folder given (-o FOLDER)"
               : o.model                       ? "no output file given (-o OUT.glb)"
                                               : "no output file given (-o OUT.png)";
    }
    if (o.model && (o.files.size() > 1 || o.library)) {
        return "one schematic at a time";
    }
    if (needOutput && (o.files.size() > 1 || o.library)) {
        // One picture a file, named after it, in the folder -o names.
        if ((std::filesystem::exists(o.output) && !std::filesystem::is_directory(o.output)) ||
            std::filesystem::path(o.output).extension() == ".png") {
            return "with several schematics, -o names a folder for their pictures, not '" + o.output + "'";
        }
    } else if (needOutput && o.model) {
        if (!IsModelFileName(o.output)) {
            return "the model is written as glTF or OBJ: name the output file *.glb, *.gltf or *.obj, not '" +
                   o.output + "'";
        }
    } else if (needOutput) {
        std::string extension = std::filesystem::path(o.output).extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension != ".png") {
            return "the picture is written as PNG: name the output file *.png, not '" + o.output + "'";
        }
    }
    return "";
}

// The packs the scene draws with: those given, then (unless --no-game) the mods found and the
// game's jar, given or found. What cannot be opened is said on `err`.
std::unique_ptr<PackStack> LooksOf(const RenderOptions& o, std::ostream& err) {
    std::vector<std::string> mods;
    std::string game = o.game;
    if (!o.noGame) {
        const FoundLooks found = FindLooks(GameFolder());
        mods = found.mods;
        if (game.empty()) {
            game = found.gameJar;
        }
    }
    std::vector<std::string> errors;
    auto packs = StackLooks(o.resourcePacks, mods, o.noGame ? std::string() : game, errors);
    for (const std::string& error : errors) {
        err << "cubiscope-cli: " << error << "\n";
    }
    return packs;
}

std::string Absolute(const std::string& path) {
    return path.empty() ? path : std::filesystem::absolute(path).string();
}

struct MeshCounts {
    uint64_t faces = 0;
    uint64_t vertices = 0;
    uint64_t fallbackFaces = 0;  // drawn with the image of blocks no renderer draws
};

MeshCounts CountMeshes(ViewportController& control, const RendererBase& shared) {
    MeshCounts counts;
    const ResourceHub* hub = HubOf(shared);
    const ITexture* fallback = hub != nullptr ? hub->UnknownTexture() : nullptr;
    const ITexture* placeholder = hub != nullptr ? hub->PlaceholderTexture() : nullptr;
    for (int z = 0; z < control.ChunksZ(); ++z) {
        for (int x = 0; x < control.ChunksX(); ++x) {
            auto* mesh = dynamic_cast<GLChunkRenderData*>(control.ChunkAt(x, z));
            if (mesh == nullptr) {
                continue;
            }
            for (const auto& batch : mesh->DrawBatches()) {
                counts.vertices += static_cast<uint64_t>(batch.vertexCount);
                for (size_t t = 0; t < batch.textures.size(); ++t) {
                    const ITexture* texture = batch.textures[t];
                    if (texture != nullptr && (texture == fallback || texture == placeholder)) {
                        counts.fallbackFaces += static_cast<uint64_t>(batch.textureFaces[t]);
                    }
                }
            }
        }
    }
    counts.faces = counts.vertices / 4;
    return counts;
}

// The line for each block of the file the block table does not know and nothing drew (no pack,
// no mod's jar, no module): drawn as a cube in its name's colour.
void SayUndrawnBlocks(const Schematic& schematic, const RendererBase& shared, const std::string& file,
                      std::ostream& err) {
    const ResourceHub* hub = HubOf(shared);
    if (hub == nullptr || schematic.UnknownNames().empty()) {
        return;
    }
    const std::set<std::string> undrawn = hub->PlaceholderNames();
    for (const auto& [name, cells] : schematic.UnknownNames()) {
        if (undrawn.count(name) > 0) {
            err << Printable(file, 4096) << ": unknown block \"" << Printable(name) << "\" in " << cells
                << " cells, drawn as a plain cube\n";
        }
    }
}

// Parses the arguments, makes the paths absolute and enters the runtime folder. Returns 0 when the
// command may go on, else its exit code.
int Begin(const char* command, const std::vector<std::string>& args, bool needOutput, RenderOptions& o,
          std::ostream& err) {
    if (const std::string problem = Parse(args, o, needOutput); !problem.empty()) {
        err << "cubiscope-cli " << command << ": " << problem << "\n";
        return 2;
    }
    for (std::string& file : o.files) {
        file = Absolute(file);
    }
    o.file = o.files.front();
    o.output = Absolute(o.output);
    o.pack = Absolute(o.pack);
    o.game = Absolute(o.game);
    if (!o.compare.empty()) {
        o.compare = Absolute(o.compare);
    }
    for (std::string& pack : o.resourcePacks) {
        pack = Absolute(pack);
    }
    EnterRuntimeFolder();
    return 0;
}

// Removes this process's chunk cache folder when the command ends, however it ends. Made before
// the scene, so it runs after the scene (and its worker) is gone.
struct CacheCleanup {
    CacheCleanup() = default;
    CacheCleanup(const CacheCleanup&) = delete;
    CacheCleanup& operator=(const CacheCleanup&) = delete;
    ~CacheCleanup() { ChunkCache::RemoveAll(); }
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The model of `file` as the options show it: only the regions named, or the newer version with its
// changes from it (`compared`). Null, with the error said and `code` set (1, or 2 for a --clip-top
// above it), when it cannot be shown.
std::unique_ptr<Schematic> ShownModel(const char* command, const std::string& file, const RenderOptions& o,
                                      ComparedModel& compared, std::ostream& err, int& code) {
    code = 1;
    // A file that does not load is reported before any GL is started.
    auto schematic = std::make_unique<Schematic>(file);
    if (!o.regions.empty()) {
        std::string known;
        std::set<std::string> names;
        for (const RegionBox& box : schematic->RegionBoxes()) {
            known += (known.empty() ? "" : ", ") + box.name;
            names.insert(box.name);
        }
        for (const std::string& region : o.regions) {
            if (names.count(region) == 0) {
                err << "cubiscope-cli " << command << ": " << file << " has no region \"" << region << "\" ("
                    << (known.empty() ? "it has no regions" : "its regions: " + known) << ")\n";
                return nullptr;
            }
        }
        schematic = KeepRegions(*schematic, o.regions);
    }
    if (!o.compare.empty()) {
        const Schematic newer(o.compare);
        compared = CompareModels(*schematic, newer, o.offset, o.differencesOnly);
        schematic = std::move(compared.model);
        err << "cubiscope-cli " << command << ": " << o.compare << " against " << file << ": "
            << compared.added << " added, " << compared.changed << " changed, " << compared.removed
            << " removed\n";
    }
    if (o.clipTop && *o.clipTop > schematic->Height) {
        err << "cubiscope-cli " << command << ": --clip-top " << *o.clipTop << " is above the top of " << file
            << ", " << schematic->Height << " layers high\n";
        code = 2;
        return nullptr;
    }
    code = 0;
    return schematic;
}

// The pictures of one schematic: `base` (a .png name), or for a turntable base-01.png, base-02.png,
// ... around the build. Returns 0, 1 when the file does not load or a picture cannot be written, 2
// for a --clip-top above it.
int RenderFile(const std::string& file, const std::string& base, const RenderOptions& o,
               std::unique_ptr<HeadlessScene>& scene, std::ostream& out, std::ostream& err,
               const std::string& options = "") {
    try {
        ComparedModel compared;
        int code = 0;
        std::unique_ptr<Schematic> schematic = ShownModel("render", file, o, compared, err, code);
        if (schematic == nullptr) {
            return code;
        }
        if (scene == nullptr) {
            scene = std::make_unique<HeadlessScene>(o.width, o.height, o.pack);
            scene->SetLooks(LooksOf(o, err));
        }
        const Schematic* shown = schematic.get();
        scene->Open(std::move(schematic));
        if (!o.compare.empty()) {
            // The marks are placed in the model shown, which the scene now owns.
            scene->Control().SetOverlay(
                MakeChangeOverlay(*scene->Control().ViewRenderer(), compared.marks, *shown));
        }
        scene->Control().SetZoom(o.zoom);
        scene->Control().ForceLevel(o.detail);
        if (o.clipTop) {
            scene->Control().SetClipTop(*o.clipTop);
        }
        if (!scene->WaitForBuilds(3600)) {
            err << "cubiscope-cli render: " << Printable(file, 4096)
                << ": the chunks did not finish building\n";
            return 1;
        }
        if (const std::string failure = scene->Control().BuildFailure(); !failure.empty()) {
            err << "cubiscope-cli render: " << Printable(file, 4096) << ": cannot be drawn whole: " << failure
                << "\n";
            return 1;
        }
        if (const std::string notice = scene->Control().BuildNotice(); !notice.empty()) {
            err << "cubiscope-cli render: " << Printable(file, 4096) << ": " << notice << "\n";
        }
        SayUndrawnBlocks(*shown, scene->Shared(), file, err);
        const int pictures = o.turntable > 0 ? o.turntable : 1;
        float distance = o.distance * 16;
        if (o.turntable > 0 && distance <= 0 && !o.target) {
            // One distance for every turn, so that the build keeps its size from picture to
            // picture: the farthest of those that fit it to the picture from each turn.
            for (int i = 0; i < o.turntable; ++i) {
                distance = std::max(
                    distance,
                    scene->Control().FittedDistance(
                        o.yaw + 360.0f * static_cast<float>(i) / static_cast<float>(o.turntable), o.pitch));
            }
        }
        const std::string stem = base.size() > 4 ? base.substr(0, base.size() - 4) : base;
        for (int i = 0; i < pictures; ++i) {
            std::string name = base;
            if (o.turntable > 0) {
                char number[16];
                std::snprintf(number, sizeof number, "-%02d.png", i + 1);
                name = stem + number;
            }
            scene->Frame(o.yaw + 360.0f * static_cast<float>(i) / static_cast<float>(pictures), o.pitch,
                         distance, o.target);
            const std::vector<uint8_t> pixels = scene->Draw();
            std::string error;
            if (!WritePng(name, scene->Width(), scene->Height(), pixels, error, options)) {
                err << "cubiscope-cli render: " << name << ": " << error << "\n";
                return 1;
            }
            out << name << "\n";
        }
    } catch (const std::exception& e) {
        err << "cubiscope-cli render: " << FailureText(e) << "\n";
        return 1;
    }
    return 0;
}

// The pictures of a library (a folder named): see Library.h. Exit code 1 when any failed.
int RenderLibrary(const RenderOptions& o, std::ostream& out, std::ostream& err) {
    const std::string options = OptionsText(o);
    std::vector<std::string> unreadable;
    std::vector<LibraryTask> tasks = WalkLibrary(o.files, o.output, o.shard, err, &unreadable);
    const size_t found = tasks.size();
    std::erase_if(tasks, [&](const LibraryTask& task) {
        std::string first = task.output;
        if (o.turntable > 0) {
            first = first.substr(0, first.size() - 4) + "-01.png";
        }
        return PictureIsCurrent(task.input, first, options);
    });
    const size_t current = found - tasks.size();
    const int jobs = o.jobs > 0 ? o.jobs : UsableCpus();
    std::ostringstream quiet;  // the pictures are named by the progress
    std::unique_ptr<HeadlessScene> scene;
    auto draw = [&](const LibraryTask& task) {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(task.output).parent_path(), ignored);
        const int code = RenderFile(task.input, task.output, o, scene, quiet, err, options);
        quiet.str("");
        return code;
    };
    LibraryRun run;
    {
        CacheCleanup cleanup;
        // A process of its own ends without unwinding: its scene and chunk cache go first.
        run = RunLibrary(tasks, jobs, draw, out, err, [&] {
            scene.reset();
            ChunkCache::RemoveAll();
        });
        scene.reset();
    }
    err << "cubiscope-cli render: " << run.drawn << " drawn, " << current << " up to date, " << run.failed
        << " failed";
    SayLibraryOutcome(run, unreadable, err);
    return run.failed > 0 || !unreadable.empty() ? 1 : 0;
}

}  // namespace

int RunRenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    RenderOptions o;
    if (const int code = Begin("render", args, true, o, err); code != 0) {
        return code;
    }
    if (!o.pack.empty()) {  // a pack that cannot be used is said before anything is drawn
        PackArchive pack;
        if (!std::filesystem::is_regular_file(o.pack) || !pack.Open(o.pack)) {
            err << "cubiscope-cli render: " << o.pack << ": no such texture pack\n";
            return 1;
        }
        if (pack.ImageCount() == 0) {
            err << "cubiscope-cli render: " << o.pack << ": not a texture pack (no zip archive of images)\n";
            return 1;
        }
    }
    if (o.library) {
        return RenderLibrary(o, out, err);
    }
    CacheCleanup cleanup;
    int status = 0;
    std::unique_ptr<HeadlessScene> scene;  // made for the first file that loads, kept for the rest
    for (const std::string& file : o.files) {
        // Where this file's pictures go: -o itself for one file, else named after the file in -o.
        std::string base = o.output;
        if (o.files.size() > 1) {
            std::error_code ignored;
            std::filesystem::create_directories(o.output, ignored);
            base =
                (std::filesystem::path(o.output) / (std::filesystem::path(file).filename().string() + ".png"))
                    .string();
        }
        const int code = RenderFile(file, base, o, scene, out, err);
        if (code == 2 && o.files.size() == 1) {
            return 2;
        }
        status = code != 0 ? 1 : status;
    }
    return status;
}

int RunBenchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    RenderOptions o;
    if (const int code = Begin("bench", args, false, o, err); code != 0) {
        return code;
    }
    CacheCleanup cleanup;
    try {
        const auto start = Clock::now();
        auto schematic = std::make_unique<Schematic>(o.file);
        const auto loaded = Clock::now();
        HeadlessScene scene(o.width, o.height, o.pack);
        scene.SetLooks(LooksOf(o, err));
        const int64_t blocks = schematic->CountBlocks();
        const auto buildStart = Clock::now();
        if (o.clipTop && *o.clipTop > schematic->Height) {
            err << "cubiscope-cli bench: --clip-top " << *o.clipTop << " is above the top of " << o.file
                << ", " << schematic->Height << " layers high\n";
            return 2;
        }
        const Schematic* shown = schematic.get();
        scene.Open(std::move(schematic));
        scene.Control().SetZoom(o.zoom);
        scene.Control().ForceLevel(o.detail);
        if (o.clipTop) {
            scene.Control().SetClipTop(*o.clipTop);
        }
        // The framed view from the start, so that what is built first is what that view shows.
        scene.Frame(o.yaw, o.pitch, o.distance * 16, o.target);
        // Until the whole build has a mesh at some level of detail: a short poll, as this thread
        // has nothing else to do meanwhile.
        std::optional<Clock::time_point> whole;
        while (!whole && !scene.Control().IsIdle()) {
            if (scene.Control().IsWhole()) {
                whole = Clock::now();
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
        if (!scene.WaitForBuilds(3600)) {
            err << "cubiscope-cli bench: the chunks did not finish building\n";
            return 1;
        }
        if (const std::string failure = scene.Control().BuildFailure(); !failure.empty()) {
            err << "cubiscope-cli bench: cannot be built whole: " << failure << "\n";
            return 1;
        }
        if (const std::string notice = scene.Control().BuildNotice(); !notice.empty()) {
            err << "cubiscope-cli bench: " << notice << "\n";
        }
        SayUndrawnBlocks(*shown, scene.Shared(), o.file, err);
        const auto built = Clock::now();
        scene.Frame(o.yaw, o.pitch, o.distance * 16, o.target);
        const MeshCounts counts = CountMeshes(scene.Control(), scene.Shared());
        std::vector<double> frames;
        constexpr int kFrames = 7;
        const uint64_t callsBefore = GLChunkRenderData::DrawCallsMade();
        for (int i = 0; i < kFrames; ++i) {
            const auto frameStart = Clock::now();
            scene.Draw();
            glFinish();
            frames.push_back(Ms(Clock::now() - frameStart));
        }
        // The draw calls of one frame of the framed view (each frame draws alike).
        const uint64_t drawCalls = (GLChunkRenderData::DrawCallsMade() - callsBefore) / kFrames;
        std::sort(frames.begin(), frames.end());
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const uint64_t cacheBytes = ChunkCache::Bytes();

        JsonWriter json;
        json.Add("loadMs", Ms(loaded - start))
            .Add("buildMs", Ms(built - buildStart))
            .Add("wholeMs", Ms(whole.value_or(built) - buildStart))
            .Add("blocks", blocks)
            .Add("faces", static_cast<int64_t>(counts.faces))
            .Add("vertices", static_cast<int64_t>(counts.vertices))
            .Add("drawCalls", static_cast<int64_t>(drawCalls))
            .Add("fallbackFaces", static_cast<int64_t>(counts.fallbackFaces))
            .Add("frameMs", frames[frames.size() / 2])
            .Add("peakBytes", static_cast<int64_t>(usage.ru_maxrss) * 1024)
            .Add("cacheBytes", static_cast<int64_t>(cacheBytes));
        out << json.Finish() << "\n";
    } catch (const std::exception& e) {
        err << "cubiscope-cli bench: " << FailureText(e) << "\n";
        return 1;
    }
    return 0;
}

int RunExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    RenderOptions o;
    o.model = true;
    if (const int code = Begin("export", args, true, o, err); code != 0) {
        return code;
    }
    CacheCleanup cleanup;
    try {
        ComparedModel compared;
        int code = 0;
        std::unique_ptr<Schematic> schematic = ShownModel("export", o.file, o, compared, err, code);
        if (schematic == nullptr) {
            return code;
        }
        // Each chunk is built apart for the model: the scene's own grid is never built.
        HeadlessScene scene(16, 16, o.pack, false);
        scene.SetLooks(LooksOf(o, err));
        scene.Open(std::move(schematic));
        if (o.clipTop) {
            scene.Control().SetClipTop(*o.clipTop);
        }
        ExportedModel model = CollectModel(scene.Control());
        const uint64_t faces = model.Faces();
        const size_t materials = model.materials.size(), images = model.images.size();
        std::string error;
        if (!WriteModel(std::move(model), o.output, error)) {
            err << "cubiscope-cli export: " << o.output << ": " << error << "\n";
            return 1;
        }
        out << o.output << "\n";
        err << "cubiscope-cli export: " << faces << " faces (" << 2 * faces << " triangles), " << materials
            << " materials, " << images << " images\n";
    } catch (const std::exception& e) {
        err << "cubiscope-cli export: " << FailureText(e) << "\n";
        return 1;
    }
    return 0;
}

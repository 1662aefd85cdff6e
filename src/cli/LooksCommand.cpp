#include "cli/LooksCommand.h"

#include <filesystem>

#include "cli/CommandLine.h"
#include "looks/AssetSource.h"
#include "resources/GameLooks.h"
#include "resources/TexturePackSource.h"

namespace {

// "12 block states, 340 models, 98 textures" of a source, or why it cannot be read.
std::string Counts(const std::string& path) {
    std::string error;
    const auto source = AssetSource::Open(path, error);
    if (source == nullptr) {
        return error;
    }
    size_t states = 0, models = 0, textures = 0;
    for (const std::string& name : source->Names("assets/")) {
        const auto has = [&](const char* part, const char* extension) {
            const size_t end = name.size();
            const size_t length = std::char_traits<char>::length(extension);
            return name.find(part) != std::string::npos && end >= length &&
                   name.compare(end - length, length, extension) == 0;
        };
        states += has("/blockstates/", ".json");
        models += has("/models/", ".json");
        textures += has("/textures/", ".png");
    }
    return std::to_string(states) + " block states, " + std::to_string(models) + " models, " +
           std::to_string(textures) + " textures";
}

}  // namespace

int RunLooksCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> packs, extra;
    std::string game;
    bool noGame = false;
    CommandLine line("looks");
    line.Add("--pack", packs);
    line.Add("--game", game);
    line.Flag("--no-game", noGame);
    line.Files(extra);
    std::string problem = line.Parse(args);
    if (problem.empty() && !extra.empty()) {
        problem = "takes no file: " + extra.front();
    }
    if (!problem.empty()) {
        line.Fail(err, problem);
        return 2;
    }
    for (std::string& pack : packs) {
        pack = std::filesystem::absolute(pack).string();
    }
    if (!game.empty()) {
        game = std::filesystem::absolute(game).string();
    }
    const FoundLooks found = FindLooks(GameFolder());
    if (noGame) {
        out << "game: not used (--no-game)\n";
    } else if (!game.empty()) {
        out << "game " << game << ": " << Counts(game) << "\n";
    } else if (!found.gameJar.empty()) {
        out << "game " << found.gameVersion << " " << found.gameJar << ": " << Counts(found.gameJar) << "\n";
    } else {
        out << "game: no release in " << GameFolder() << "/versions\n";
    }
    packs.insert(packs.end(), found.resourcePacks.begin(), found.resourcePacks.end());
    for (const std::string& pack : packs) {
        out << "resource pack " << pack << ": " << Counts(pack) << "\n";
    }
    if (!noGame) {
        for (const std::string& mod : found.mods) {
            out << "mod " << mod << ": " << Counts(mod) << "\n";
        }
    }
    return 0;
}

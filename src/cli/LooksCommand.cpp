/*
 * Reports where block looks can come from, with a tally of the matching assets in each source. The
 * command parses its arguments, merges the paths given with what FindLooks returns for the game
 * folder, and has Counts open each source and turn it into text. A source that does not open still
 * gets its line, with the error in place of the tally. Bad arguments end the command with 2 before
 * anything is looked up.
 */
#include "cli/LooksCommand.h"

#include <filesystem>

#include "cli/CommandLine.h"
#include "looks/AssetSource.h"
#include "resources/GameLooks.h"
#include "resources/TexturePackSource.h"
#include "world/Printable.h"

namespace {

// "12 block states, 340 models, 98 textures" of a source, or why it cannot be read (`readable`
// false).
std::string Counts(const std::string& path, bool* readable = nullptr) {
    std::string error;
    const auto source = AssetSource::Open(path, error);
    if (readable != nullptr) {
        *readable = source != nullptr;
    }
    if (source == nullptr) {
        return Printable(error, 4096);
    }
    size_t states = 0, models = 0, textures = 0;
    for (const std::string& name : source->Names("assets/")) {
        const auto has = [&](const char* part, const char* extension) {
            // The length test comes first because end - length is unsigned: a name shorter than
            // the extension would wrap round and make compare throw.
            const size_t end = name.size();
            const size_t length = std::char_traits<char>::length(extension);
            return name.find(part) != std::string::npos && end >= length &&
                   name.compare(end - length, length, extension) == 0;
        };
        // Each test adds 0 or 1, so "assets/minecraft/models/block/stone.json" counts as one model
        // and nothing else.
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
    const std::string folder = GameFolder();
    // Looked up even with --no-game, since the resource packs found are still listed; only the
    // game and the mods are left out.
    const FoundLooks found = FindLooks(folder);
    // What was named and cannot be read fails the command; what was found is only reported.
    bool named = true;
    if (noGame) {
        out << "game: not used (--no-game)\n";
    } else if (!game.empty()) {
        // Counts overwrites `named` here, so the pack loop below may only narrow it, never set it
        // afresh.
        out << "game " << Printable(game, 4096) << ": " << Counts(game, &named) << "\n";
    } else if (!found.gameJar.empty()) {
        out << "game " << found.gameVersion << " " << Printable(found.gameJar, 4096) << ": "
            << Counts(found.gameJar) << "\n";
    } else if (std::error_code error; !std::filesystem::is_directory(folder, error)) {
        out << "game: no game folder at " << Printable(folder, 4096) << "\n";
    } else {
        out << "game: no release in " << Printable(folder, 4096) << "/versions\n";
    }
    // Taken before the found packs are appended, as the index alone tells the two apart: with 2
    // given and 3 found, only i = 0 and 1 can fail the command.
    const size_t namedPacks = packs.size();
    packs.insert(packs.end(), found.resourcePacks.begin(), found.resourcePacks.end());
    for (size_t i = 0; i < packs.size(); ++i) {
        bool readable = true;
        // A jar named is a mod's (packs are zips and folders).
        const bool jar = packs[i].size() > 4 && packs[i].compare(packs[i].size() - 4, 4, ".jar") == 0;
        out << (jar ? "mod " : "resource pack ") << Printable(packs[i], 4096) << ": "
            << Counts(packs[i], &readable) << "\n";
        named = named && (readable || i >= namedPacks);
    }
    if (!noGame) {
        for (const std::string& mod : found.mods) {
            out << "mod " << Printable(mod, 4096) << ": " << Counts(mod) << "\n";
        }
    }
    return named ? 0 : 1;
}

/*
 * Finds what a game folder offers to draw with, then opens chosen paths as one stack. FindLooks
 * returns paths only: the sources it opens to check the mods are dropped again, and StackLooks
 * opens whatever lists its caller passes. A folder that is missing counts as empty, so an
 * incomplete game folder gives fewer finds and no failure.
 */
#include "resources/GameLooks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

// "1.21.4" before "1.21.10": numbers compared as numbers, the rest as text.
bool VersionLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])))
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])))
                ++ej;
            const std::string na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
            // Padding both numbers with zeros to one length makes the text comparison a numeric
            // one without parsing, so no number can overflow: "4" and "10" become "04" and "10".
            const std::string pa = std::string(std::max(na.size(), nb.size()) - na.size(), '0') + na;
            const std::string pb = std::string(std::max(na.size(), nb.size()) - nb.size(), '0') + nb;
            if (pa != pb) {
                return pa < pb;
            }
            // Equal numbers are skipped as whole runs, which may differ in length, as "01" and "1"
            // do.
            i = ei, j = ej;
        } else {
            if (a[i] != b[j]) {
                return a[i] < b[j];
            }
            ++i, ++j;
        }
    }
    // One text has run out, and the one with less left comes first: "1.21" before "1.21.1". Equal
    // texts give false, as std::max_element needs of its comparison.
    return a.size() - i < b.size() - j;
}

std::vector<fs::path> Entries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code code;
    // The error code keeps the iterator from throwing; an error midway ends the list with the
    // entries read so far.
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        entries.push_back(it->path());
    }
    // The system lists a folder in no set order; sorting makes the result the same on each run.
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace

bool IsResourcePack(const std::string& path) {
    std::string error;
    const auto source = AssetSource::Open(path, error);
    // Either mark is enough, so a mod or game jar with files under assets/ passes without a
    // pack.mcmeta.
    return source != nullptr && (source->Has("pack.mcmeta") || !source->Names("assets/").empty());
}

FoundLooks FindLooks(const std::string& gameFolder) {
    FoundLooks found;
    // Releases: (release time or "", id, jar).
    struct Release {
        std::string time, id, jar;
    };
    std::vector<Release> releases;
    for (const fs::path& version : Entries(fs::path(gameFolder) / "versions")) {
        const std::string id = version.filename().string();
        // A version counts only when its folder holds a jar named after the folder.
        const fs::path jar = version / (id + ".jar");
        std::error_code code;
        if (!fs::is_regular_file(jar, code)) {
            continue;
        }
        Release release{"", id, jar.string()};
        std::ifstream in(version / (id + ".json"));
        if (in) {
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The false makes a parse error return a discarded value instead of throwing. Such a
            // version stays in the running with an empty time, as does one without a json file.
            const auto json = nlohmann::json::parse(text, nullptr, false);
            if (!json.is_discarded() && json.is_object()) {
                if (json.contains("type") && json["type"].is_string() &&
                    json["type"].get<std::string>() != "release") {
                    continue;  // snapshots and modded profiles are not the player's game
                }
                if (json.contains("releaseTime") && json["releaseTime"].is_string()) {
                    release.time = json["releaseTime"].get<std::string>();
                }
            }
        }
        releases.push_back(release);
    }
    const auto newest =
        std::max_element(releases.begin(), releases.end(), [](const Release& a, const Release& b) {
            // Times decide only when both are known and differ; otherwise the ids do.
            if (!a.time.empty() && !b.time.empty() && a.time != b.time) {
                return a.time < b.time;
            }
            return VersionLess(a.id, b.id);
        });
    if (newest != releases.end()) {
        found.gameJar = newest->jar;
        found.gameVersion = newest->id;
    }
    for (const fs::path& pack : Entries(fs::path(gameFolder) / "resourcepacks")) {
        std::error_code code;
        // Packs are taken by their looks alone, folder or .zip, and are not opened here as the
        // mods are.
        if (fs::is_directory(pack, code) || pack.extension() == ".zip") {
            found.resourcePacks.push_back(pack.string());
        }
    }
    for (const fs::path& mod : Entries(fs::path(gameFolder) / "mods")) {
        std::string error;
        if (mod.extension() != ".jar") {
            continue;
        }
        const auto source = AssetSource::Open(mod.string(), error);
        // A mod that brings no assets has nothing to draw with and is left out.
        if (source != nullptr && !source->Names("assets/").empty()) {
            found.mods.push_back(mod.string());
        }
    }
    return found;
}

std::unique_ptr<PackStack> StackLooks(const std::vector<std::string>& packs,
                                      const std::vector<std::string>& mods, const std::string& gameJar,
                                      std::vector<std::string>& errors) {
    auto stack = std::make_unique<PackStack>();
    // The order is the precedence: each source goes below those before it, so packs override mods
    // and the game jar comes last.
    std::vector<std::string> all = packs;
    all.insert(all.end(), mods.begin(), mods.end());
    if (!gameJar.empty()) {
        all.push_back(gameJar);
    }
    for (const std::string& path : all) {
        std::string error;
        if (auto source = AssetSource::Open(path, error)) {
            stack->AddBelow(std::move(source));
        } else {
            // A path that does not open adds its error and is passed over, so the stack returned
            // is never null but may be empty.
            errors.push_back(error);
        }
    }
    return stack;
}

/*
 * Merges the packs, mods and game found on disk with the order and check marks kept in the
 * settings, and opens the checked ones as a stack. SaveLooks writes the two entries that
 * ChosenLooks reads back, so both depend on the same format of one path a line. A source is
 * recognised by the exact text of its path; one that has moved counts as new.
 */
#include "app/LooksChoice.h"

#include <algorithm>
#include <filesystem>

#include <wx/config.h>

namespace {

const char* const kOrder = "/Looks/Order";  // paths, one a line, the top-most first
const char* const kOff = "/Looks/Off";      // paths left unchecked, one a line

std::vector<std::string> Lines(const wxString& text) {
    std::vector<std::string> lines;
    // The '\0' turns off wxSplit's escape character, by default a backslash, which would spoil
    // Windows paths. The newline SaveLooks puts after the last path yields an empty piece, dropped
    // below.
    for (const wxString& line : wxSplit(text, '\n', '\0')) {
        if (!line.empty()) {
            lines.push_back(line.utf8_string());
        }
    }
    return lines;
}

}  // namespace

std::vector<LooksSource> ChosenLooks(const FoundLooks& found, wxConfigBase& settings) {
    std::vector<LooksSource> all;
    auto name = [](const std::string& path) { return std::filesystem::path(path).filename().string(); };
    for (const std::string& pack : found.resourcePacks) {
        all.push_back({LooksSource::Kind::Pack, pack, "Resource pack " + name(pack), false});
    }
    for (const std::string& mod : found.mods) {
        all.push_back({LooksSource::Kind::Mod, mod, "Mod " + name(mod), true});
    }
    if (!found.gameJar.empty()) {
        all.push_back({LooksSource::Kind::Game, found.gameJar, "Game " + found.gameVersion, true});
    }
    wxString order, off;
    const bool kept = settings.Read(kOrder, &order);
    settings.Read(kOff, &off);
    const std::vector<std::string> keptOrder = Lines(order), keptOff = Lines(off);
    for (LooksSource& source : all) {
        // Only a path in the kept order takes its mark from the settings; a new one keeps the
        // default given above.
        if (kept && std::find(keptOrder.begin(), keptOrder.end(), source.path) != keptOrder.end()) {
            source.on = std::find(keptOff.begin(), keptOff.end(), source.path) == keptOff.end();
        }
    }
    // Kept sources in their kept order; new packs on top, new mods above the game, a new game at
    // the bottom.
    auto keptAt = [&](const LooksSource& source) {
        // The place in the kept order, or -1 for a source not seen before.
        const auto it = std::find(keptOrder.begin(), keptOrder.end(), source.path);
        return it == keptOrder.end() ? -1 : static_cast<int>(it - keptOrder.begin());
    };
    std::vector<LooksSource> keptSources, newPacks, newMods, newGame;
    for (const LooksSource& source : all) {
        if (keptAt(source) >= 0) {
            keptSources.push_back(source);
        } else {
            (source.kind == LooksSource::Kind::Pack  ? newPacks
             : source.kind == LooksSource::Kind::Mod ? newMods
                                                     : newGame)
                .push_back(source);
        }
    }
    std::sort(keptSources.begin(), keptSources.end(),
              [&](const LooksSource& a, const LooksSource& b) { return keptAt(a) < keptAt(b); });
    std::vector<LooksSource> ordered = newPacks;
    ordered.insert(ordered.end(), keptSources.begin(), keptSources.end());
    const auto game = std::find_if(ordered.begin(), ordered.end(),
                                   [](const LooksSource& s) { return s.kind == LooksSource::Kind::Game; });
    // Without a kept game, the iterator is the end and the new mods go last, before any new game.
    // With P1 and game G kept, and pack P2 and mod M new, the result is P2, P1, M, G.
    ordered.insert(game, newMods.begin(), newMods.end());
    ordered.insert(ordered.end(), newGame.begin(), newGame.end());
    all = std::move(ordered);
    return all;
}

// Unchecked paths go into both entries, so they keep their place too. Both entries are replaced
// whole, which forgets sources no longer listed.
void SaveLooks(const std::vector<LooksSource>& sources, wxConfigBase& settings) {
    wxString order, off;
    for (const LooksSource& source : sources) {
        order += wxString::FromUTF8(source.path) + "\n";
        if (!source.on) {
            off += wxString::FromUTF8(source.path) + "\n";
        }
    }
    settings.Write(kOrder, order);
    settings.Write(kOff, off);
    settings.Flush();
}

std::unique_ptr<PackStack> StackOf(const std::vector<LooksSource>& sources,
                                   std::vector<std::string>& errors) {
    std::vector<std::string> paths;
    for (const LooksSource& source : sources) {
        if (source.on) {
            paths.push_back(source.path);
        }
    }
    // Paths go on in list order, since a source's place decides which one wins.
    return StackLooks(paths, {}, "", errors);
}

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "resources/GameLooks.h"

class wxConfigBase;

// One source of looks the viewer may draw with, as View > Looks lists it.
struct LooksSource {
    enum class Kind { Pack, Mod, Game };
    Kind kind = Kind::Pack;
    std::string path;
    std::string label;  // "Game 1.21.4", "Resource pack Faithful.zip", "Mod pipes.jar"
    bool on = true;
};

// The sources found, in the order kept in the settings (the top-most first) and with their check
// marks; sources found for the first time go where their kind goes (packs on top, then mods,
// then the game), resource packs unchecked, mods and the game checked. Sources kept in the
// settings that are gone are dropped.
std::vector<LooksSource> ChosenLooks(const FoundLooks& found, wxConfigBase& settings);
// Keeps the order and the check marks.
void SaveLooks(const std::vector<LooksSource>& sources, wxConfigBase& settings);
// The checked sources stacked in order; those that cannot be opened are said in `errors`.
std::unique_ptr<PackStack> StackOf(const std::vector<LooksSource>& sources, std::vector<std::string>& errors);

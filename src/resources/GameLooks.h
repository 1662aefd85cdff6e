#pragma once

#include <memory>
#include <string>
#include <vector>

#include "looks/PackStack.h"

// Where the looks of today's game are on the player's disk: the game's newest release jar, the
// resource packs (zips and folders) and the mods that carry looks.
struct FoundLooks {
    std::string gameJar;                     // empty when no release is found
    std::string gameVersion;                 // its id ("1.21.4")
    std::vector<std::string> resourcePacks;  // by name
    std::vector<std::string> mods;           // jars with an assets/ folder, by name
};

// Looks in `gameFolder` (GameFolder()): versions/<id>/<id>.jar, the newest release (by the
// releaseTime of <id>.json when there is one, else by version number); resourcepacks/*;
// mods/*.jar that hold assets/.
FoundLooks FindLooks(const std::string& gameFolder);

// Whether a zip, jar or folder is a resource pack of today (it holds assets/ or pack.mcmeta), as
// opposed to a classic texture pack.
bool IsResourcePack(const std::string& path);

// The stack of `packs` (top-most first), then `mods`, then `gameJar` (empty: none). Sources that
// cannot be opened are left out, each said in `errors`.
std::unique_ptr<PackStack> StackLooks(const std::vector<std::string>& packs,
                                      const std::vector<std::string>& mods, const std::string& gameJar,
                                      std::vector<std::string>& errors);

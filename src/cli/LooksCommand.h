#pragma once

#include <ostream>
#include <string>
#include <vector>

// cubiscope-cli looks [--pack PATH]... [--game JAR] [--no-game]
// Prints where the looks of today's game come from: the game's jar and version, each resource pack
// (those given, then those in the game folder's resourcepacks) and each mod with looks, with how
// many block states, models and textures each brings, one line each. Returns the exit code.
int RunLooksCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

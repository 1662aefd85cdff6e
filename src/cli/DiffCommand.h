#pragma once

#include <ostream>
#include <string>
#include <vector>

// cubiscope-cli diff OLD NEW [--json | --csv] [--offset X,Y,Z]: what changed from one version of a
// build to another. Exit 0, 1 when a file cannot be read, 2 for bad arguments.
int RunDiffCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

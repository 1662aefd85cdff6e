// cubiscope-cli: the headless side of Cubiscope.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <wx/init.h>

#include "InfoCommand.h"

namespace {

const char* const kUsage =
    "usage: cubiscope-cli info FILE...\n"
    "  info   print width, height, length, non-empty blocks and tile entities of each schematic\n";

}  // namespace

int main(int argc, char** argv) {
    wxInitializer toolkit;
    if (!toolkit.IsOk()) {
        std::cerr << "cubiscope-cli: the toolkit failed to start\n";
        return 2;
    }
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::cerr << kUsage;
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "info") {
        if (args.empty()) {
            std::cerr << kUsage;
            return 2;
        }
        return RunInfoCommand(args, std::cout, std::cerr);
    }
    std::cerr << "cubiscope-cli: unknown command '" << command << "'\n" << kUsage;
    return 2;
}

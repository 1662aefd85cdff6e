// The viewer's process entry.
#include <wx/log.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/CubiscopeApp.h"
#include "app/Settings.h"
#include "resources/RuntimeFolder.h"
#include "world/MemoryBudget.h"

int main(int argc, char** argv) {
    KeepFreedBlocksNearby();
    KeepWithinAddressLimits();
    // Help is looked for before the options are checked, so it is shown even beside an unknown
    // one. The search stops at "--", after which "--help" is no longer taken as an option.
    for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::fputs(kViewerUsage, stdout);
            return 0;
        }
    }
    if (const std::string unknown = UnknownOption(argc, argv); !unknown.empty()) {
        std::fprintf(stderr, "cubiscope: unknown option %s\n%s", unknown.c_str(), kViewerUsage);
        return 2;
    }
    if (const std::string limit = MemoryLimitArgument(argc, argv); !limit.empty()) {
        const uint64_t bytes = ParseMemorySize(limit);
        // The smallest limit accepted is 16 x 1,048,576 = 16,777,216 bytes; less ends the start
        // with status 2.
        if (bytes < (uint64_t{16} << 20)) {
            std::fprintf(stderr,
                         "cubiscope: --memory-limit %s is not a size of 16M or more (512M, 2G, ...)\n",
                         limit.c_str());
            return 2;
        }
        SetMemoryBudget(bytes);
    }
    // Honoured only as the sole argument.
    if (argc == 2 && std::string(argv[1]) == "--version") {
        // The version, and the runtime data this viewer would draw with.
        const std::string folder = FindRuntimeFolder();
        std::printf("cubiscope %s\ndata: %s\n", CUBISCOPE_VERSION,
                    folder.empty() ? "(none)" : folder.c_str());
        return 0;
    }
    // Files named on the command line are found from where the viewer was started.
    auto* app = new CubiscopeApp();
    // This must come before EnterRuntimeFolder: relative names are resolved against the folder the
    // viewer was started in.
    app->filesToOpen = FileArguments(argc, argv, std::filesystem::current_path().string());
    app->memoryLimitGiven = !MemoryLimitArgument(argc, argv).empty();
    if (!EnterRuntimeFolder()) {
        std::fprintf(stderr,
                     "Cubiscope: no runtime data folder (one with \"renderers\"): blocks are drawn as plain "
                     "cubes; start the viewer in one or set CUBISCOPE_DATA to one\n");
    }
    wxDisableAsserts();
    wxLog::SetLogLevel(wxLOG_Info);
    // With the instance set beforehand, wxEntry runs this object, with the fields filled in above,
    // instead of creating one.
    wxApp::SetInstance(app);
    return wxEntry(argc, argv);
}

/*
 * Picks the first candidate folder that has a renderers sub-folder and can make it the working
 * directory, taking filesystem failures as error codes so that they do not throw.
 */
#include "resources/RuntimeFolder.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool HoldsRuntimeData(const fs::path& folder) {
    std::error_code error;
    // current_path gives an empty path on failure; joined with the name, it would test a relative
    // path.
    return !folder.empty() && fs::is_directory(folder / "renderers", error);
}

}  // namespace

std::string FindRuntimeFolder() {
    std::error_code error;
    std::vector<fs::path> candidates{fs::current_path(error)};
    if (const char* configured = std::getenv("CUBISCOPE_DATA"); configured != nullptr && *configured) {
        candidates.emplace_back(configured);
    }
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    // read_symlink clears error on success, so an earlier current_path failure does not count
    // here.
    if (!error) {
        candidates.push_back(executable.parent_path() / "data");
        candidates.push_back(executable.parent_path().parent_path() / "share" / "cubiscope");
    }
    candidates.emplace_back(CUBISCOPE_DATA_DIR);
    for (const fs::path& folder : candidates) {
        if (HoldsRuntimeData(folder)) {
            return fs::absolute(folder, error).string();
        }
    }
    return "";
}

bool EnterRuntimeFolder() {
    const std::string folder = FindRuntimeFolder();
    if (folder.empty()) {
        return false;
    }
    std::error_code error;
    fs::current_path(folder, error);
    return !error;
}

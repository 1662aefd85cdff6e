/*
 * Holds the program's one settings object, made on first use and written out by CloseSettings, and
 * turns command line arguments into absolute paths.
 */
#include "app/Settings.h"

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filename.h>

#include <cstdlib>
#include <filesystem>

namespace {

wxFileConfig* settings = nullptr;

std::string SettingsFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is ignored, and without HOME the current folder is the base.
    const std::string base =
        xdg != nullptr && xdg[0] == '/' ? xdg : std::string(home != nullptr ? home : ".") + "/.config";
    return base + "/cubiscope/cubiscope.conf";
}

}  // namespace

wxConfigBase& Settings() {
    if (settings == nullptr) {
        const std::string file = SettingsFile();
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
        settings = new wxFileConfig("cubiscope", "", wxString::FromUTF8(file), "", wxCONFIG_USE_LOCAL_FILE);
    }
    return *settings;
}

void CloseSettings() {
    if (settings != nullptr) {
        settings->Flush();
        delete settings;
        // Cleared so that a later Settings() makes a new object instead of returning the deleted
        // one.
        settings = nullptr;
    }
}

std::vector<std::string> FileArguments(int argc, char** argv, const std::string& folder) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.empty() || argument[0] == '-') {
            continue;
        }
        std::filesystem::path path(argument);
        // Names are resolved by text alone, without looking at the disk: "../a.schematic" in
        // "/home/me" becomes "/home/a.schematic".
        files.push_back(
            (path.is_absolute() ? path : std::filesystem::path(folder) / path).lexically_normal().string());
    }
    return files;
}

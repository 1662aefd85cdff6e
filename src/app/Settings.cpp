/*
 * Holds the one settings object of the process and reads the command line. Settings() opens the
 * configuration file on first use and CloseSettings() flushes and frees it. The three argument
 * readers each walk argv from word 1 on their own and stop treating words as options at "--".
 * UnknownOption and FileArguments share TakesNextWord, so that an option's value is not mistaken
 * for a file or another option.
 */
#include "app/Settings.h"

#include <cstring>

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filename.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Null before the first Settings() and again after CloseSettings().
wxFileConfig* settings = nullptr;

std::string SettingsFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // XDG_CONFIG_HOME counts only as an absolute path; a relative or empty one is passed over for
    // HOME, and without HOME the current folder is used.
    const std::string base =
        xdg != nullptr && xdg[0] == '/' ? xdg : std::string(home != nullptr ? home : ".") + "/.config";
    return base + "/cubiscope/cubiscope.conf";
}

}  // namespace

wxConfigBase& Settings() {
    if (settings == nullptr) {
        const std::string file = SettingsFile();
        // Takes the error of a folder that cannot be made, so that create_directories does not
        // throw.
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
        settings = new wxFileConfig("cubiscope", "", wxString::FromUTF8(file), "", wxCONFIG_USE_LOCAL_FILE);
    }
    return *settings;
}

// Does nothing when no settings are open. A reference got from Settings() earlier is dangling
// after this, so callers must ask again.
void CloseSettings() {
    if (settings != nullptr) {
        settings->Flush();
        delete settings;
        settings = nullptr;
    }
}

const char* const kViewerUsage =
    "usage: cubiscope [--memory-limit SIZE] [FILE]\n"
    "       cubiscope --version\n"
    "  Opens FILE (a .schematic, .schem, .litematic or structure .nbt file, known by its content) in\n"
    "  the viewer window; with no file the window opens empty (File > Open). --version prints the\n"
    "  version and the runtime data folder. --memory-limit SIZE (512M, 2G) is how much memory what a\n"
    "  file holds may take (by default the setting MemoryLimit, else three quarters of the machine's\n"
    "  memory or the process's limits). The toolkit's own options (--display=DISPLAY, --sync, ...)\n"
    "  are taken too.\n";

namespace {

// GTK's options, each as --name or --name=value; those but --sync and --g-fatal-warnings may also
// take their value as the next word.
// The viewer's own option that takes a value.
const char* const kMemoryLimit = "--memory-limit";

const char* const kToolkit[] = {
    "--display",          "--screen",    "--sync",         "--class",     "--name",        "--gtk-module",
    "--g-fatal-warnings", "--gtk-debug", "--gtk-no-debug", "--gdk-debug", "--gdk-no-debug"};

// Only the bare name matches: "--display" takes the next word, but "--display=:1" carries its
// value already and gives false.
bool TakesNextWord(const std::string& argument) {
    if (argument == kMemoryLimit) {
        return true;
    }
    for (const char* option : kToolkit) {
        if (argument == option) {
            return argument != "--sync" && argument != "--g-fatal-warnings";
        }
    }
    return false;
}

}  // namespace

std::string UnknownOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            return "";
        }
        // Words that do not start with '-', and a lone "-", are not options and are passed over.
        if (argument.size() < 2 || argument[0] != '-' || argument == "--help" || argument == "-h" ||
            argument == "--version") {
            continue;
        }
        // Compares the part before '=', so "--display=:1" is looked up as "--display"; without '='
        // the whole word is the name.
        const std::string name = argument.substr(0, argument.find('='));
        bool known = name == kMemoryLimit;
        for (const char* option : kToolkit) {
            known = known || name == option;
        }
        if (!known) {
            return argument;
        }
        // Steps over the value, which may itself start with '-' and would otherwise be reported as
        // unknown.
        i += TakesNextWord(argument) ? 1 : 0;
    }
    return "";
}

std::vector<std::string> FileArguments(int argc, char** argv, const std::string& folder) {
    std::vector<std::string> files;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (options && argument == "--") {
            options = false;
            continue;
        }
        // After "--" a word such as "-a.schem" is a file; empty words are dropped either way.
        if (argument.empty() || (options && argument[0] == '-')) {
            i += options && TakesNextWord(argument) ? 1 : 0;
            continue;
        }
        std::filesystem::path path(argument);
        // The ".." steps are worked out on the text alone, without looking at the disk:
        // "../c.schem" with folder "/a/b" becomes "/a/c.schem".
        files.push_back(
            (path.is_absolute() ? path : std::filesystem::path(folder) / path).lexically_normal().string());
    }
    return files;
}

std::string MemoryLimitArgument(int argc, char** argv) {
    std::string value;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            break;
        }
        // Takes the value along with the name; when the name is the last word there is no value,
        // and an earlier one is kept.
        if (argument == kMemoryLimit && i + 1 < argc) {
            value = argv[++i];
        } else if (argument.rfind(std::string(kMemoryLimit) + "=", 0) == 0) {
            value = argument.substr(std::strlen(kMemoryLimit) + 1);
        }
    }
    return value;
}

#pragma once

#include <string>
#include <vector>

class wxConfigBase;

// The viewer's settings, kept across runs in $XDG_CONFIG_HOME/cubiscope/cubiscope.conf
// (~/.config when the variable is not set): the window's place, the recent files, the folder
// last opened from. GUI thread only.
wxConfigBase& Settings();
// Writes the settings out and lets go of them; the next Settings() reads the file again.
void CloseSettings();

// The files named on the command line, made absolute against `folder` (where the viewer was
// started, before it moves to its runtime folder); options (starting with '-') are left out.
std::vector<std::string> FileArguments(int argc, char** argv, const std::string& folder);
// The first option the viewer does not know (its own are --help, -h and --version; the toolkit's
// are GTK's, such as --display=:1 and --sync), or empty. "--" ends the options.
std::string UnknownOption(int argc, char** argv);
// The value of the last --memory-limit given, or empty.
std::string MemoryLimitArgument(int argc, char** argv);
// What "cubiscope --help" prints.
extern const char* const kViewerUsage;

#pragma once

#include <string>

// The runtime folder holds the block renderer modules ("renderers") and the images the viewer and
// the command-line tool draw with; both run in it. It is the first of: the working directory when
// it has a "renderers" folder, $CUBISCOPE_DATA, "data" beside the executable, the installed
// "../share/cubiscope" beside it, and the source tree's data folder.
std::string FindRuntimeFolder();
// Changes the working directory to FindRuntimeFolder. False, with the working directory kept, when
// there is none.
bool EnterRuntimeFolder();

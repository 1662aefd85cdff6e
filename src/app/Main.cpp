// The viewer's process entry.
#include <wx/log.h>

#include <cstdio>

#include "app/MyApp.h"
#include "resources/RuntimeFolder.h"

int main(int argc, char** argv) {
    if (!EnterRuntimeFolder()) {
        std::fprintf(stderr,
                     "Cubiscope: no runtime data folder (one with \"renderers\"): blocks are drawn as plain "
                     "cubes; start the viewer in one or set CUBISCOPE_DATA to one\n");
    }
    wxDisableAsserts();
    wxLog::SetLogLevel(wxLOG_Info);
    wxApp::SetInstance(new MyApp());
    return wxEntry(argc, argv);
}

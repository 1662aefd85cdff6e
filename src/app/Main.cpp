// The viewer's process entry.
#include <wx/log.h>

#include "app/MyApp.h"

int main(int argc, char** argv) {
    wxDisableAsserts();
    wxLog::SetLogLevel(wxLOG_Info);
    wxApp::SetInstance(new MyApp());
    return wxEntry(argc, argv);
}

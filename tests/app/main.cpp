// The window tests run the real frame on a display (Xvfb in CI), inside one event loop for the whole
// binary, with CubiscopeApp as the application object as in the viewer.
#include <gtest/gtest.h>

#include <wx/evtloop.h>
#include <wx/init.h>

#include "app/CubiscopeApp.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    wxDisableAsserts();
    wxApp::SetInstance(new CubiscopeApp());
    if (!wxEntryStart(argc, argv)) {
        return 2;
    }
    int result = 2;
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        result = RUN_ALL_TESTS();
    }
    wxEntryCleanup();
    return result;
}

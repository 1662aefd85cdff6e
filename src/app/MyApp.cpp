/*
 * Opens a 700 by 700 main window at start, and clears the chunk cache before wxApp's own exit
 * step.
 */
#include "app/MyApp.h"

#include "app/MyFrame.h"
#include "mesh/ChunkCache.h"

wxIMPLEMENT_APP_NO_MAIN(MyApp);

MyApp::~MyApp() = default;

bool MyApp::OnInit() {
    MainFrame = new MyFrame(wxSize(700, 700));
    MainFrame->Show(true);
    return true;
}

int MyApp::OnExit() {
    ChunkCache::RemoveAll();
    return wxApp::OnExit();
}

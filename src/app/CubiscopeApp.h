#pragma once

#include <wx/app.h>

#include <string>
#include <vector>

// The application object: shows the main window and opens the first file named on the command
// line in it; at exit removes the chunk cache this process wrote and writes the settings out.
class CubiscopeApp : public wxApp {
public:
    ~CubiscopeApp() override;
    bool OnInit() override;
    int OnExit() override;

    std::vector<std::string> filesToOpen;  // absolute paths
    bool memoryLimitGiven = false;         // --memory-limit: the setting is not read
};

wxDECLARE_APP(CubiscopeApp);

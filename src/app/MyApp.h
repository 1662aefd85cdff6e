#pragma once

#include <wx/app.h>

// The application object: shows the main window; at exit removes the chunk cache this process
// wrote. Command-line arguments are ignored.
class MyApp : public wxApp {
public:
    ~MyApp() override;
    bool OnInit() override;
    int OnExit() override;
};

wxDECLARE_APP(MyApp);

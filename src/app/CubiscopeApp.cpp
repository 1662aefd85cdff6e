/*
 * Starts and ends the viewer's wxWidgets application. OnInit settles the memory budget before it
 * creates the main window, then queues the first requested file; OnExit closes the settings and
 * clears the chunk cache before the base class finishes.
 */
#include "app/CubiscopeApp.h"

#include <cstdio>
#include <filesystem>

#include <wx/config.h>

#include "app/MainFrame.h"
#include "app/Settings.h"
#include "mesh/ChunkCache.h"
#include "resources/TexturePackSource.h"
#include "world/MemoryBudget.h"

wxIMPLEMENT_APP_NO_MAIN(CubiscopeApp);

CubiscopeApp::~CubiscopeApp() = default;

bool CubiscopeApp::OnInit() {
    // The setting, where no --memory-limit was given.
    if (!memoryLimitGiven) {
        const uint64_t bytes =
            ParseMemorySize(std::string(Settings().Read("/MemoryLimit", "").utf8_string()));
        // The floor is 16 MiB (16 << 20 = 16777216 bytes): a parsed 8 MiB, or 0, leaves the budget
        // as it was.
        if (bytes >= (uint64_t{16} << 20)) {
            SetMemoryBudget(bytes);
        }
    }
    if (!std::filesystem::is_regular_file(GetDefaultPackPath())) {
        std::fprintf(stderr,
                     "Cubiscope: no default texture pack at %s: the bundled images are drawn instead\n",
                     GetDefaultPackPath().c_str());
    }
    TheMainFrame = new MainFrame(MainFrame::FirstSize());
    TheMainFrame->Show(true);
    if (!filesToOpen.empty()) {
        // Once the window is on screen, as if chosen in File > Open.
        TheMainFrame->CallAfter([file = filesToOpen.front()] {
            // Checked when the queued call runs, as the window may have gone since; the file name
            // was copied into the lambda.
            if (TheMainFrame != nullptr) {
                TheMainFrame->OpenSchematic(wxString::FromUTF8(file));
            }
        });
    }
    return true;
}

int CubiscopeApp::OnExit() {
    CloseSettings();
    ChunkCache::RemoveAll();
    return wxApp::OnExit();
}

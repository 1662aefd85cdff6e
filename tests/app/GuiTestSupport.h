#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/modalhook.h>

class wxDialog;

// Runs the event loop (events, queued calls, timers) until `done` holds or `seconds` pass.
// Returns done().
bool PumpUntil(const std::function<bool()>& done, double seconds = 60);
// Runs the event loop until what is queued now has been handled.
void PumpPending();
// The size of the current GL context's window as the display server has it (the GL driver draws
// at that size). False without a current window.
bool CurrentDrawableSize(int& width, int& height);

// Every modal dialog the code under test opens is recorded and answered at once instead of shown,
// so no test waits on a dialog. `answer` chooses the reply (default wxID_OK).
class DialogRecorder : public wxModalDialogHook {
public:
    struct Seen {
        std::string className;
        std::string title;
        std::string message;
    };

    DialogRecorder();
    ~DialogRecorder() override;

    std::vector<Seen> seen;
    std::function<int(wxDialog*)> answer;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}
};

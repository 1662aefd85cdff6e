/*
 * Drives the wxWidgets event loop by hand for window tests and answers modal dialogs in their
 * place. PumpUntil and PumpPending both use the active loop, so one has to be active before either
 * is called.
 */
#include "GuiTestSupport.h"

#include <chrono>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

bool PumpUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Asks once more, because the condition may have come true since the loop last checked
            // it.
            return done();
        }
        // Waits for the next event for at most 10 ms, then runs whatever is queued.
        loop->DispatchTimeout(10);
        wxTheApp->ProcessPendingEvents();
    }
    return true;
}

void PumpPending() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    // The limit of 50 rounds keeps handlers that queue new events from holding the test forever.
    for (int i = 0; i < 50 && (loop->Pending() || wxTheApp->HasPendingEvents()); ++i) {
        loop->Dispatch();
        wxTheApp->ProcessPendingEvents();
    }
    loop->Yield(true);
    wxTheApp->ProcessPendingEvents();
}

DialogRecorder::DialogRecorder() {
    Register();
}

DialogRecorder::~DialogRecorder() {
    Unregister();
}

int DialogRecorder::Enter(wxDialog* dialog) {
    Seen s;
    s.className = wxString(dialog->GetClassInfo()->GetClassName()).utf8_string();
    s.title = dialog->GetTitle().utf8_string();
    if (auto* message = dynamic_cast<wxMessageDialogBase*>(dialog)) {
        s.message = message->GetMessage().utf8_string();
    } else if (auto* file = dynamic_cast<wxFileDialogBase*>(dialog)) {
        s.message = file->GetMessage().utf8_string();
    }
    seen.push_back(s);
    // Any reply but wxID_NONE becomes ShowModal's result without the dialog appearing.
    return answer ? answer(dialog) : wxID_OK;
}

/*
 * Shows the sources in a check list and lets the user reorder them, working on the dialog's own
 * vector. Row i of the list stands for sources[i]. New check marks live only in the list until
 * Sources copies them into the vector, so that has to happen before the list is refilled.
 */
#include "app/LooksDialog.h"

#include <utility>

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

LooksDialog::LooksDialog(wxWindow* parent, std::vector<LooksSource> found)
    : wxDialog(parent, wxID_ANY, "Looks", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      sources(std::move(found)) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(
        new wxStaticText(this, wxID_ANY,
                         sources.empty() ? "No game, resource pack or mod was found in the game folder."
                                         : "Checked sources draw the blocks they have looks for; the "
                                           "higher one wins. Blocks none of them draws keep "
                                           "Cubiscope's own looks."),
        0, wxALL, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    list = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxSize(480, 220));
    row->Add(list, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto* up = new wxButton(this, wxID_UP, "Move &Up");
    auto* down = new wxButton(this, wxID_DOWN, "Move &Down");
    buttons->Add(up, 0, wxBOTTOM, 4);
    buttons->Add(down, 0);
    row->Add(buttons, 0, wxLEFT, 8);
    column->Add(row, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    column->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(column);
    up->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MoveSelected(-1); });
    down->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MoveSelected(1); });
    // Needs the list made above; with no sources, -1 selects nothing.
    Fill(sources.empty() ? -1 : 0);
}

// Rebuilds all rows from the vector, discarding marks not yet copied back.
void LooksDialog::Fill(int selected) {
    list->Clear();
    for (size_t i = 0; i < sources.size(); ++i) {
        list->Append(wxString::FromUTF8(sources[i].label + "  (" + sources[i].path + ")"));
        list->Check(static_cast<unsigned>(i), sources[i].on);
    }
    if (selected >= 0 && selected < static_cast<int>(sources.size())) {
        list->SetSelection(selected);
    }
}

// Reads the marks back first, so the result is current at each call. The reference is to a member
// and lasts no longer than the dialog.
const std::vector<LooksSource>& LooksDialog::Sources() {
    for (size_t i = 0; i < sources.size(); ++i) {
        sources[i].on = list->IsChecked(static_cast<unsigned>(i));
    }
    return sources;
}

void LooksDialog::MoveSelected(int step) {
    Sources();  // keep the check marks
    const int at = list->GetSelection();
    const int to = at + step;
    // wxNOT_FOUND is -1, so with nothing selected a step down gives 0, which passes the range
    // test; hence the test of its own.
    if (at == wxNOT_FOUND || to < 0 || to >= static_cast<int>(sources.size())) {
        return;
    }
    std::swap(sources[static_cast<size_t>(at)], sources[static_cast<size_t>(to)]);
    // The selection follows the moved source, so repeated clicks carry it on.
    Fill(to);
}

/*
 * Builds the dialog and keeps its controls, its choices and the file made from them in step. The
 * drop-downs and outside callers both go through Choose, which stores the pair, sets the
 * drop-downs to match and calls Update. Update writes the model into memory, fills the loss text
 * from the report and enables Save... only when there are bytes. The model is held by reference,
 * so it has to outlive the dialog.
 */
#include "app/SaveAsDialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <exception>

#include "world/GameVersions.h"
#include "world/Schematic.h"

const std::vector<SaveAsFormat>& SaveAsFormats() {
    // A format's position here is also its selection number in the drop-down, which the
    // constructor fills in this order and Choose searches by.
    static const std::vector<SaveAsFormat> formats = {
        {WriteFormat::Sponge3, "Sponge schematic, version 3 (.schem)", ".schem"},
        {WriteFormat::Sponge2, "Sponge schematic, version 2 (.schem)", ".schem"},
        {WriteFormat::Litematic, "Litematic (.litematic)", ".litematic"},
        {WriteFormat::Litematic6, "Litematic, version 6 for older mods (.litematic)", ".litematic"},
        {WriteFormat::Structure, "Structure file (.nbt)", ".nbt"},
        {WriteFormat::Classic, "Classic schematic, block ids (.schematic)", ".schematic"},
    };
    return formats;
}

SaveAsDialog::SaveAsDialog(wxWindow* parent, const Schematic& model, const wxString& name)
    : wxDialog(parent, wxID_ANY, "Save " + name + " As", wxDefaultPosition, wxSize(560, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      model(model) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 8, 8);
    grid->AddGrowableCol(1);
    formatChoice = new wxChoice(this, wxID_ANY);
    for (const SaveAsFormat& f : SaveAsFormats()) {
        formatChoice->Append(f.label);
    }
    formatChoice->SetSelection(0);
    releaseChoice = new wxChoice(this, wxID_ANY);
    const GameVersions& versions = GameVersions::Table();
    // A model with no data version (0 or less) is labelled with the release of kTableDataVersion
    // instead.
    const int own = versions.ReleaseOf(model.DataVersion() > 0 ? model.DataVersion() : kTableDataVersion);
    releaseChoice->Append("As the file: " + versions.Releases()[static_cast<size_t>(own)].name);
    // Entry 0 is the file's own release, so the table follows from entry 1, newest first: with
    // Newest() at 5, entry 1 is release 5 and entry 6 is release 0.
    for (int r = versions.Newest(); r >= 0; --r) {
        releaseChoice->Append(versions.Releases()[static_cast<size_t>(r)].name);
    }
    releaseChoice->SetSelection(0);
    grid->Add(new wxStaticText(this, wxID_ANY, "Format:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(formatChoice, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "Game release:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(releaseChoice, 1, wxEXPAND);
    sizer->Add(grid, 0, wxEXPAND | wxALL, 8);
    sizer->Add(new wxStaticText(this, wxID_ANY, "What the file would not keep:"), 0, wxLEFT | wxRIGHT, 8);
    loss = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                          wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    sizer->Add(loss, 1, wxEXPAND | wxALL, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, "Save..."), 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizer(sizer);
    auto chosen = [this](wxCommandEvent&) {
        // Turns the entry back into a release: with Newest() at 5, entry 2 gives 5 - (2 - 1) = 4,
        // while entry 0 or no selection gives -1.
        const int f = formatChoice->GetSelection(), r = releaseChoice->GetSelection();
        Choose(SaveAsFormats()[static_cast<size_t>(std::max(f, 0))].format,
               r <= 0 ? -1 : GameVersions::Table().Newest() - (r - 1));
    };
    formatChoice->Bind(wxEVT_CHOICE, chosen);
    releaseChoice->Bind(wxEVT_CHOICE, chosen);
    // Comes last because Update uses the loss text and finds the OK button by its id, so both must
    // exist.
    Update();
}

void SaveAsDialog::Choose(WriteFormat chosenFormat, int chosenRelease) {
    format = chosenFormat;
    release = chosenRelease;
    for (size_t i = 0; i < SaveAsFormats().size(); ++i) {
        if (SaveAsFormats()[i].format == format) {
            formatChoice->SetSelection(static_cast<int>(i));
        }
    }
    // The reverse of the sum in the constructor: release 4 with Newest() at 5 is entry 2.
    // SetSelection sends no wxEVT_CHOICE, so this does not call Choose again.
    releaseChoice->SetSelection(release < 0 ? 0 : GameVersions::Table().Newest() - release + 1);
    Update();
}

wxString SaveAsDialog::LossText() const {
    return loss->GetValue();
}

void SaveAsDialog::Update() {
    wxBusyCursor busy;
    // A classic file keeps block ids, no release.
    releaseChoice->Enable(format != WriteFormat::Classic);
    WriteOptions options;
    // The member `release` is left alone, so the release chosen earlier counts again when the user
    // leaves the classic format.
    options.release = format == WriteFormat::Classic ? -1 : release;
    WriteReport report;
    wxString text;
    try {
        document = WriteSchematic(model, format, report, options);
        for (const std::string& line : ReportLines(report, format)) {
            text += wxString::FromUTF8(line) + "\n";
        }
    } catch (const std::bad_alloc&) {
        document.clear();
        text = "There is not enough memory to make the file.";
    } catch (const std::exception& e) {
        // When WriteSchematic throws, `document` still holds the file of the earlier choice;
        // without clearing it Save... would stay enabled for a file of another format.
        document.clear();
        text = "This format cannot hold the model: " + wxString::FromUTF8(e.what()) + ".";
    }
    loss->SetValue(text);
    FindWindow(wxID_OK)->Enable(!document.empty());
}

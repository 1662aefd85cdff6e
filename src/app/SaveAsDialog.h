#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "world/formats/Writers.h"

class Schematic;
class wxChoice;
class wxTextCtrl;

// File > Save As...: the format and the release of the game to write the model for, and what the
// file would not keep of it, worked out (the file made in memory) each time either changes, before
// anything is written. Save... asks where (OK); the file made is Document().
class SaveAsDialog : public wxDialog {
public:
    SaveAsDialog(wxWindow* parent, const Schematic& model, const wxString& name);

    // Chooses a format and a release (-1: the file's own), as the choices do.
    void Choose(WriteFormat format, int release);
    WriteFormat Format() const { return format; }
    int Release() const { return release; }
    // What the file would not keep, as shown.
    wxString LossText() const;
    // The file made for the choices; empty when it cannot be (the reason is the loss text).
    const std::vector<uint8_t>& Document() const { return document; }

private:
    const Schematic& model;
    WriteFormat format = WriteFormat::Sponge3;
    int release = -1;
    std::vector<uint8_t> document;
    wxChoice* formatChoice = nullptr;
    wxChoice* releaseChoice = nullptr;
    wxTextCtrl* loss = nullptr;

    void Update();
};

// The formats in the order Save As lists them, with their labels and extensions.
struct SaveAsFormat {
    WriteFormat format;
    const char* label;
    const char* extension;
};
const std::vector<SaveAsFormat>& SaveAsFormats();

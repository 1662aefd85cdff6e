#pragma once

#include <vector>

#include <wx/dialog.h>

#include "app/LooksChoice.h"

class wxCheckListBox;

// View > Looks: the sources of today's looks found on disk (resource packs, mods, the game), the
// top-most first, each with a check mark, moved up and down to change which wins.
class LooksDialog : public wxDialog {
public:
    LooksDialog(wxWindow* parent, std::vector<LooksSource> sources);

    // The sources as the dialog shows them now.
    const std::vector<LooksSource>& Sources();
    wxCheckListBox* List() const { return list; }
    // Moves the selected source one place up (-1) or down (+1).
    void MoveSelected(int step);

private:
    std::vector<LooksSource> sources;
    wxCheckListBox* list = nullptr;

    void Fill(int selected);
};

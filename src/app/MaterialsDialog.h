#pragma once

#include <string>
#include <vector>

#include <wx/dialog.h>

#include "world/Contents.h"
#include "world/Materials.h"

class wxListCtrl;
class wxListEvent;

// View > Materials: the blocks of the layers shown, one line per id and data value, in a table
// sorted by any column (a click on its heading; again for the other way), and under it, when the
// containers there hold anything, what they hold ("In containers", by item); with Copy (the tables
// as tab-separated text) and Save as CSV (the blocks, then a blank line and the rows
// "in containers,ITEM,COUNT").
class MaterialsDialog : public wxDialog {
public:
    MaterialsDialog(wxWindow* parent, const wxString& title, std::vector<MaterialRow> rows,
                    std::vector<ContentRow> contents = {});

    wxListCtrl* List() const { return list; }
    // The table of what containers hold; null when they hold nothing.
    wxListCtrl* ContentsList() const { return contentsList; }
    // Sorts by column 0 name, 1 id:data, 2 count (3 and 4 sort as the count); the same column
    // twice turns the order round.
    void SortBy(int column);
    // The rows as shown, tab-separated, with the headings.
    wxString TableText() const;
    // Writes the rows as shown to `path` as comma-separated values; false with a message when it
    // cannot.
    bool SaveCsv(const wxString& path);

private:
    std::vector<MaterialRow> rows;
    std::vector<ContentRow> contents;
    wxListCtrl* list = nullptr;
    wxListCtrl* contentsList = nullptr;
    int sortColumn = 2;
    bool ascending = false;

    void Fill();
    void OnColumn(wxListEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
};

#pragma once

#include <string>
#include <vector>

#include <wx/dialog.h>

#include "world/Contents.h"
#include "world/Materials.h"

class wxListCtrl;
class wxListEvent;

// View > Materials: what to gather for the layers shown, one line per item (ItemsOf), or with "By
// block state" checked one line per id and data value, in a table sorted by any column (a click on
// its heading; again for the other way), and under it, when the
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
    // Shows the blocks by id and data value (true) or by item (false, as it opens).
    void ShowByState(bool byState);
    bool ByState() const { return byState; }
    // Sorts by the name (column 0), id:data (column 1 by block state) or the count (the others);
    // the same column twice turns the order round.
    void SortBy(int column);
    // The rows as shown, tab-separated, with the headings.
    wxString TableText() const;
    // Writes the rows as shown to `path` as comma-separated values; false with a message when it
    // cannot.
    bool SaveCsv(const wxString& path);

private:
    std::vector<MaterialRow> rows;
    std::vector<ContentRow> items;  // the rows by item
    std::vector<ContentRow> contents;
    bool byState = false;
    class wxCheckBox* byStateBox = nullptr;
    wxListCtrl* list = nullptr;
    wxListCtrl* contentsList = nullptr;
    int sortColumn = 1;  // the count, by item
    bool ascending = false;

    void Fill();
    // The column headings of the mode shown.
    std::vector<wxString> Headings() const;
    void OnColumn(wxListEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
};

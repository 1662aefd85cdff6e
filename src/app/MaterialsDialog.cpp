/*
 * Shows a sortable table of block counts, by block state or by item, and above the buttons a
 * second table for container contents when there are any. The item rows are derived once from the
 * state rows, and byState decides which of the two vectors is sorted, shown and exported. A
 * heading click or a change of view goes through SortBy, which reorders that vector in place and
 * then has Fill rebuild the list. Copy and Save as CSV read the same vectors, not the list
 * control, so a sort affects what they are given too.
 */
#include "app/MaterialsDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <fstream>

#include "world/Items.h"
#include "world/WholeFile.h"

namespace {

// The positions here are the column numbers that SortBy and Fill use, so a heading added or moved
// means changing both. The item headings have no id:data, which puts Count at column 1 there and
// at column 2 here.
const char* const kStateHeadings[] = {"Block", "id:data", "Count", "Stacks of 64", "Shulker boxes"};
const char* const kItemHeadings[] = {"Item", "Count", "Stacks of 64", "Shulker boxes"};

}  // namespace

// The base class is initialised before the members, so held.empty() still sees the rows that
// contents takes over later. Members initialise in the order the class declares them, so rows has
// to be declared before items, which is computed from it.
MaterialsDialog::MaterialsDialog(wxWindow* parent, const wxString& title, std::vector<MaterialRow> materials,
                                 std::vector<ContentRow> held)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxSize(760, held.empty() ? 480 : 640),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      rows(std::move(materials)),
      items(ItemsOf(rows)),
      contents(std::move(held)) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    int64_t total = 0;
    for (const MaterialRow& row : rows) {
        total += row.count;
    }
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                wxString::Format("%zu kinds of block, %lld blocks: %s, %s shulker boxes",
                                                 rows.size(), static_cast<long long>(total),
                                                 StacksText(total), ShulkerBoxesText(total))),
               0, wxALL, 8);
    byStateBox = new wxCheckBox(this, wxID_ANY, "By block state");
    sizer->Add(byStateBox, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL);
    sizer->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    if (!contents.empty()) {
        // This local sum hides the member of the same name inside the block.
        int64_t items = 0;
        for (const ContentRow& row : contents) {
            items += row.count;
        }
        sizer->Add(new wxStaticText(this, wxID_ANY,
                                    wxString::Format("In containers: %zu kinds of item, %lld items",
                                                     contents.size(), static_cast<long long>(items))),
                   0, wxLEFT | wxRIGHT | wxTOP, 8);
        // Filled once, here: Fill does not touch this list and no column click is bound to it, so
        // it keeps the order the caller gave. It has a fixed height and proportion 0, leaving the
        // spare height to the main list.
        contentsList =
            new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 150), wxLC_REPORT | wxLC_SINGLE_SEL);
        contentsList->AppendColumn("Item", wxLIST_FORMAT_LEFT, 330);
        contentsList->AppendColumn("Count", wxLIST_FORMAT_RIGHT, 80);
        contentsList->AppendColumn("Stacks of 64", wxLIST_FORMAT_RIGHT, 120);
        for (size_t i = 0; i < contents.size(); ++i) {
            const long item =
                contentsList->InsertItem(static_cast<long>(i), wxString::FromUTF8(contents[i].item));
            contentsList->SetItem(item, 1,
                                  wxString::Format("%lld", static_cast<long long>(contents[i].count)));
            contentsList->SetItem(item, 2, StacksText(contents[i].count));
        }
        sizer->Add(contentsList, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    }
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_COPY, "Copy"), 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_SAVEAS, "Save as CSV..."), 0, wxRIGHT, 8);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_CLOSE, "Close"));
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizer(sizer);
    // No handler is bound for the Close button; naming it the escape id lets wxDialog end the
    // dialog both for that button and for the Esc key.
    SetEscapeId(wxID_CLOSE);
    list->Bind(wxEVT_LIST_COL_CLICK, &MaterialsDialog::OnColumn, this);
    byStateBox->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) { ShowByState(event.IsChecked()); });
    Bind(wxEVT_BUTTON, &MaterialsDialog::OnCopy, this, wxID_COPY);
    Bind(wxEVT_BUTTON, &MaterialsDialog::OnSave, this, wxID_SAVEAS);
    // No sort has run yet, so the first view has the rows as the caller ordered them, or the items
    // as ItemsOf returned them.
    Fill();
}

void MaterialsDialog::ShowByState(bool state) {
    byState = state;
    // Needed when a caller other than the check box switches the view. SetValue sends no check box
    // event, so this does not call itself again.
    byStateBox->SetValue(state);
    // No column has this number, so SortBy takes its new-column branch and picks the default
    // direction. Otherwise, going from states sorted by id (column 1) to items would look like a
    // second click on column 1 and flip the direction.
    sortColumn = -1;
    ascending = false;
    SortBy(byState ? 2 : 1);  // the most numerous first
}

std::vector<wxString> MaterialsDialog::Headings() const {
    if (byState) {
        return {std::begin(kStateHeadings), std::end(kStateHeadings)};
    }
    return {std::begin(kItemHeadings), std::end(kItemHeadings)};
}

void MaterialsDialog::SortBy(int column) {
    if (column == sortColumn) {
        ascending = !ascending;
    } else {
        sortColumn = column;
        ascending = column == 0 || (byState && column == 1);  // names and ids A to Z, counts the most first
    }
    auto order = [this](auto& list, auto key) {
        // Descending swaps the arguments instead of negating the result, because !key(a, b) would
        // be true for equal rows and break the strict ordering std::stable_sort requires. The swap
        // turns the tie-break round as well: with 5 each, "stone" comes before "dirt" when
        // descending.
        std::stable_sort(list.begin(), list.end(),
                         [&](const auto& a, const auto& b) { return ascending ? key(a, b) : key(b, a); });
    };
    if (byState) {
        order(rows, [this](const MaterialRow& a, const MaterialRow& b) {
            if (sortColumn == 0 && a.name != b.name) {
                return a.name < b.name;
            }
            if (sortColumn == 1 && (a.id != b.id || a.data != b.data)) {
                return a.id != b.id ? a.id < b.id : a.data < b.data;
            }
            // Reached for Count, for the stacks and shulker box columns, whose texts are made from
            // the count, and for rows that tie on the chosen name or id.
            return a.count != b.count ? a.count < b.count : a.name < b.name;
        });
    } else {
        order(items, [this](const ContentRow& a, const ContentRow& b) {
            if (sortColumn == 0 && a.item != b.item) {
                return a.item < b.item;
            }
            return a.count != b.count ? a.count < b.count : a.item < b.item;
        });
    }
    Fill();
}

void MaterialsDialog::Fill() {
    list->DeleteAllItems();
    const std::vector<wxString> headings = Headings();
    // The column count tells the views apart: 0 before the first fill, 5 by state, 4 by item. A
    // re-sort within one view keeps its columns, and so any widths the user dragged. Two views
    // with equally many columns would need another test.
    if (list->GetColumnCount() != static_cast<int>(headings.size())) {
        list->DeleteAllColumns();
        // Both sets add up to 710, inside the dialog's initial width of 760; the item view gives
        // the id column's 80 to the name.
        const std::vector<int> widths =
            byState ? std::vector<int>{330, 80, 80, 120, 100} : std::vector<int>{410, 80, 120, 100};
        for (size_t column = 0; column < headings.size(); ++column) {
            const bool number = byState ? column >= 2 : column >= 1;
            list->AppendColumn(headings[column], number ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT,
                               widths[column]);
        }
    }
    if (byState) {
        for (size_t i = 0; i < rows.size(); ++i) {
            const MaterialRow& row = rows[i];
            // The row must exist before SetItem can fill its other columns, and InsertItem returns
            // the index to use for them.
            const long item = list->InsertItem(static_cast<long>(i), wxString::FromUTF8(row.name));
            list->SetItem(item, 1, IdDataText(row));
            list->SetItem(item, 2, wxString::Format("%lld", static_cast<long long>(row.count)));
            list->SetItem(item, 3, StacksText(row.count));
            list->SetItem(item, 4, ShulkerBoxesText(row.count));
        }
        return;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const ContentRow& row = items[i];
        const long item = list->InsertItem(static_cast<long>(i), wxString::FromUTF8(row.item));
        list->SetItem(item, 1, wxString::Format("%lld", static_cast<long long>(row.count)));
        list->SetItem(item, 2, StacksText(row.count));
        list->SetItem(item, 3, ShulkerBoxesText(row.count));
    }
}

wxString MaterialsDialog::TableText() const {
    wxString text;
    for (const wxString& heading : Headings()) {
        // Only the first heading finds the text empty, so tabs go between headings and none leads
        // the line.
        text += (text.empty() ? "" : "\t") + heading;
    }
    text += "\n";
    if (byState) {
        for (const MaterialRow& row : rows) {
            text += wxString::FromUTF8(row.name) + "\t" + IdDataText(row) + "\t" +
                    wxString::Format("%lld", static_cast<long long>(row.count)) + "\t" +
                    StacksText(row.count) + "\t" + ShulkerBoxesText(row.count) + "\n";
        }
    } else {
        for (const ContentRow& row : items) {
            text += wxString::FromUTF8(row.item) + "\t" +
                    wxString::Format("%lld", static_cast<long long>(row.count)) + "\t" +
                    StacksText(row.count) + "\t" + ShulkerBoxesText(row.count) + "\n";
        }
    }
    if (!contents.empty()) {
        text += "\nIn containers\tCount\tStacks of 64\n";
        for (const ContentRow& row : contents) {
            text += wxString::FromUTF8(row.item) + "\t" +
                    wxString::Format("%lld", static_cast<long long>(row.count)) + "\t" +
                    StacksText(row.count) + "\n";
        }
    }
    return text;
}

bool MaterialsDialog::SaveCsv(const wxString& path) {
    // Exports the view on screen; the container rows follow in either view, after an added
    // newline.
    std::string text = byState ? MaterialsCsv(rows) : ItemsCsv(items);
    if (!contents.empty()) {
        text += "\n" + ContentsCsv(contents);
    }
    std::string reason;
    if (!WriteWholeFile(std::string(path.fn_str()), text.data(), text.size(), reason)) {
        wxMessageDialog dialog(this, "Could not write " + path + ": " + wxString::FromUTF8(reason),
                               "Save as CSV", wxOK | wxICON_ERROR);
        dialog.ShowModal();
        return false;
    }
    return true;
}

void MaterialsDialog::OnColumn(wxListEvent& event) {
    SortBy(event.GetColumn());
}

void MaterialsDialog::OnCopy(wxCommandEvent&) {
    if (wxTheClipboard->Open()) {
        // The clipboard takes ownership of the data object, so it must not be deleted here.
        wxTheClipboard->SetData(new wxTextDataObject(TableText()));
        wxTheClipboard->Close();
    }
}

void MaterialsDialog::OnSave(wxCommandEvent&) {
    wxFileDialog chooser(this, "Save the material list", "", "materials.csv", "CSV files (*.csv)|*.csv",
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (chooser.ShowModal() == wxID_OK) {
        // The result can be ignored because SaveCsv reports a failure in its own dialog.
        SaveCsv(chooser.GetPath());
    }
}

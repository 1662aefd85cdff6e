/*
 * Builds the main window and keeps its menus, status bar and selection panel in step with the
 * model the controller shows. A file is read on a second thread while the window goes on handling
 * events, and the finished model is then handed to the controller. Hiding regions and comparing
 * versions both exchange the controller's model for a derived one and keep the original here, in
 * allRegions or compareOld, so that it can be shown again or saved. A timer refreshes the status
 * bar from the controller, so build progress needs no notification.
 */
#include "app/MainFrame.h"

#include "mesh/HiddenBlocks.h"

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/dir.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/Logo.h"
#include "app/LooksChoice.h"
#include "app/Settings.h"
#include "resources/ResourceHub.h"
#include "resources/TexturePackSource.h"
#include "viewport/ChangeOverlay.h"
#include "viewport/wxViewportController.h"
#include "viewport/wxViewportGLCanvas.h"
#include "world/Compare.h"
#include "world/Contents.h"
#include "world/Materials.h"
#include "world/Regions.h"
#include "world/Schematic.h"

const wxString WindowTitle = "Cubiscope Beta 0.0.0.6";

namespace {

// Files dropped on the window open as from File > Open, once the drop is over.
class SchematicDropTarget : public wxFileDropTarget {
public:
    explicit SchematicDropTarget(MainFrame* frame) : frame(frame) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
        // The list is captured by value because the reference ends with the drop. Opening at once
        // would run a load, with its nested event handling and dialogs, inside the drop handler.
        frame->CallAfter([frame = frame, files] { frame->OpenDropped(files); });
        return !files.empty();
    }

private:
    MainFrame* frame;
};

}  // namespace
MainFrame* TheMainFrame = nullptr;

// The ranges send a block of ids to one handler, which works out the item from the id. The ids
// inside each block must therefore stay consecutive, and items added at run time must stay within
// their block.
wxBEGIN_EVENT_TABLE(MainFrame, wxFrame) EVT_MENU(ID_Open, MainFrame::OnOpen)
    EVT_MENU_RANGE(ID_DefaultPack, ID_LastRoutedPack, MainFrame::OnTexturePack) EVT_MENU(wxID_EXIT,
                                                                                         MainFrame::OnQuit)
        EVT_MENU(wxID_ABOUT, MainFrame::OnAbout) EVT_MENU(wxID_ZOOM_OUT, MainFrame::OnZoomOut)
            EVT_MENU(wxID_ZOOM_IN, MainFrame::OnZoomIn) EVT_MENU(ID_FrameAll, MainFrame::OnFrameAll)
                EVT_MENU(ID_Controls, MainFrame::OnControls) EVT_MENU(ID_Materials, MainFrame::OnMaterials)
                    EVT_MENU(ID_Looks, MainFrame::OnLooks) EVT_MENU(ID_SavePicture, MainFrame::OnSavePicture)
                        EVT_MENU(ID_CompareWith, MainFrame::OnCompare) EVT_MENU(ID_ExportModel,
                                                                                MainFrame::OnExportModel)
                            EVT_MENU(ID_SaveAs, MainFrame::OnSaveAs) EVT_MENU(ID_DifferencesOnly,
                                                                              MainFrame::OnDifferencesOnly)
                                EVT_MENU(ID_ShowHidden, MainFrame::OnShowHidden)
                                    EVT_MENU_RANGE(ID_LayersAll, ID_AlongZ, MainFrame::OnLayers)
                                        EVT_MENU_RANGE(ID_FirstRegion, ID_LastRegion, MainFrame::OnRegion)
                                            EVT_CLOSE(MainFrame::OnClose)
                                                EVT_MENU_RANGE(wxID_FILE1, wxID_FILE9, MainFrame::OnRecent)
                                                    wxEND_EVENT_TABLE()

                                                        MainFrame::MainFrame(const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, WindowTitle, wxDefaultPosition, size, wxDEFAULT_FRAME_STYLE, "frame") {
    SetMinSize(wxSize(150, 150));
    SetIcons(LogoIcons());

    auto* fileMenu = new wxMenu;
    fileMenu->Append(ID_Open, "&Open...\tCtrl-O", "");
    auto* recentMenu = new wxMenu;
    fileMenu->Append(ID_OpenRecent, "Open &Recent", recentMenu, "");
    fileMenu->Append(ID_CompareWith, "&Compare With...", "");
    fileMenu->Append(ID_SaveAs, "Save &As...\tCtrl-Shift-S", "");
    fileMenu->Append(ID_SavePicture, "Save &Picture...\tCtrl-S", "");
    fileMenu->Append(ID_ExportModel, "&Export Model...", "");
    // The menu is attached before the list is loaded, so that loading fills it.
    recentFiles.UseMenu(recentMenu);
    // wxFileHistory reads its entries relative to the current path of the settings; the path is
    // put back to the root afterwards.
    Settings().SetPath("/RecentFiles");
    recentFiles.Load(Settings());
    Settings().SetPath("/");
    fileMenu->AppendSeparator();
    fileMenu->Append(wxID_EXIT, "", "");

    auto* helpMenu = new wxMenu;
    helpMenu->Append(ID_Controls, "Controls", "");
    helpMenu->Append(wxID_ABOUT, "", "");

    auto* menuBar = new wxMenuBar;

    auto* viewMenu = new wxMenu;
    viewMenu->Append(wxID_ANY, "Texture Packs", BuildPackMenu(), "");
    viewMenu->Append(ID_Looks, "Looks...", "");
    viewMenu->AppendSeparator();
    viewMenu->Append(wxID_ZOOM_OUT, "Zoom Out\t,", "");
    viewMenu->Append(wxID_ZOOM_IN, "Zoom In\t.", "");
    viewMenu->Append(ID_FrameAll, "Frame All\tHome", "");
    viewMenu->AppendSeparator();
    auto* layersMenu = new wxMenu;
    // The separator below splits the radio items into two groups, so one mode and one axis are
    // marked at the same time. The first item of a group starts out marked, which is why Y comes
    // before X although its id is higher.
    layersMenu->AppendRadioItem(ID_LayersAll, "All");
    layersMenu->AppendRadioItem(ID_LayersSingle, "Single layer");
    layersMenu->AppendRadioItem(ID_LayersBelow, "All below");
    layersMenu->AppendRadioItem(ID_LayersAbove, "All above");
    layersMenu->AppendRadioItem(ID_LayersRange, "Range...");
    layersMenu->AppendSeparator();
    layersMenu->AppendRadioItem(ID_AlongY, "Along Y (layers)");
    layersMenu->AppendRadioItem(ID_AlongX, "Along X");
    layersMenu->AppendRadioItem(ID_AlongZ, "Along Z");
    viewMenu->Append(ID_Layers, "Layers", layersMenu, "");
    regionsMenu = new wxMenu;
    viewMenu->Append(ID_Regions, "Regions", regionsMenu, "");
    viewMenu->AppendCheckItem(ID_DifferencesOnly, "Differences Only", "");
    // Enabled by CompareWith and disabled again when another file is opened, since it has a
    // meaning only during a comparison.
    viewMenu->Enable(ID_DifferencesOnly, false);
    viewMenu->AppendCheckItem(ID_ShowHidden, "Show Hidden Blocks",
                              "Barriers, structure voids and light blocks");
    viewMenu->Append(ID_Materials, "Materials...\tCtrl-M", "");

    menuBar->Append(fileMenu, "&File");
    menuBar->Append(viewMenu, "&View");
    menuBar->Append(helpMenu, "&Help");
    SetMenuBar(menuBar);

    CreateStatusBar(5);

    // Four times a second the status bar is brought up to date with the build's progress and the
    // block under the pointer. The first tick comes from the event loop, so the canvas made below
    // exists by then.
    statusTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { UpdateStatus(); });
    statusTimer.Start(250);

    canvas = new wxViewportGLCanvas(this);
    canvas->onSelect = [this] { ShowSelection(); };
    selectionPanel = new wxPanel(this);
    selectionText = new wxStaticText(selectionPanel, wxID_ANY, "");
    auto* selectionSizer = new wxBoxSizer(wxHORIZONTAL);
    selectionSizer->Add(selectionText, 1, wxALL | wxALIGN_CENTER_VERTICAL, 6);
    selectionPanel->SetSizer(selectionSizer);
    selectionPanel->Hide();
    auto* layout = new wxBoxSizer(wxVERTICAL);
    layout->Add(canvas, 1, wxEXPAND);
    layout->Add(selectionPanel, 0, wxEXPAND);
    SetSizer(layout);
    // A window owns its drop target and deletes it, so the canvas and the frame each need one of
    // their own.
    canvas->SetDropTarget(new SchematicDropTarget(this));
    SetDropTarget(new SchematicDropTarget(this));
    RestoreGeometry();
    // The menus' keys work with the focus on the canvas too: GTK leaves keys without a modifier
    // (".", ",") to the focused window, so the canvas carries the menus' accelerators itself.
    std::vector<wxAcceleratorEntry> keys;
    // Only the items directly in the top menus are visited; a key given to an item of a submenu
    // would have to be added separately. GetAccel returns a new object that the caller has to
    // delete, hence the unique_ptr.
    for (size_t m = 0; m < menuBar->GetMenuCount(); ++m) {
        for (wxMenuItem* item : menuBar->GetMenu(m)->GetMenuItems()) {
            if (std::unique_ptr<wxAcceleratorEntry> key(item->GetAccel()); key) {
                keys.emplace_back(key->GetFlags(), key->GetKeyCode(), item->GetId());
            }
        }
    }
    canvas->SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(keys.size()), keys.data()));
    // The order matters from here on: ApplyLooks uses the canvas's controller and the shared
    // renderer, so it has to come after the context is set and the controller attached.
    canvas->SetContext(new wxGLContext(canvas));
    canvas->AttachController();
    ApplyLooks(ChosenLooks(FindLooks(GameFolder()), Settings()));
}

// Three quarters of the first display's usable area, and no less than the minimum size set in the
// constructor: 1920 x 1040 gives 1440 x 780.
wxSize MainFrame::FirstSize() {
    const wxRect work = wxDisplay(0u).GetClientArea();
    return wxSize(std::max(150, work.width * 3 / 4), std::max(150, work.height * 3 / 4));
}

void MainFrame::RestoreGeometry() {
    wxConfigBase& settings = Settings();
    long x = 0, y = 0, width = 0, height = 0;
    // Both sizes have to be present and at least 150, the window's minimum; otherwise the size the
    // window was made with stays.
    if (settings.Read("/Window/Width", &width) && settings.Read("/Window/Height", &height) && width >= 150 &&
        height >= 150) {
        SetSize(wxSize(static_cast<int>(width), static_cast<int>(height)));
    }
    // A place on a display that is no longer there is left to the window manager; a window with
    // no place yet opens in the middle of the screen.
    if (settings.Read("/Window/X", &x) && settings.Read("/Window/Y", &y) &&
        wxDisplay::GetFromPoint(wxPoint(static_cast<int>(x), static_cast<int>(y))) != wxNOT_FOUND) {
        Move(static_cast<int>(x), static_cast<int>(y));
    } else {
        CentreOnScreen();
    }
    // Maximised last, so that the size and place set above are what the window returns to.
    if (settings.ReadBool("/Window/Maximized", false)) {
        Maximize(true);
    }
}

void MainFrame::SaveGeometry() {
    wxConfigBase& settings = Settings();
    const bool maximized = IsMaximized();
    settings.Write("/Window/Maximized", maximized);
    // An iconised window is skipped too, as its rectangle says nothing about where it should come
    // back.
    if (!maximized && !IsIconized()) {
        // The size and place to come back to from maximised are those before it.
        const wxRect rect = GetRect();
        settings.Write("/Window/X", rect.x);
        settings.Write("/Window/Y", rect.y);
        settings.Write("/Window/Width", rect.width);
        settings.Write("/Window/Height", rect.height);
    }
    settings.Flush();
}

// Called after a load that succeeded. The path is made absolute so that the entry still works when
// the viewer runs from another folder, and its folder becomes the start folder of the file
// choosers.
void MainFrame::Remember(const wxString& path) {
    const wxString absolute = wxFileName(path).GetAbsolutePath();
    recentFiles.AddFileToHistory(absolute);
    Settings().Write("/LastFolder", wxFileName(absolute).GetPath());
    SaveRecentFiles();
}

void MainFrame::SaveRecentFiles() {
    wxConfigBase& settings = Settings();
    // The old group is removed first, or a list that has become shorter would leave its last
    // entries behind in the settings.
    settings.DeleteGroup("/RecentFiles");
    settings.SetPath("/RecentFiles");
    recentFiles.Save(settings);
    settings.SetPath("/");
    settings.Flush();
}

void MainFrame::OnRecent(wxCommandEvent& event) {
    // The history gives its items consecutive ids from wxID_FILE1, so the difference is the index.
    // An index beyond the list is ignored, and so is any choice made during a load.
    const size_t index = static_cast<size_t>(event.GetId() - wxID_FILE1);
    if (index >= recentFiles.GetCount() || loading) {
        return;
    }
    // Taken before the entry is removed, because the message still names the file.
    const wxString path = recentFiles.GetHistoryFile(index);
    if (!wxFileName::FileExists(path)) {
        recentFiles.RemoveFileFromHistory(index);
        SaveRecentFiles();
        wxMessageDialog dialog(this, path + " is no longer there; it is taken off Open Recent.",
                               "Cannot open " + wxFileName(path).GetFullName(), wxOK | wxICON_WARNING);
        dialog.ShowModal();
        return;
    }
    OpenSchematic(path);
}

void MainFrame::OpenDropped(const wxArrayString& files) {
    for (const wxString& file : files) {
        if (wxFileName::FileExists(file)) {
            OpenSchematic(file);
            return;
        }
    }
}

MainFrame::~MainFrame() {
    // Cleared only by the window it points to, so destroying another MainFrame leaves it alone.
    if (TheMainFrame == this) {
        TheMainFrame = nullptr;
    }
}

wxString MainFrame::PackFolder() {
    return wxString::FromUTF8(GetTexturePackFolder());
}

wxString MainFrame::AboutPage() {
    return CUBISCOPE_ABOUT_URL;
}

// Makes the menu and fills packPaths alongside it, from which OnTexturePack gets the path for an
// id. Without a readable folder the menu has just the Default item. The caller attaches the menu,
// which then owns it.
wxMenu* MainFrame::BuildPackMenu() {
    auto* packMenu = new wxMenu;
    checkedPackItem = packMenu->AppendCheckItem(ID_DefaultPack, "Default", "");
    checkedPackItem->Check(true);
    packMenu->AppendSeparator();
    // An empty path stands for the default pack.
    packPaths[ID_DefaultPack] = "";

    // No game folder is a normal condition: nothing is reported.
    wxLogNull quiet;
    const wxString folder = PackFolder();
    if (!wxDir::Exists(folder)) {
        return packMenu;
    }
    wxDir dir(folder);
    if (!dir.IsOpened()) {
        return packMenu;
    }
    int id = ID_DefaultPack + 1;
    wxString name;
    // The packs are listed in the order the folder returns them, unsorted, each with the next id.
    for (bool found = dir.GetFirst(&name, "*.zip", wxDIR_FILES); found; found = dir.GetNext(&name)) {
        packMenu->AppendCheckItem(id, name, "");
        packPaths[id] = folder + "/" + name;
        ++id;
    }
    return packMenu;
}

// Returns whether the file was opened, after the load has ended one way or the other. On failure
// the model shown before stays, with its title and regions, and the user sees the reason.
bool MainFrame::OpenSchematic(const wxString& path) {
    if (loading) {
        return false;  // one load at a time; the menu asks again when it is done
    }
    const wxString name = wxFileName(path).GetFullName();
    wxBusyCursor busy;
    SetStatusText("Loading " + name + "...", 0);
    // The file is read on a thread of its own while this one goes on handling events: the window
    // repaints, the view of the schematic shown so far moves, and a close waits for the load.
    loading = true;
    std::unique_ptr<Schematic> schematic;
    std::string error;
    std::mutex lock;
    std::condition_variable doneChanged;
    bool done = false;
    // The thread works on this call's local variables by reference, so the function must not
    // return before the join. The path is copied into it as a plain string, and whileLoading, when
    // set, runs on the loader thread.
    std::thread loader([&, file = std::string(path.fn_str())] {
        if (whileLoading) {
            whileLoading();
        }
        std::unique_ptr<Schematic> loaded;
        std::string message;
        // An exception that left the thread's function would end the process, so its text is
        // carried over to the window's thread instead.
        try {
            loaded = std::make_unique<Schematic>(file);
        } catch (const std::exception& e) {
            message = e.what();
        }
        // The result and the flag are set under one lock, so a waiter that sees done also sees the
        // model or the message.
        std::lock_guard<std::mutex> hold(lock);
        schematic = std::move(loaded);
        error = message;
        done = true;
        doneChanged.notify_all();
        wxWakeUpIdle();
    });
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(lock);
            // Waits at most 15 ms at a time, then lets events through. The lock ends with the
            // inner block, before Yield, so the loader can deliver its result while handlers run.
            if (doneChanged.wait_for(hold, std::chrono::milliseconds(15), [&] { return done; })) {
                break;
            }
        }
        // Handlers run inside this call, including menu commands, which is why OnOpen, OnRecent
        // and this function test loading.
        wxTheApp->Yield(true);
    }
    loader.join();
    loading = false;
    const bool opened = schematic != nullptr;
    if (!opened) {
        wxMessageDialog dialog(this, wxString::FromUTF8(error), "Cannot open " + name, wxOK | wxICON_ERROR);
        dialog.ShowModal();
    } else {
        // The size, block count and regions are read while the model is still held here;
        // SetSchematic takes it away.
        fileStatus =
            wxString::Format("%s: %d x %d x %d, %s blocks", name, schematic->Width, schematic->Height,
                             schematic->Length, wxString::FromUTF8(Thousands(schematic->CountBlocks())));
        FillRegionsMenu(*schematic);
        // The kept models belong to the previous file. Left in place, they would make Save As
        // write the old file and the status bar go on describing the old comparison.
        allRegions.reset();
        compareOld.reset();
        compareNew.reset();
        GetMenuBar()->Check(ID_DifferencesOnly, false);
        GetMenuBar()->Enable(ID_DifferencesOnly, false);
        canvas->GetController()->SetSchematic(std::move(schematic));
        SyncLayersMenu();
        SetTitle(WindowTitle + " - " + name);
        shownName = name;
        Remember(path);
    }
    UpdateStatus();
    // A close asked for during the load is carried out now that the thread has been joined and
    // loading is false.
    if (closeAfterLoad) {
        Close(true);
    }
    return opened;
}

void MainFrame::OnClose(wxCloseEvent& event) {
    if (loading) {
        // The loader still writes into this window's frame of the stack: the window closes once
        // it is done.
        closeAfterLoad = true;
        if (event.CanVeto()) {
            event.Veto();
            return;
        }
    }
    SaveGeometry();
    // Passes the event on to the default handling, which destroys the window; the geometry has to
    // be read before that.
    event.Skip();
}

// Puts a comma wherever the digits still to come are a multiple of three. 1234567 gets one with 6
// and one with 3 left and becomes 1,234,567. The sign is copied first and the test starts after
// the first digit, so -123 stays as it is and does not become -,123.
std::string MainFrame::Thousands(int64_t number) {
    const std::string digits = std::to_string(number);
    const size_t sign = number < 0 ? 1 : 0;
    std::string grouped = digits.substr(0, sign);
    for (size_t i = sign; i < digits.size(); ++i) {
        if (i > sign && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

void MainFrame::UpdateStatus() {
    wxViewportController* controller = canvas->GetController();
    const Schematic* schematic = controller != nullptr ? controller->GetSchematic() : nullptr;
    // Broken files of the looks: the first in the status bar's last field while no block is
    // pointed at, all on standard error.
    wxString trouble;
    if (ResourceHub* hub = SharedRenderer != nullptr ? HubOf(*SharedRenderer) : nullptr) {
        const ResourceHub::LooksTrouble found = hub->Trouble();
        if (found.count > 0) {
            // The pack by its name: "/home/me/.minecraft/resourcepacks/A.zip: file: why" says
            // "A.zip: file: why".
            std::string said = found.first;
            const size_t named = said.find(": ");
            // The search for the last slash starts at the first ": " and goes backwards, so
            // slashes in the file name after it are not taken for the pack's path. Text that does
            // not start with a slash is left whole.
            if (!said.empty() && said[0] == '/' && named != std::string::npos) {
                said.erase(0, said.rfind('/', named) + 1);
            }
            trouble = "Looks: " + wxString::FromUTF8(said);
            if (found.count > 1) {
                trouble += wxString::Format(" (and %zu more on standard error)", found.count - 1);
            }
        }
    }
    // A chunk that could not be built (out of memory): said where the looks' trouble is, before it.
    if (controller != nullptr) {
        // A failed build replaces the looks' message; a mere notice about the build does so only
        // when there is no failure.
        if (const std::string failure = controller->BuildFailure(); !failure.empty()) {
            trouble = "Some chunks are not drawn: " + wxString::FromUTF8(failure);
        } else if (const std::string notice = controller->BuildNotice(); !notice.empty()) {
            trouble = "The build is " + wxString::FromUTF8(notice);
        }
    }
    if (schematic == nullptr) {
        if (GetStatusBar()->GetStatusText(0).StartsWith("Loading")) {
            SetStatusText("", 0);  // a load that failed
        }
        SetStatusText(trouble, 4);
        return;
    }
    if (!loading) {
        // "Loading ..." stays while another file is read.
        SetStatusText(IsComparing() ? compareStatus : fileStatus, 0);
    }
    // How much is built at full detail (far parts may show coarser levels meanwhile).
    const int built = controller->FullDetailBuilt();
    const int total = controller->ChunkCount();
    SetStatusText(built < total ? wxString::Format("Full detail: %d / %d chunks", built, total)
                                : wxString::Format(total == 1 ? "%d chunk" : "%d chunks", total),
                  1);
    SetStatusText(wxString::Format("Zoom %gx", static_cast<double>(controller->Zoom())), 2);
    // The range shown along the axis the layers are counted on, 1 the first.
    const int axis = controller->GetLayers().axis;
    const Point3i lowCell = controller->ClipMin();
    const Point3i highCell = controller->ClipMax();
    // The low end is the first cell shown and the high end is one past the last, so low 0 and high
    // 16 read "1-16 of 16". Equal ends mean that nothing is shown.
    const int low = Along(lowCell, axis);
    const int high = Along(highCell, axis);
    const int size = Along(Point3i{schematic->Width, schematic->Height, schematic->Length}, axis);
    const wxString what = axis == 1 ? "Layers" : axis == 0 ? "X" : "Z";
    SetStatusText(high > low ? wxString::Format("%s %d-%d of %d", what, low + 1, high, size)
                             : wxString::Format("%s none of %d", what, size),
                  3);
    // The block under the pointer, in the last field.
    std::optional<Point3i> pointed;
    const wxPoint pointer = canvas->ScreenToClient(wxGetMousePosition());
    // No cell is picked while the view is being dragged or when the pointer is off the canvas; the
    // field then shows the trouble text, if there is any.
    if (!controller->IsLookDragging() && wxRect(canvas->GetClientSize()).Contains(pointer)) {
        pointed = controller->PickCell({pointer.x, pointer.y});
    }
    SetStatusText(pointed ? wxString::FromUTF8(DescribeShownCell(*pointed)) : trouble, 4);
    // The fields beside the file as wide as what they say; the file and the block under the
    // pointer share the rest.
    std::vector<int> widths{-1};
    // Fields 1 to 3 get the width of their text and 20 pixels more. A width of -1 makes a field
    // share what is left, so the first and last fields get half of it each.
    for (int field = 1; field < 4; ++field) {
        widths.push_back(GetStatusBar()->GetTextExtent(GetStatusBar()->GetStatusText(field)).GetWidth() + 20);
    }
    widths.push_back(-1);
    // Set only when a width has changed, since this runs on every timer tick and would otherwise
    // lay the bar out again each time.
    if (widths != statusWidths) {
        statusWidths = widths;
        SetStatusWidths(5, widths.data());
    }
}

// The label keeps its old text while the panel is hidden, so the panel is asked first.
wxString MainFrame::SelectionText() const {
    return selectionPanel->IsShown() ? selectionText->GetLabel() : wxString();
}

// Makes the panel match the controller's selection. It runs when the canvas reports a selection,
// and has to be called by hand after the code itself clears one, as OnRegion and ShowComparison
// do.
void MainFrame::ShowSelection() {
    wxViewportController* controller = canvas->GetController();
    const std::optional<Point3i>& cell = controller != nullptr ? controller->Selected() : std::nullopt;
    Schematic* schematic = controller != nullptr ? controller->GetSchematic() : nullptr;
    if (cell && schematic != nullptr) {
        std::string said = DescribeShownCell(*cell);
        // A container says what it holds, the most first.
        if (const NBTTagBase* entity = schematic->GetTileEntity(cell->X, cell->Y, cell->Z)) {
            const std::vector<ContentRow> held = ContentsOf(*entity);
            for (size_t i = 0; i < held.size() && i < kHeldShown; ++i) {
                said += (i == 0 ? "  holds " : ", ") + std::to_string(held[i].count) + " " + held[i].item;
            }
            // The rest is counted in rows of the list, not in items.
            if (held.size() > kHeldShown) {
                said += wxString::Format(" and %zu more", held.size() - kHeldShown).utf8_string();
            }
        }
        selectionText->SetLabel("Selected: " + wxString::FromUTF8(said));
        selectionPanel->Show();
    } else {
        selectionPanel->Hide();
    }
    // Gives the panel its room, or returns it to the canvas when the panel is hidden.
    Layout();
}

// Rebuilds the menu with every region ticked. The name at index i in regionNames belongs to the id
// ID_FirstRegion + i, and CheckedRegions relies on that pairing. Destroy is used because it
// deletes the old items as well as taking them out.
void MainFrame::FillRegionsMenu(const Schematic& schematic) {
    while (regionsMenu->GetMenuItemCount() > 0) {
        regionsMenu->Destroy(regionsMenu->FindItemByPosition(0));
    }
    regionNames.clear();
    for (const RegionBox& box : schematic.RegionBoxes()) {
        const int id = ID_FirstRegion + static_cast<int>(regionNames.size());
        // Ids beyond the last one are not routed to OnRegion, so the list ends there.
        if (id > ID_LastRegion) {
            break;
        }
        regionNames.push_back(box.name);
        regionsMenu->AppendCheckItem(id, wxString::FromUTF8(box.name.empty() ? "(unnamed)" : box.name))
            ->Check(true);
    }
    if (regionNames.empty()) {
        regionsMenu->Append(wxID_ANY, "(this file has no regions)")->Enable(false);
    }
}

std::set<std::string> MainFrame::CheckedRegions() const {
    std::set<std::string> checked;
    for (size_t i = 0; i < regionNames.size(); ++i) {
        if (regionsMenu->IsChecked(ID_FirstRegion + static_cast<int>(i))) {
            checked.insert(regionNames[i]);
        }
    }
    return checked;
}

// Shows only the ticked regions. allRegions is null while the whole model is shown and holds the
// whole while a part is. During a comparison the ticks have no effect, because the controller then
// holds the merged model.
void MainFrame::OnRegion(wxCommandEvent&) {
    wxViewportController* controller = canvas->GetController();
    if (controller == nullptr || controller->GetSchematic() == nullptr || IsComparing()) {
        return;
    }
    const std::set<std::string> checked = CheckedRegions();
    wxBusyCursor busy;
    if (checked.size() == regionNames.size()) {
        if (allRegions != nullptr) {
            controller->ExchangeSchematic(std::move(allRegions));  // the whole again
        }
    } else if (allRegions == nullptr) {
        // The model shown is the whole: it is kept while a part of it is shown.
        allRegions = controller->ExchangeSchematic(KeepRegions(*controller->GetSchematic(), checked));
    } else {
        // The part is always cut from the whole and not from the part on screen, in which regions
        // hidden earlier are missing. The part replaced is returned and dropped here.
        controller->ExchangeSchematic(KeepRegions(*allRegions, checked));
    }
    // The selected cell may be empty in the model now shown, so the selection is dropped.
    controller->Select(std::nullopt);
    ShowSelection();
    UpdateStatus();
}

// Describes a cell of the model on screen and, during a comparison, adds what the opened version
// had in its place. Without a model it returns an empty text.
std::string MainFrame::DescribeShownCell(const Point3i& cell) {
    wxViewportController* controller = canvas->GetController();
    Schematic* shown = controller != nullptr ? controller->GetSchematic() : nullptr;
    if (shown == nullptr) {
        return "";
    }
    std::string said = DescribeCell(*shown, cell.X, cell.Y, cell.Z);
    if (IsComparing()) {
        // What the version opened had there, when it had something else.
        const int x = cell.X - compareOldAt[0], y = cell.Y - compareOldAt[1], z = cell.Z - compareOldAt[2];
        const bool inside = x >= 0 && y >= 0 && z >= 0 && x < compareOld->Width && y < compareOld->Height &&
                            z < compareOld->Length;
        const Block was = inside ? compareOld->GetBlock(x, y, z) : Block{0, 0};
        const Block now = shown->GetBlock(cell.X, cell.Y, cell.Z);
        if (was.ID == 0) {
            said += "  (added)";
        } else if (was.ID != now.ID || was.Data != now.Data) {
            // A block without a state name is given as its numbers, in the form 35:14.
            const std::string name = compareOld->GetBlockState(x, y, z);
            said += "  (was " +
                    (name.empty() ? std::to_string(was.ID) + ":" + std::to_string(was.Data) : name) + ")";
        }
    }
    return said;
}

// Reads another version and compares the opened one with it. The file is read before anything on
// screen changes, so a failure leaves the view as it was. A second comparison replaces compareNew
// only: the base remains the file that was opened, not the merged model on screen.
bool MainFrame::CompareWith(const wxString& path) {
    wxViewportController* controller = canvas->GetController();
    if (ShownSchematicFor("Compare With") == nullptr) {
        return false;
    }
    std::unique_ptr<Schematic> newer;
    {
        wxBusyCursor busy;
        try {
            newer = std::make_unique<Schematic>(std::string(path.fn_str()));
        } catch (const std::exception& e) {
            wxMessageDialog dialog(this, wxString::FromUTF8(e.what()),
                                   "Cannot compare with " + wxFileName(path).GetFullName(),
                                   wxOK | wxICON_ERROR);
            dialog.ShowModal();
            return false;
        }
    }
    if (!IsComparing()) {
        // The version opened, whole (a hidden region shows again), is what the other is compared to.
        if (allRegions != nullptr) {
            controller->ExchangeSchematic(std::move(allRegions));
            FillRegionsMenu(*controller->GetSchematic());
        }
    }
    compareNew = std::move(newer);
    // The text has no counts yet; ShowComparison adds them.
    compareStatus = shownName + " compared with " + wxFileName(path).GetFullName();
    GetMenuBar()->Enable(ID_DifferencesOnly, true);
    ShowComparison(GetMenuBar()->IsChecked(ID_DifferencesOnly));
    controller->FrameAll();
    return true;
}

// Builds the merged model and its marks, shows them and refreshes the texts. It needs compareNew
// to be set, and runs both for a new comparison and when Differences Only is switched.
void MainFrame::ShowComparison(bool differencesOnly) {
    wxViewportController* controller = canvas->GetController();
    wxBusyCursor busy;
    // The first time, the version shown is the one opened: it is kept while the comparison shows.
    const Schematic& old = IsComparing() ? *compareOld : *controller->GetSchematic();
    // This has to finish before the exchange below, as the old model may be the very one the
    // controller gives up there.
    ComparedModel compared = CompareModels(old, *compareNew, {0, 0, 0}, differencesOnly);
    compareOldAt = compared.oldAt;
    // The address is noted before ownership moves to the controller, because the overlay still has
    // to read the model.
    const Schematic* shown = compared.model.get();
    std::unique_ptr<Schematic> replaced = controller->ExchangeSchematic(std::move(compared.model));
    // On the first comparison the model given back is the opened file and must be kept. On later
    // ones it is the previous merged model, which is dropped when the function ends.
    if (!IsComparing()) {
        compareOld = std::move(replaced);
    }
    controller->SetOverlay(MakeChangeOverlay(*controller->ViewRenderer(), compared.marks, *shown));
    const wxString counts = wxString::Format(
        ": %s added, %s changed, %s removed", wxString::FromUTF8(Thousands(compared.added)),
        wxString::FromUTF8(Thousands(compared.changed)), wxString::FromUTF8(Thousands(compared.removed)));
    // Counts from an earlier run are cut off at the colon before the new ones are added: "a
    // compared with b: 3 added, ..." goes back to "a compared with b" first.
    compareStatus = compareStatus.BeforeFirst(':') + counts;
    controller->Select(std::nullopt);
    ShowSelection();
    UpdateStatus();
}

// Sets the menu mark itself, so it works when called from code as well as from a click. Outside a
// comparison only the mark changes.
void MainFrame::ShowDifferencesOnly(bool only) {
    GetMenuBar()->Check(ID_DifferencesOnly, only);
    if (IsComparing()) {
        ShowComparison(only);
    }
}

void MainFrame::OnCompare(wxCommandEvent&) {
    // Asked before the chooser opens, so that nobody picks a file in vain; CompareWith asks again
    // because it can be called directly.
    if (ShownSchematicFor("Compare With") == nullptr) {
        return;
    }
    // In the folder last opened from, as File > Open.
    const wxString folder = Settings().Read("/LastFolder", "");
    wxFileDialog chooser(
        this, "Compare with another version", wxDirExists(folder) ? folder : wxString(), "",
        "Schematics (*.schematic;*.schem;*.litematic;*.nbt)|*.schematic;*.schem;*.litematic;*.nbt|"
        "All files|*",
        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (chooser.ShowModal() == wxID_OK) {
        CompareWith(chooser.GetPath());
    }
}

void MainFrame::OnDifferencesOnly(wxCommandEvent& event) {
    ShowDifferencesOnly(event.IsChecked());
}

void MainFrame::OnShowHidden(wxCommandEvent& event) {
    // Chunks built earlier keep the blocks they were built with, so the setting shows only once
    // they are rebuilt.
    SetHiddenBlocksShown(event.IsChecked());
    if (wxViewportController* controller = canvas->GetController()) {
        controller->RebuildChunks();
    }
}

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/filehistory.h>
#include <wx/frame.h>

#include <wx/timer.h>
#include "geometry/Geometry.h"

#include "world/formats/Writers.h"

class Schematic;
class wxMenuItem;
class wxPanel;
class wxStaticText;
class wxViewportGLCanvas;

// The window title before a file is opened, and the prefix of the title after.
extern const wxString WindowTitle;

// Menu command ids that the toolkit has no standard id for.
enum : int {
    ID_Open = 1,
    ID_FrameAll = 2,
    ID_Controls = 3,
    ID_OpenRecent = 4,
    ID_Materials = 5,
    ID_SavePicture = 6,
    ID_Layers = 7,
    ID_Looks = 8,
    ID_Regions = 9,
    ID_CompareWith = 10,
    ID_DifferencesOnly = 11,
    ID_ExportModel = 12,
    ID_ShowHidden = 13,
    ID_SaveAs = 14,
    ID_LayersAll = 20,  // View > Layers: the modes, in LayerMode order
    ID_LayersSingle = 21,
    ID_LayersBelow = 22,
    ID_LayersAbove = 23,
    ID_LayersRange = 24,
    ID_AlongX = 25,  // and the axis
    ID_AlongY = 26,
    ID_AlongZ = 27,
    ID_FirstRegion = 100,  // View > Regions: region n of the file is ID_FirstRegion + n
    ID_LastRegion = 163,
    ID_DefaultPack = 10000,    // "Default"; the n-th pack archive is ID_DefaultPack + n
    ID_LastRoutedPack = 10100  // packs listed beyond this id get no handler
};

// The main window: menus, the texture pack submenu, the command handlers and the viewport.
// GUI thread only.
class MainFrame : public wxFrame {
public:
    // Made at `size`, or at the size and place the window had when it was last closed.
    explicit MainFrame(const wxSize& size);
    ~MainFrame() override;
    // The size of a window opened for the first time: three quarters of the screen's work area
    // (the screen less panels and docks), at least the window's minimum size.
    static wxSize FirstSize();

    // Loads `path` and shows it, with its name in the title. A file that does not load gets one
    // error dialog; the schematic, title and view on screen stay as they were. Returns success.
    // The file is read on another thread while this one keeps handling events (the window
    // repaints and the view moves); a second open during a load is refused (false), and closing
    // the window waits for the load to end.
    bool OpenSchematic(const wxString& path);
    bool IsLoading() const { return loading; }
    // Test seam: run on the loading thread before the file is read.
    std::function<void()> whileLoading;

    wxViewportGLCanvas* GetCanvas() const { return canvas; }
    const std::map<int, wxString>& PackPaths() const { return packPaths; }
    wxMenuItem* CheckedPackItem() const { return checkedPackItem; }

    // The game's texture pack folder: "$appdata/.minecraft/texturepacks", or under the home
    // folder when "appdata" is not set.
    static wxString PackFolder();
    // The page About opens (a build setting).
    static wxString AboutPage();
    // What About shows when no browser opens the page: the version, the licence (a build
    // setting) and the page.
    static wxString AboutText();
    // The status bar: the file, its size and blocks; "Building chunks 12 / 40" until every chunk is
    // built; the zoom; the layers shown. A timer calls it four times a second.
    void UpdateStatus();
    // Draws with the checked sources of looks, in their order, and builds the chunks again (the
    // camera stays).
    void ApplyLooks(const std::vector<struct LooksSource>& sources);
    // 1234567 as "1,234,567".
    static std::string Thousands(int64_t number);
    // File > Open Recent: the last files opened, the newest first (kept in the settings).
    const wxFileHistory& RecentFiles() const { return recentFiles; }
    // The view as it is, drawn at `width` x `height` and written to `path` as PNG. A picture that
    // cannot be drawn or written gets one message; returns success.
    bool SavePicture(const wxString& path, int width, int height);
    // File > Export Model...: the model shown, at full detail with the layers shown, written to
    // `path` as glTF or OBJ by its extension (see ModelExport), with a progress dialog that can
    // stop it. One message for what cannot be written; returns success.
    bool ExportModel(const wxString& path);
    // Writes the model opened (all its regions, the version opened while comparing) to `path` in
    // `format` for `release` (-1: the file's own), as File > Save As does once it knows where. A
    // failure gets an error dialog. Returns success.
    bool SaveModelAs(const wxString& path, WriteFormat format, int release);
    // File > Compare With...: `path` (a newer version of the build shown) drawn over it, added
    // blocks tinted green, changed yellow, removed as red ghosts; the status bar counts them and
    // the block under the pointer says what it was. One error dialog for a file that does not load;
    // the view stays. Returns success.
    bool CompareWith(const wxString& path);
    bool IsComparing() const { return compareOld != nullptr; }
    // View > Differences Only while comparing: the unchanged blocks left out.
    void ShowDifferencesOnly(bool only);
    // The block under the pointer or selected, as the status bar says it.
    std::string DescribeShownCell(const Point3i& cell);
    // The block a click chose, under the canvas; hidden when none is.
    void ShowSelection();
    // The items a selected container names, the most first; the rest are counted.
    static constexpr size_t kHeldShown = 6;
    wxPanel* SelectionPanel() const { return selectionPanel; }
    wxString SelectionText() const;
    // Opens the files dropped on the window (the first that opens; the window shows one).
    void OpenDropped(const wxArrayString& files);

private:
    wxViewportGLCanvas* canvas = nullptr;  // owned by the window tree
    wxPanel* selectionPanel = nullptr;     // under the canvas while a block is selected
    wxStaticText* selectionText = nullptr;
    std::map<int, wxString> packPaths;      // command id -> pack archive; "" is the default pack
    wxMenuItem* checkedPackItem = nullptr;  // owned by the menu
    wxString fileStatus;                    // the status bar's first field for the open file
    wxString shownName;                     // the file name of the schematic shown
    std::vector<int> statusWidths;          // as last set
    wxFileHistory recentFiles{9, wxID_FILE1};
    bool loading = false;         // OpenSchematic is waiting for its loader
    bool closeAfterLoad = false;  // a close came during the load
    wxTimer statusTimer;
    wxMenu* regionsMenu = nullptr;             // owned by the menu bar
    std::vector<std::string> regionNames;      // of the file open, by menu position
    std::unique_ptr<Schematic> allRegions;     // the whole model while some regions are hidden
    std::unique_ptr<Schematic> compareOld;     // while comparing: the version opened
    std::unique_ptr<Schematic> compareNew;     // and the one compared with it
    std::array<int, 3> compareOldAt{0, 0, 0};  // where the old version's corner lies in the view
    wxString compareStatus;                    // what the status bar's first field says meanwhile
    void OnCompare(wxCommandEvent& event);
    void OnExportModel(wxCommandEvent& event);
    void OnSaveAs(wxCommandEvent& event);
    // The model File > Save As writes, or null with a word when none is open.
    Schematic* SavedModel();
    bool WriteSaved(const wxString& path, const std::vector<uint8_t>& document);
    void OnDifferencesOnly(wxCommandEvent& event);
    // View > Show Hidden Blocks: barriers, structure voids and light blocks drawn as markers.
    void OnShowHidden(wxCommandEvent& event);
    // Shows the comparison of compareOld and compareNew, all cells or the differences only.
    void ShowComparison(bool differencesOnly);

    wxMenu* BuildPackMenu();

    void OnOpen(wxCommandEvent& event);
    void OnTexturePack(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnRecent(wxCommandEvent& event);
    // The window's size, place and maximised state, to and from the settings.
    void RestoreGeometry();
    void SaveGeometry();
    // A file opened: first in Open Recent, and its folder the one File > Open starts in.
    void Remember(const wxString& path);
    // Open Recent as it is now, into the settings.
    void SaveRecentFiles();
    // The schematic shown; null, after a word on opening one first, when there is none.
    Schematic* ShownSchematicFor(const wxString& command);
    void OnAbout(wxCommandEvent& event);
    void OnZoomOut(wxCommandEvent& event);
    void OnZoomIn(wxCommandEvent& event);
    // The whole schematic in view again, from outside and above, as when it was opened.
    void OnFrameAll(wxCommandEvent& event);
    // Every key and mouse action of the view, in a dialog.
    void OnControls(wxCommandEvent& event);
    // The blocks of the layers shown, in a table.
    void OnMaterials(wxCommandEvent& event);
    void OnLooks(wxCommandEvent& event);
    // View > Layers: a mode or an axis chosen; Range asks for its layers.
    void OnLayers(wxCommandEvent& event);
    // The Layers menu's checks as the view's layers are.
    void SyncLayersMenu();
    // View > Regions: a region checked or not; the view shows the checked ones.
    void OnRegion(wxCommandEvent& event);
    // View > Regions for a schematic just opened: its regions, all checked (none for a file
    // without regions).
    void FillRegionsMenu(const Schematic& schematic);
    // The regions checked in View > Regions.
    std::set<std::string> CheckedRegions() const;
    // Asks for a size (the view's by default) and a file, then SavePicture.
    void OnSavePicture(wxCommandEvent& event);
    static const char* const ControlsText;

    wxDECLARE_EVENT_TABLE();
};

// The single main window, set by CubiscopeApp::OnInit.
extern MainFrame* TheMainFrame;
